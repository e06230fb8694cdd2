/*
 * Adds up hits on placed objects and props and brings a target down once its total reaches its
 * template's health. destruct_hit is the gate: it turns away targets that may not break, scales
 * the damage and keeps the running total in the shared DestructionState. It then deals with a prop
 * itself or hands a placed object to destruct_layer_object. A blast becomes one such hit for each
 * target found in reach. Blasts, links and wreck entries that follow from a break are only queued
 * in the state here.
 */
#include "kq-alpha/destruct/destruction.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kq-alpha/destruct/hit_target_text.hpp"
#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/prop_removal.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::destruct {

namespace {

using props::add;
using props::length3;
using props::sub;

const engine::World& world_of(const engine::StreamWorld& s) { return *s.world; }

// Takes the first link of the key's list; a missing key and an empty list both mean no link.
std::optional<std::uint32_t> linked_key(const engine::World& world, std::uint32_t key) {
  const auto it = world.destruction_links.find(key);
  if (it == world.destruction_links.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

// Class 0 leaves the damage unscaled. A missing table or row falls back to the caller's default,
// but a row without a cell for the class gives 0, and a factor of 0 makes destruct_hit ignore the
// hit.
float damage_factor(const engine::WorldTables& tables, std::uint32_t key,
                    const DestructDamage& damage) {
  if (damage.damage_class == 0) return 1.0f;
  if (!tables.modifiers) return damage.default_factor;
  const auto row = tables.modifier_keys.find(key);
  if (row == tables.modifier_keys.end()) return damage.default_factor;
  return engine::modifier_lookup(tables, row->second, damage.damage_class).value_or(0.0f);
}

}  // namespace

bool has_wrecked_look(const engine::RenderModel* record) {
  return record && record->state_masks[0] != record->state_masks[1];
}

engine::PropObject wreck_prop_object(const engine::PlacedObject& o) {
  return engine::PropObject{o.model_key, o.position, o.rotation, o.model_key, 0};
}

// The match is case-sensitive and works anywhere in the text: "BigCash01" passes, "cash" does not.
bool is_cash_name(std::string_view text) {
  return text == "Cash" || (text.size() >= 5 && text.find("Cash") != std::string_view::npos);
}

TemplateDamage template_damage_factors(const engine::WorldTables& tables, std::uint32_t key) {
  TemplateDamage out;
  if (const auto h = tables.health_values.find(key); h != tables.health_values.end() && h->second > 0.0f) {
    out.health = h->second;
  }
  if (const auto p = tables.prop_physics_templates.find(key); p != tables.prop_physics_templates.end()) {
    out.physics = p->second;
  }
  if (const auto c = tables.crashable_set.find(key); c != tables.crashable_set.end()) out.crashable = c->second;
  const auto row = tables.modifier_keys.find(key);
  // Without a row the three factors stay 0, but the health, physics and crashable records found
  // above are still returned.
  if (row == tables.modifier_keys.end()) return out;
  const auto factor = [&](std::string_view column) {
    return engine::modifier_lookup(tables, row->second, assets::hash_name(column)).value_or(0.0f);
  };
  out.bullet = factor("Bullet");
  out.explosion = factor("Explosion");
  out.car = factor("Car");
  return out;
}

bool name_changed_or_flagged(const engine::StreamWorld& stream_world, std::uint32_t index) {
  if (has_wrecked_look(engine::placed_object_stream_record(stream_world, index))) return true;
  return engine::placed_object_attachment(stream_world, index).has_value();
}

// Returns true only for the hit that brings the total up to the health; ignored hits and partial
// damage both give false. With health 100, hits of 60 at factor 0.5 add 30 each, so the first
// three return false and the fourth, at 120, breaks the target.
bool destruct_hit(DestructionState& state, engine::StreamWorld& stream_world,
                  props::PropsState& props, const std::optional<props::PropWorkerConfig>& config,
                  const engine::HitTarget& target, const DestructDamage& damage,
                  const DestructHit& hit, const props::WorkerStarter& start) {
  const auto* object = std::get_if<engine::HitTarget::Object>(&target.v);
  const auto* entity = std::get_if<engine::HitTarget::Entity>(&target.v);
  if (!object && !entity) return false;
  const engine::World& world = world_of(stream_world);
  const engine::WorldTables& tables = world.tables;

  Vec3 reference = hit.point;
  // For a push, hit.point holds the push vector and not a place, so the reference comes from the
  // target itself. The index is checked here because this runs before the range check below.
  if (hit.kind == kPushHit) {
    if (object) {
      reference = object->index < world.placed.size() ? world.placed[object->index].position
                                                      : Vec3{0, 0, 0};
    } else {
      reference = props::prop_centre(props, entity->key).value_or(Vec3{0, 0, 0});
    }
  }

  std::uint32_t key = 0;
  if (entity) {
    const auto instance = props::find_prop_instance(props, entity->key);
    if (!instance || props::is_wreck_prop_id(entity->key) || instance->placement.wrecked ||
        props.unbreakable.contains(entity->key) || props.pieces.contains(entity->key)) {
      return false;
    }
    key = instance->placement.model_key;
  } else {
    const std::uint32_t i = object->index;
    // An object that has already come down takes no more damage, so it cannot break twice.
    if (state.destroyed_objects.contains(i) || stream_world.wrecked.contains(i) ||
        stream_world.removed.contains(i)) {
      return false;
    }
    if (engine::object_collision_state(stream_world, i) != 2) return false;
    if (i >= world.placed.size()) return false;
    key = world.placed[i].model_key;
    // Explosive templates are turned away here only as placed objects; as props they go on and
    // blow up below.
    if (tables.explosive_templates.contains(key)) return false;
    if (!engine::placed_object_stream_record(stream_world, i) ||
        !name_changed_or_flagged(stream_world, i))
      return false;
  }
  if (game::usable_kind(tables, key) != game::UsableKind::Nothing) return false;
  const auto name = tables.name_by_id.find(key);
  if (name != tables.name_by_id.end() && is_cash_name(name->second)) return false;
  const auto durability = tables.health_templates.find(key);
  // Written as a negated comparison so that a NaN health is refused along with zero and negative
  // ones.
  if (durability == tables.health_templates.end() || durability->second.invincible ||
      !(durability->second.health > 0.0f)) {
    return false;
  }
  const float h = durability->second.health;
  const float f = damage_factor(tables, key, damage);
  const float e = damage.amount * f;
  // Zero, negative and NaN damage stop here, before the total is touched, so a total can only
  // grow.
  if (!(e > 0.0f)) return false;
  // Props are totalled by their id and placed objects by the whole hit target; a first hit starts
  // from zero.
  float& total = entity ? state.prop_damage[entity->key] : state.object_damage[target];
  total += e;
  if (total < h) return false;

  log_line(kq::format(
      "destruct: {} ({}) broken at {:.1}: {:.0} of {:.0} health, last {:.0} ({:.0} of kind {:08x} "
      "x {})",
      describe_hit_target(target, stream_world), name != tables.name_by_id.end() ? name->second : "?",
      reference, total, h, e, damage.amount, damage.damage_class, f));
  if (entity) {
    const std::uint32_t id = entity->key;
    // Read before the prop is removed, toppled or destroyed, because both the blast and the link
    // need the place where it stood.
    const auto centre = props::prop_centre(props, id);
    if (tables.explosive_templates.contains(key)) {
      const Vec3 c = centre.value_or(reference);
      float radius = 0.5f;
      if (const auto box = props::prop_oriented_box(props, id))
        radius = length3(sub(box->max, box->min)) / 2.0f;
      log_line(kq::format("destruct: {} blows up at {:.1}", describe_hit_target(target, stream_world), c));
      props::remove_prop(props, stream_world.physics, id);
      state.blasts.push_back(PropBlast{c, radius});
    } else {
      if (hit.kind == kPushHit) {
        props::topple_prop(props, stream_world.physics, id, hit.point, hit.force);
      } else {
        props::destroy_prop(props, stream_world.physics, id,
                            props::PropShove{props::PropShove::Hit{1.0f, hit.point}});
      }
      if (const auto link = linked_key(world, key); link && centre)
        state.links.push_back({*centre, *link});
    }
    return true;
  }
  if (config) destruct_layer_object(stream_world, state, props, *config, object->index, hit, start);
  return true;
}

void destruct_layer_object(engine::StreamWorld& stream_world, DestructionState& state,
                           props::PropsState& props, const props::PropWorkerConfig& config,
                           std::uint32_t index, const DestructHit& hit,
                           const props::WorkerStarter& start) {
  // Marked before a way down is chosen, so whichever branch runs, later hits are turned away by
  // destruct_hit.
  state.destroyed_objects.insert(index);
  const engine::World& world = world_of(stream_world);
  if (index >= world.placed.size()) kq::fatal_stop("placed-object index within the placed list");
  const engine::PlacedObject& o = world.placed[index];
  // The wreck prop is asked for only when the object has a second look. If it cannot be placed,
  // control falls through and the object is knocked loose or broken where it stands instead.
  if (has_wrecked_look(engine::placed_object_stream_record(stream_world, index)) &&
      props::ensure_prop_placed(props, config, index | props::kWreckPropBits, wreck_prop_object(o),
                                start)) {
    state.wrecks.push_back(WreckEntry{index, hit});
    engine::remove_object(stream_world, index);
    return;
  }
  const auto link = linked_key(world, o.model_key);
  if (const auto mass = engine::placed_object_attachment(stream_world, index)) {
    Vec3 linear{0, 0, 0}, angular{0, 0, 0};
    if (hit.kind == kPushHit) {
      // The push vector sets the direction and r the share of it passed on, which nears 1 as the
      // force outgrows the mass. With mass 100, force 300 and a push of (4, 0, 0), r is 0.75, the
      // linear velocity (3.3, 1, 0) and the spin (0, 0, -1.2).
      const Vec3& d = hit.point;
      const float c = std::sqrt(d[0] * d[0] + d[2] * d[2]);
      float ux = d[0] / c, uz = d[2] / c;
      // A push with no horizontal part divides zero by zero; the direction then becomes zero and
      // the object gets no spin.
      if (!std::isfinite(ux) || !std::isfinite(uz)) ux = uz = 0.0f;
      float r = hit.force / (*mass + hit.force);
      if (!std::isfinite(r)) r = 0.0f;
      linear = {1.1f * r * d[0], 1.1f * r * d[1] + 1.0f, 1.1f * r * d[2]};
      angular = {0.3f * c * uz, 0.0f, 0.3f * c * -ux};
    } else {
      // A point hit throws the object away from the point at fixed speeds, whatever the damage. If
      // the object lies 3 along x and 4 along z from the point, the direction is (0.6, 0.8), the
      // linear velocity (3, 4, 4) and the spin (2.4, 0, -1.8).
      const float dx = o.position[0] - hit.point[0], dz = o.position[2] - hit.point[2];
      const float len = std::sqrt(dx * dx + dz * dz);
      float ux = dx / len, uz = dz / len;
      if (!std::isfinite(ux) || !std::isfinite(uz)) {
        // A hit straight above or below the object's position gives no direction, so x is used to
        // keep NaN out of the velocities.
        ux = 1.0f;
        uz = 0.0f;
      }
      linear = {5 * ux, 4, 5 * uz};
      angular = {3 * uz, 0, -3 * ux};
    }
    engine::knock_object_loose(stream_world, index, linear, angular);
    if (link) state.links.push_back({o.position, *link});
  } else {
    stream_world.wrecked.insert(index);
    const auto durability = world.tables.health_templates.find(o.model_key);
    const bool collapses =
        durability != world.tables.health_templates.end() && durability->second.collapse;
    // A template marked to collapse has its link held back here; the other branch queues the link
    // without asking.
    if (link && !collapses) state.links.push_back({o.position, *link});
  }
  engine::remove_object(stream_world, index);
}

void blast_layer_objects(DestructionState& state, engine::StreamWorld& stream_world,
                         props::PropsState& props,
                         const std::optional<props::PropWorkerConfig>& config,
                         const LayerBlast& blast, const props::WorkerStarter& start) {
  // The targets are all gathered before the first hit is dealt, because a hit can remove the very
  // objects and props being searched.
  std::vector<std::pair<engine::HitTarget, float>> targets;
  for (const auto& [index, d] :
       engine::objects_in_radius(stream_world, blast.centre, blast.radius)) {
    targets.emplace_back(engine::HitTarget{engine::HitTarget::Object{index}}, d);
  }
  // The search is widened by the largest prop radius so that a prop whose centre lies outside the
  // blast but whose body reaches into it is still found.
  for (std::uint32_t id :
       props::props_in_blast(props, blast.centre, blast.radius + props.max_radius, blast.radius)) {
    float d = 0.0f;
    if (const auto box = props::prop_oriented_box(props, id)) {
      const Vec3 c = props::transform_point(box->matrix, props::midpoint(box->min, box->max));
      // Measures to the sphere around the box, not to its centre, and stops at 0 when that sphere
      // holds the blast's centre. A prop without a box keeps 0 and so takes the full centre
      // damage.
      d = std::max(length3(sub(c, blast.centre)) - length3(sub(box->max, box->min)) / 2.0f, 0.0f);
    }
    targets.emplace_back(engine::HitTarget{engine::HitTarget::Entity{id}}, d);
  }
  // The floor keeps a blast of zero radius from dividing by zero.
  const float r = std::max(blast.radius, 0.01f);
  for (const auto& [target, d] : targets) {
    // Damage runs in a straight line from centre to edge: with 100 at the centre, 20 at the edge
    // and radius 10, a target 5 away takes 60. Past the radius it is 0, which destruct_hit
    // ignores.
    const float amount = d > blast.radius
                             ? 0.0f
                             : blast.centre_damage + std::clamp(d / r, 0.0f, 1.0f) *
                                                         (blast.edge_damage - blast.centre_damage);
    destruct_hit(state, stream_world, props, config, target,
                 DestructDamage{amount, blast.damage_class, 1.0f},
                 DestructHit{kPointHit, blast.centre, 0.0f}, start);
  }
}

void queue_destruction_link(const engine::World& world, DestructionState& state, std::uint32_t key,
                            std::span<const LinkPart> parts, const render::Mat4& transform,
                            std::uint32_t part_index, const Vec3& position) {
  const auto link = linked_key(world, key);
  if (!link) return;
  Vec3 at = position;
  // Only a part of kind 1 moves the link to the middle of its box, carried through the transform;
  // another kind or an index past the end keeps the given position.
  if (part_index < parts.size() && parts[part_index].kind == 1) {
    at = props::transform_point(transform,
                                props::midpoint(parts[part_index].min, parts[part_index].max));
  }
  state.links.push_back({at, *link});
}

void props_check_rerun_hits(const engine::StreamWorld* stream_world,
                            std::vector<RerunHit>& shot_hits, std::vector<Vec3>& shot_points,
                            std::vector<RerunHit> hits, std::vector<Vec3> points,
                            const WorldHitPhase& resolve_shot_hits) {
  if (!stream_world) return;
  // The rerun borrows the shot buffers, so whatever they held is lost. They are emptied again
  // afterwards, so neither these hits nor anything the phase adds stays behind for the next
  // reader.
  shot_hits.clear();
  shot_hits.insert(shot_hits.end(), std::make_move_iterator(hits.begin()),
                   std::make_move_iterator(hits.end()));
  shot_points.clear();
  shot_points.insert(shot_points.end(), points.begin(), points.end());
  // The phase must be set, since calling an empty std::function throws.
  resolve_shot_hits(shot_hits, shot_points);
  shot_hits.clear();
  shot_points.clear();
}

}  // namespace kq::alpha::destruct
