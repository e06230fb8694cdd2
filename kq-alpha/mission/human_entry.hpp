#pragma once
// A person the scripts know, looked up in the world's name table by its name.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-engine/world/world_tables.hpp"
#include "kq-game/host/host_context.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

struct HumanEntry {
  std::string name;
  std::uint32_t present = 0;  // the name table's entry: whether it names an entity, and which
  std::uint32_t id = 0;
  friend bool operator==(const HumanEntry&, const HumanEntry&) = default;
};

// For a guid whose record stands on its own (no parent) and carries the label "human": its
// name with the name table's entry (zeros when the name is not there); none otherwise.
std::optional<HumanEntry> script_human_entry(const game::HostContext& host,
                                             const engine::WorldTables& names, std::uint32_t guid);

}  // namespace kq::alpha::mission
