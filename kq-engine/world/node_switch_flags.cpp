/*
 * Turns a model's switch groups into one hidden byte per node. The three node_flags_from functions
 * pick a state record per group and hand the picks to resolve_node_flags, which lays them over a
 * default in a scratch table and then lets a node inherit from its nearest switchable ancestor.
 * Nothing is kept between calls.
 */
#include "kq-engine/world/node_switch_flags.hpp"

#include <algorithm>

namespace kq::engine {
namespace {

bool in_default_list(const assets::ModelSwitches& s, std::uint32_t node) {
  return std::find(s.switchable.begin(), s.switchable.end(), node) != s.switchable.end();
}

}  // namespace

// Switchable nodes start hidden and the picked records overwrite that in group order, so a later
// group wins on a node named twice. A node then takes the value of the first switchable node met
// going up from itself; with none it stays 0. If node 3 hangs under 2 and 2 under 0, and just 2 is
// switchable and hidden, nodes 2 and 3 get 1 and node 0 gets 0, once some entry shows a node.
std::vector<std::uint8_t> resolve_node_flags(const assets::ModelSwitches& switches, ParentTable parents,
                                             std::uint32_t node_count,
                                             std::span<const std::optional<std::size_t>> chosen) {
  const std::uint32_t n = node_count;
  std::vector<std::uint8_t> scratch(n, 0);
  for (auto node : switches.switchable) {
    if (node < n) scratch[node] = 1;
  }
  bool any_shown = false;
  for (std::size_t g = 0; g < switches.groups.size() && g < chosen.size(); ++g) {
    const auto& group = switches.groups[g];
    if (!chosen[g] || *chosen[g] >= group.states.size()) continue;
    for (const auto& e : group.states[*chosen[g]].entries) {
      if (e.node >= n) continue;
      scratch[e.node] = static_cast<std::uint8_t>(1 - e.shown);
      if (e.shown == 1) any_shown = true;
    }
  }
  // Without this exit, records that show nothing would leave the switchable nodes hidden by the
  // default above.
  if (!any_shown) return std::vector<std::uint8_t>(n, 0);

  std::vector<std::uint8_t> flags(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t a = i;
    // N + 1 steps reach the root of any chain without a cycle.
    for (std::uint64_t steps = 0; steps <= n; ++steps) {
      if (in_default_list(switches, a)) {
        // A listed parent index can lie past node_count; it has no scratch byte and counts as
        // shown.
        flags[i] = a < n ? scratch[a] : 0;
        break;
      }
      if (a >= parents.size() || !parents[a]) break;
      a = *parents[a];
    }
  }
  return flags;
}

std::vector<std::uint8_t> node_flags_from_switches(const assets::ModelSwitches& switches, ParentTable parents,
                                                   std::uint32_t node_count,
                                                   std::span<const std::uint8_t> switch_bytes) {
  std::vector<std::optional<std::size_t>> chosen;
  chosen.reserve(switches.groups.size());
  for (std::size_t g = 0; g < switches.groups.size(); ++g) {
    const std::uint32_t state = g < switch_bytes.size() ? switch_bytes[g] : 0;
    chosen.push_back(assets::pick_state_record(switches.groups[g], state));
  }
  return resolve_node_flags(switches, parents, node_count, chosen);
}

std::vector<std::uint8_t> node_flags_from_switch_list(const assets::ModelSwitches& switches,
                                                      ParentTable parents, std::uint32_t node_count,
                                                      std::uint32_t group) {
  std::vector<std::optional<std::size_t>> chosen;
  chosen.reserve(switches.groups.size());
  for (std::size_t g = 0; g < switches.groups.size(); ++g)
    chosen.push_back(assets::pick_state_record(switches.groups[g], g == group ? 1 : 0));
  return resolve_node_flags(switches, parents, node_count, chosen);
}

std::vector<std::uint8_t> node_flags_from_part_state(const assets::ModelSwitches& switches,
                                                     ParentTable parents, std::uint32_t node_count,
                                                     std::span<const std::optional<std::uint32_t>> part_state) {
  // A missing or out-of-range state leaves the group unpicked; unlike the other two entry points,
  // there is no fall back to state 0.
  std::vector<std::optional<std::size_t>> chosen(switches.groups.size());
  for (std::size_t g = 0; g < switches.groups.size() && g < part_state.size(); ++g) {
    if (part_state[g] && *part_state[g] < switches.groups[g].states.size()) chosen[g] = *part_state[g];
  }
  return resolve_node_flags(switches, parents, node_count, chosen);
}

}  // namespace kq::engine
