#pragma once
// The contract's objectives handed to the game's PDA scripts, and the queue of the scripts'
// calls to the interface library `LTILibName`.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

namespace kq::alpha::gamehud {

// Objectives as (text id, icon tag) pairs.
std::expected<void, std::string> show_contract_in_pda(lua_State* L,
                                                      const std::vector<std::pair<std::string, std::string>>& objectives);

struct LtiCall {
  std::string name;
  std::string argument;
  friend bool operator==(const LtiCall&, const LtiCall&) = default;
};
// The calls queued in `__kq_lti` since the last take, oldest first; entries that are not a
// pair of texts are skipped.
std::vector<LtiCall> take_lti_calls(lua_State* L);

}  // namespace kq::alpha::gamehud
