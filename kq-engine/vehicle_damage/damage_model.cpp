/*
 * Tracks the damage of a vehicle's parts, where a part is an index into the source's switch groups
 * and the per-part vectors of the model run parallel to them. Damage lowers a part's health, and
 * crossing a limit looks up a message that the part's current state left behind; its value names
 * the state to switch to. Entering a state can switch linked groups and damage further parts, so
 * damage_part and set_part_state call each other, bounded by a depth count. The source is only
 * read; all changes go to the model, which build_damage_model has to size first.
 */
#include "kq-engine/vehicle_damage/damage_model.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-core/numeric.hpp"
#include "kq-engine/world/node_switch_flags.hpp"

namespace kq::engine {

namespace {

// The model reader keeps each state's damage data as six lists; here they are read as: first
// pairs = messages (key, value), state changes = linked switches, targets = entries (an entry
// whose target is a node index is an active entry; one whose target stayed a name hash is of
// the other kind and ignored), nodes = detach nodes, second pairs = damage links (damage as
// f32 bits, node name hash), values = removed keys.

const assets::SwitchActions* state_body(const DamageSource& src, std::uint32_t part,
                                        std::uint32_t state) {
  // The part index is not checked here, so callers pass a valid group; only a state without
  // actions gives null.
  const auto& g = src.switches.groups[part];
  return state < g.actions.size() ? &g.actions[state] : nullptr;
}

std::optional<std::uint32_t> state_named(const assets::SwitchGroup& g, std::uint32_t name) {
  for (std::uint32_t i = 0; i < g.states.size(); ++i) {
    if (g.states[i].name_hash == name) return i;
  }
  return std::nullopt;
}

void apply_state_messages(DamageModel& m, const DamageSource& src, std::uint32_t part,
                          std::uint32_t state) {
  const auto* body = state_body(src, part, state);
  if (!body || state >= src.switches.groups[part].states.size()) return;
  auto& list = m.messages[part];
  for (const auto& [key, value] : body->first_pairs) {
    // Erasing before appending keeps one value per key, and a value of 0 just removes the key.
    // Messages that the new state does not mention carry over from earlier states.
    std::erase_if(list, [key = key](const auto& p) { return p.first == key; });
    if (value != 0) list.emplace_back(key, value);
  }
}

std::optional<std::uint32_t> message_value(const DamageModel& m, std::uint32_t part,
                                           std::uint32_t key) {
  for (const auto& [k, v] : m.messages[part]) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// Switches to the state a message of the part names, when there is one.
void follow_message(DamageModel& m, const DamageSource& src, std::uint32_t part, std::uint32_t key,
                    std::uint32_t depth) {
  const auto value = message_value(m, part, key);
  if (!value) return;
  // A value that names no state of this group changes nothing.
  if (auto s = state_named(src.switches.groups[part], *value))
    set_part_state(m, src, part, *s, depth);
}

std::optional<std::uint32_t> group_with_node(const DamageSource& src, std::uint32_t node) {
  const auto& groups = src.switches.groups;
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    // Linked switches give a node index, unlike damage links, which give a name hash and go
    // through damage_part_for_node_hash.
    if (groups[i].has_node && groups[i].node == static_cast<std::uint16_t>(node)) return i;
  }
  return std::nullopt;
}

Vec3 node_translation(const DamageSource& src, std::uint32_t node) {
  return node < src.node_matrices.size() ? Vec3(src.node_matrices[node][3]) : Vec3(0);
}

float box_distance(const PartBox& b, const Vec3& p) {
  // On each axis at most one of the two differences is positive, and both are negative inside the
  // box, so the clamp leaves 0 there. For a box from 0 to 2 on each axis, the point (3, 1, 1)
  // gives d = (1, 0, 0) and distance 1.
  const Vec3 d = glm::max(glm::max(b.min - p, p - b.max), Vec3(0));
  return std::sqrt(glm::dot(d, d));
}

}  // namespace

std::optional<std::uint32_t> damage_part_for_node_hash(const DamageSource& source,
                                                       std::uint32_t node_hash) {
  const auto& groups = source.switches.groups;
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    if (g.has_node && g.node < source.nodes.size() && source.nodes[g.node].name_hash == node_hash)
      return i;
  }
  return std::nullopt;
}

std::vector<MessageList> vehicle_damage_flags(const MessageList& empty, std::size_t n) {
  return std::vector<MessageList>(n, empty);
}

