#pragma once
// One flag byte per model node (1: hidden) from the model's switch groups and a switch state;
// the model code, the collision build and the part-damage code decide by it which nodes take
// part. The three entry points differ only in how each group's state record is chosen.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/model/model_switches.hpp"

namespace kq::engine {

using ParentTable = std::span<const std::optional<std::uint16_t>>;

// Group g takes the record for the state in byte g (0 past the list's end).
std::vector<std::uint8_t> node_flags_from_switches(const assets::ModelSwitches& switches, ParentTable parents,
                                                   std::uint32_t node_count,
                                                   std::span<const std::uint8_t> switch_bytes);
// Group k takes the record for state 1, every other group the one for state 0.
std::vector<std::uint8_t> node_flags_from_switch_list(const assets::ModelSwitches& switches,
                                                      ParentTable parents, std::uint32_t node_count,
                                                      std::uint32_t group);
// Group g takes record i of a present entry i at position g when the group has it; other
// groups change nothing.
std::vector<std::uint8_t> node_flags_from_part_state(const assets::ModelSwitches& switches,
                                                     ParentTable parents, std::uint32_t node_count,
                                                     std::span<const std::optional<std::uint32_t>> part_state);

// The walk the three share: `chosen` names each group's record (none: the group changes
// nothing). N zeros when no applied entry shows a node.
std::vector<std::uint8_t> resolve_node_flags(const assets::ModelSwitches& switches, ParentTable parents,
                                             std::uint32_t node_count,
                                             std::span<const std::optional<std::size_t>> chosen);

}  // namespace kq::engine
