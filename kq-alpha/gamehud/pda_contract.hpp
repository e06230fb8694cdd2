#pragma once
// Two bridges into the GUI Lua state: handing the contract's objectives to the PDA scripts,
// and taking the calls the interface scripts queued for the interface library.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-alpha/gamehud/zone_records.hpp"

namespace kq::alpha::gamehud {

// (text id, icon tag) of each objective, in the order the contract gave them.
using ContractObjectives = std::vector<std::pair<std::string, std::string>>;

// Lists the objectives in the PDA and fixes its tracking on the contract; the Lua error's text
// on failure.
std::expected<void, std::string> show_contract_in_pda(lua_State* L, const ContractObjectives& objectives);

// The calls queued in `__kq_lti` since the last turn, oldest first; the queue is emptied when
// any was taken.
std::vector<LtiCall> take_lti_calls(lua_State* L);

}  // namespace kq::alpha::gamehud