void clear_part_flags(std::vector<StateEntry>& entries, std::uint32_t part,
                      const std::vector<std::uint32_t>& removed_keys) {
  std::erase_if(entries, [&](const StateEntry& e) {
    return e.part == part &&
           std::find(removed_keys.begin(), removed_keys.end(), e.key) != removed_keys.end();
  });
}

// Default states only set the current state and its messages. They do not pass through
// set_part_state, so building queues no detach events and runs no linked switches or damage.
DamageModel build_damage_model(const DamageSource& source, const DamageDescriptor& descriptor) {
  const std::size_t n = source.switches.groups.size();
  DamageModel m;
  m.current.assign(n, std::nullopt);
  m.health.assign(n, PartHealth{});
  m.messages = vehicle_damage_flags({}, n);
  m.fired.assign(n, {false, false});
  m.configured.assign(n, std::nullopt);
  if (descriptor.selected_node_hash)
    m.selected = damage_part_for_node_hash(source, *descriptor.selected_node_hash);
  for (const auto& h : descriptor.health) {
    // Records whose node belongs to no group are skipped, and a later record for the same part
    // overwrites the earlier one.
    if (auto part = damage_part_for_node_hash(source, h.node_hash)) {
      m.health[*part] = {1, h.health, h.node_hash, h.health, h.scale, h.threshold};
    }
  }
  for (const auto& c : descriptor.configured) {
    if (auto part = damage_part_for_node_hash(source, c.node_hash)) m.configured[*part] = c.value;
  }
  for (std::uint32_t part = 0; part < n; ++part) {
    if (auto s = assets::pick_default_state_record(source.switches.groups[part])) {
      m.current[part] = static_cast<std::uint32_t>(*s);
      apply_state_messages(m, source, part, static_cast<std::uint32_t>(*s));
    }
  }
  return m;
}

void damage_part(DamageModel& m, const DamageSource& src, std::uint32_t part, float damage,
                 std::uint32_t depth) {
  PartHealth& h = m.health[part];
  if (!h.present) return;
  // With health 100, scale 0.5 and threshold 40, damage 130 leaves 35 and sends only the damage
  // message; damage 250 leaves -25 and sends both, damage first.
  h.health -= damage * h.scale;
  if (h.threshold > 0 && h.health <= h.threshold && !m.fired[part][0]) {
    // Set before following the message, because the switch can lead back to this part through
    // damage links and must not send it again.
    m.fired[part][0] = true;
    follow_message(m, src, part, kDamageMsg, depth + 1);
  }
  // Health is read again since the switch above may have damaged this part further. The destroy
  // message is likewise looked up only now, so the damaged state can have replaced it.
  if (m.health[part].health <= 0 && !m.fired[part][1]) {
    m.fired[part][1] = true;
    follow_message(m, src, part, kDestroyMsg, depth + 1);
  }
}

void set_part_state(DamageModel& m, const DamageSource& src, std::uint32_t part,
                    std::uint32_t state, std::uint32_t depth) {
  // Groups can link to each other in a circle; the depth limit ends such a chain.
  if (depth > kMaxSwitchDepth) return;
  const auto& group = src.switches.groups[part];
  // This has to run while current still holds the old state, whose key list says which of the
  // part's active entries end on leaving it.
  if (const auto old = m.current[part]; old && *old < group.states.size()) {
    if (const auto* body = state_body(src, part, *old))
      clear_part_flags(m.active_entries, part, body->values);
  }
  m.current[part] = state;
  m.changes += 1;
  apply_state_messages(m, src, part, state);
  const auto* body = state_body(src, part, state);
  if (!body) return;
  for (const auto& [key, target] : body->targets) {
    // Node indices lie below the node count, which is how an entry with an unresolved name hash is
    // told apart.
    if (target >= src.nodes.size()) continue;
    const StateEntry e{part, key, static_cast<std::uint16_t>(target)};
    if (std::find(m.active_entries.begin(), m.active_entries.end(), e) == m.active_entries.end()) {
      m.active_entries.push_back(e);
    }
  }
  const PartBox* box = part < src.part_boxes.size() && src.part_boxes[part].present
                           ? &src.part_boxes[part]
                           : nullptr;
  for (const auto node : body->nodes) {
    // With a part box, all nodes detached by this state share the box centre as their position.
    const Vec3 at = box ? (box->min + box->max) / 2.0f : node_translation(src, node);
    m.detach_events.push_back({part, at, node});
  }
  for (const auto& [name, node] : body->state_changes) {
    // The linked group must have a state of the given name; otherwise the link is ignored.
    if (auto g = group_with_node(src, node)) {
      if (auto s = state_named(src.switches.groups[*g], name))
        set_part_state(m, src, *g, *s, depth + 1);
    }
  }
  for (const auto& [damage_bits, node_hash] : body->second_pairs) {
    if (auto g = damage_part_for_node_hash(src, node_hash)) {
      // The stored bits are reinterpreted, not converted: 0x42C80000 means 100.0.
      damage_part(m, src, *g, std::bit_cast<float>(damage_bits), depth + 1);
    }
  }
}

