#pragma once
// Node transforms and the node switch data of a model's STAM container: switch groups whose
// states show or hide nodes (intact and wrecked parts, open and closed doors).
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/model/model_node.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// State record names looked for when a group names none of its own.
inline constexpr std::uint32_t kDefaultStateHash = 0xACB51200;
inline constexpr std::uint32_t kStateOneFallbackHash = 0x7687DF41;

struct SwitchEntry {
  std::uint16_t node = 0;
  std::uint8_t shown = 0;  // 1: the state shows the node, 0: it hides it
  friend bool operator==(const SwitchEntry&, const SwitchEntry&) = default;
};

struct SwitchState {
  std::uint32_t name_hash = 0;
  std::vector<SwitchEntry> entries;
  friend bool operator==(const SwitchState&, const SwitchState&) = default;
};

// What a state's commands other than show and hide asked for; the engine's state machine
// reads these, the reader only stores them.
struct SwitchActions {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> first_pairs;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> state_changes;  // (target state, node)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> targets;  // (value, node index or hash)
  std::vector<std::uint16_t> nodes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> second_pairs;
  std::vector<std::uint32_t> values;
  friend bool operator==(const SwitchActions&, const SwitchActions&) = default;
};

struct SwitchGroup {
  std::optional<std::uint32_t> state0_name;
  std::optional<std::uint32_t> state1_name;
  std::vector<SwitchState> states;
  std::vector<SwitchActions> actions;  // one per state
  std::uint16_t has_node = 0;
  std::uint16_t node = 0;
  friend bool operator==(const SwitchGroup&, const SwitchGroup&) = default;
};

struct ModelSwitches {
  std::vector<std::uint16_t> switchable;
  std::vector<SwitchGroup> groups;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> node_pairs;  // (state name, node)
  std::vector<std::uint16_t> collapse_nodes;
  friend bool operator==(const ModelSwitches&, const ModelSwitches&) = default;
};

// Reads every leaf below the STAM container at `stam`; never fails.
ModelSwitches read_node_switches(const UcfxTree& tree, std::uint32_t stam,
                                 std::span<const ModelNode> nodes);

// p_model = p x local(i) x local(parent(i)) x ... x local(root); none for a bad index.
std::optional<Mat4> node_model_transform(std::span<const ModelNode> nodes, std::uint16_t index);

std::optional<std::size_t> pick_state_record(const SwitchGroup& group, std::uint32_t state);
std::optional<std::size_t> pick_default_state_record(const SwitchGroup& group);
std::optional<std::size_t> find_switch_group(const ModelSwitches& switches, std::uint16_t node);

// One byte per node, 1 = hidden, for state 0 or 1.
std::vector<std::uint8_t> node_visibility(const ModelSwitches& switches,
                                          std::span<const ModelNode> nodes, std::uint32_t state);
// The nodes some state shows that are hidden in both states, ascending and distinct.
std::vector<std::uint16_t> node_visibility_pair(const ModelSwitches& switches,
                                                std::span<const ModelNode> nodes);
// One byte per node: 1 when the node or an ancestor is a collapse node.
std::vector<std::uint8_t> listed_node_mask(const ModelSwitches& switches,
                                           std::span<const ModelNode> nodes);
std::vector<std::uint16_t> shown_node_hashes(const ModelSwitches& switches,
                                             std::span<const std::uint16_t> listed);

}  // namespace kq::assets
