/*
 * Turns a model's list of node and state hashes into a byte mask over its nodes, and words the log
 * line that reports it. Each pair is resolved to a switch group, passed over when the group's
 * state shows an entry, and otherwise marks the group's node and the nodes under it. The mask is
 * indexed like the model's own node list.
 */
#include "kq-alpha/hijack/hidden_parts.hpp"

#include <algorithm>

#include "kq-core/text.hpp"
#include "kq-engine/vehicle_damage/damage_source.hpp"

namespace kq::alpha::hijack {

namespace {

// The first switch group bound to a node of that name.
const assets::SwitchGroup* part_at(const assets::Model& model, std::uint32_t node_name) {
  if (!model.switches) return nullptr;
  for (const assets::SwitchGroup& g : model.switches->groups) {
    // A group whose node index lies past the node list is passed over instead of read.
    if (g.has_node && g.node < model.nodes.size() && model.nodes[g.node].name_hash == node_name)
      return &g;
  }
  return nullptr;
}

bool state_shows_something(const assets::SwitchGroup& part, std::uint32_t state) {
  for (const assets::SwitchState& s : part.states) {
    if (s.name_hash != state) continue;
    return std::any_of(s.entries.begin(), s.entries.end(),
                       [](const assets::SwitchEntry& e) { return e.shown != 0; });
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> hidden_part_mask(const assets::Model& model,
                                           std::span<const PartState> pairs) {
  std::vector<std::uint8_t> mask(model.nodes.size(), 0);
  for (const auto& [node_name, state] : pairs) {
    const assets::SwitchGroup* part = part_at(model, node_name);
    // A state hash the part does not have counts as showing nothing, so the part is hidden then
    // too.
    if (!part || state_shows_something(*part, state)) continue;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      // The walk up from each node is bounded by the node count: a cycle cannot hang the tick.
      if (engine::node_is_under(model.nodes, static_cast<std::uint32_t>(i), part->node))
        mask[i] = 1;
    }
  }
  return mask;
}

std::string hidden_parts_line(std::string_view model_name, std::span<const std::uint8_t> mask,
                              std::span<const PartState> pairs) {
  // Counted from the mask, so a node under two hidden parts counts once.
  const auto hidden =
      std::count_if(mask.begin(), mask.end(), [](std::uint8_t b) { return b != 0; });
  std::string list;
  for (const auto& [node, state] : pairs) {
    list += kq::format("{}{:08x}/{:08x}", list.empty() ? "" : ", ", node, state);
  }
  return kq::format("parts: the {} hides {} nodes ({})", model_name, hidden, list);
}

}  // namespace kq::alpha::hijack