void damage_model_part(DamageModel& model, const DamageSource& source, std::uint32_t part,
                       float damage) {
  damage_part(model, source, part, damage, 0);
}

std::optional<std::uint32_t> damage_part_at_point(const DamageSource& source, const Vec3& point,
                                                  float margin) {
  std::optional<std::uint32_t> best;
  float best_volume = 0;
  for (std::uint32_t i = 0; i < source.part_boxes.size(); ++i) {
    const PartBox& b = source.part_boxes[i];
    // Written as a negated <= so that a NaN distance is rejected too.
    if (!b.present || !(box_distance(b, point) <= margin)) continue;
    const Vec3 e = b.max - b.min;
    const float volume = e.x * e.y * e.z;
    // Where boxes overlap the smallest wins, so a 1 x 1 x 1 part inside a 2 x 2 x 4 one takes the
    // hit (volume 1 against 16). Equal volumes keep the lower index.
    if (!best || total_cmp(volume, best_volume) < 0) {
      best = i;
      best_volume = volume;
    }
  }
  return best;
}

std::optional<std::uint32_t> damage_part_at(DamageModel& model, const DamageSource& source,
                                            const Vec3& point, float damage) {
  const auto part = damage_part_at_point(source, point, 0.15f);
  // A hit on the selected part is reported but takes no health here; its messages come from
  // fire_part_damage_msg and fire_part_destroy_msg.
  if (!part || part == model.selected) return part;
  damage_part(model, source, *part, damage, 0);
  return part;
}

void fire_part_damage_msg(DamageModel& model, const DamageSource& source) {
  if (!model.selected || model.fired[*model.selected][0]) return;
  // The flag is the one damage_part uses, so the message goes out once whichever route comes
  // first.
  model.fired[*model.selected][0] = true;
  follow_message(model, source, *model.selected, kDamageMsg, 1);
}

void fire_part_destroy_msg(DamageModel& model, const DamageSource& source) {
  if (!model.selected || model.fired[*model.selected][1]) return;
  model.fired[*model.selected][1] = true;
  follow_message(model, source, *model.selected, kDestroyMsg, 1);
}

// Writes the states directly instead of switching, so no linked switches, damage links or detach
// events run. The name in state1_name is preferred, then kDestroyedState; a part with neither
// keeps its state.
void wreck_part_states(DamageModel& model, const DamageSource& source) {
  const auto& groups = source.switches.groups;
  for (std::uint32_t part = 0; part < groups.size(); ++part) {
    const auto& g = groups[part];
    std::optional<std::uint32_t> s;
    if (g.state1_name) s = state_named(g, *g.state1_name);
    if (!s) s = state_named(g, kDestroyedState);
    if (s) model.current[part] = *s;
    // With both flags set and the messages cleared, later damage still lowers health but switches
    // nothing.
    model.fired[part] = {true, true};
    model.messages[part].clear();
  }
  model.detach_events.clear();
  model.active_entries.clear();
}

std::vector<std::uint8_t> model_node_mask(const DamageModel& model, const DamageSource& source) {
  std::vector<std::optional<std::uint16_t>> parents;
  parents.reserve(source.nodes.size());
  for (const auto& n : source.nodes) parents.push_back(n.parent);
  return node_flags_from_part_state(source.switches, parents,
                                    static_cast<std::uint32_t>(source.nodes.size()), model.current);
}

std::vector<EntryPosition> active_entry_positions(const DamageModel& model,
                                                  const DamageSource& source) {
  std::vector<EntryPosition> out;
  out.reserve(model.active_entries.size());
  // Positions come from the source's node matrices, not from a posed vehicle.
  for (const auto& e : model.active_entries)
    out.push_back({e.part, e.key, node_translation(source, e.node)});
  return out;
}

}  // namespace kq::engine
