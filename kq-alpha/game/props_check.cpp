/*
 * Answers for a hit target how many parts it has left, where it stands and how it reacted. Placed
 * objects are looked up by index in the streamed world, props by key in the registry and among the
 * prop instances, and both share one table of part states. The reaction is not recorded anywhere:
 * it is worked out by comparing what was known of the target's collision body with what physics,
 * the part states and the removed and wrecked sets hold now. It therefore tells something only
 * once the hit has played out.
 */
#include "kq-alpha/game/props_check.hpp"

#include <algorithm>
#include <variant>

#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

using Object = engine::HitTarget::Object;
using Entity = engine::HitTarget::Entity;

// What is known of a target's collision body. The engine's collision state and the flag of the
// physics templates are compared with the same numbers, so these values must stay in step with
// both.
constexpr std::uint8_t kKnownWithoutBody = 0, kKnownWithBody = 1, kUnknown = 2;

// Part states of placed objects sit in the same table as those of props; the added bits turn an
// object's index into its key there.
std::uint32_t wreck_key(std::uint32_t index) { return index | props::kWreckPropBits; }

// A key without a record has no broken part.
bool any_part_flag(const props::PropsState& props, std::uint32_t key) {
  const auto s = props.part_states.find(key);
  if (s == props.part_states.end()) return false;
  const auto& parts = s->second.broken_parts;
  return std::any_of(parts.begin(), parts.end(), [](std::uint8_t b) { return b != 0; });
}

bool gone_or_broken(const engine::StreamWorld& stream, std::uint32_t index) {
  return stream.removed.contains(index) || stream.wrecked.contains(index);
}

bool physics_holds(const engine::StreamWorld& stream, const engine::HitTarget& target) {
  return engine::find_object_body(stream.physics, engine::collider_owner_of(target)).has_value();
}

PropReaction body_or_none(const engine::StreamWorld& stream, const engine::HitTarget& target) {
  return physics_holds(stream, target) ? PropReaction::Block : PropReaction::None;
}

// A body that physics still holds settles the matter first: the object blocked the hit. Without
// one, the known collision state decides between moved and broken, and only when that is unknown
// do the signs of change count.
PropReaction object_reaction(const Game& game, const engine::StreamWorld& stream,
                             std::uint32_t index) {
  const engine::HitTarget target{Object{index}};
  const std::uint8_t expected = engine::object_collision_state(stream, index);
  std::uint8_t changed = kUnknown;
  if (any_part_flag(game.scene.props, wreck_key(index))) {
    // Here 1 means changed with something left to see, and 0 means gone or wrecked without a
    // wrecked look. A broken part is tested first, so it outweighs the removed and wrecked sets.
    changed = 1;
  } else if (gone_or_broken(stream, index)) {
    changed =
        destruct::has_wrecked_look(engine::placed_object_stream_record(stream, index)) ? 1 : 0;
  }
  const auto handle = engine::object_body_handle(stream, index);
  if (handle && physics_holds(stream, *handle)) return PropReaction::Block;
  if (expected == kKnownWithoutBody) return PropReaction::Move;
  if (expected == kKnownWithBody) return PropReaction::Break;
  // No collision state and no sign of change: only a body found through the target itself can
  // still tell a block from no reaction.
  if (changed == kUnknown) return body_or_none(stream, target);
  if (changed == 1) return PropReaction::Break;
  const engine::World& world = *stream.world;
  // The index is checked before the placement is read; one outside the list counts as not broken
  // and ends as vanished.
  const bool broken = index < world.placed.size() &&
                      destruct::object_is_broken(world.tables, world.placed[index].model_key);
  return broken ? PropReaction::Break : PropReaction::Vanish;
}

// Unlike for a placed object, physics is asked last, and only for an unchanged instance whose
// template says nothing about its body.
PropReaction entity_reaction(const Game& game, const engine::StreamWorld& stream,
                             std::uint32_t key) {
  const engine::HitTarget target{Entity{key}};
  const engine::WorldTables& tables = stream.world->tables;
  std::uint8_t expected = kUnknown;
  std::optional<std::uint32_t> template_key;
  if (const auto kind = game.placed.registry.find(key); kind != game.placed.registry.end()) {
    template_key = kind->second.template_key;
    const auto t = tables.prop_physics_templates.find(kind->second.template_key);
    // A registered prop whose template has no physics entry counts as having no body, so it is
    // reported as moved.
    expected = t != tables.prop_physics_templates.end() ? t->second.flag : kKnownWithoutBody;
  }
  const auto instance = props::find_prop_instance(game.scene.props, key);
  // The registry's template wins; the instance supplies one only for a prop that is not
  // registered.
  if (instance && !template_key) template_key = instance->placement.template_key;
  const bool changed =
      instance && (instance->placement.wrecked || any_part_flag(game.scene.props, key));
  if (expected == kKnownWithoutBody) return PropReaction::Move;
  if (expected == kKnownWithBody) return PropReaction::Break;
  if (changed) return PropReaction::Break;
  if (instance) return body_or_none(stream, target);
  // Reached only when no instance is left, so the template alone separates a broken prop from a
  // vanished one.
  const bool broken = template_key && destruct::object_is_broken(tables, *template_key);
  return broken ? PropReaction::Break : PropReaction::Vanish;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> target_parts_left(
    const Game& game, const engine::HitTarget& target, std::uint32_t template_key) {
  const auto& stream = game.scene.stream_world;
  if (!stream) return std::nullopt;
  const props::PropsState& props = game.scene.props;
  const auto t = props.templates.find(template_key);
  // Until the template has a built model the part count is unknown, and the answer is none rather
  // than 0.
  if (t == props.templates.end() || !t->second.built || !t->second.built->model)
    return std::nullopt;
  const auto total = static_cast<std::uint32_t>(props::part_count(*t->second.built->model));
  if (total < 2) return std::nullopt;
  // A prop with no part record has lost none.
  const auto left = [&](std::uint32_t key) {
    return props.part_states.contains(key) ? props::prop_parts_left(props, key, total) : total;
  };
  if (const auto* o = std::get_if<Object>(&target.v)) {
    // A removed or wrecked object has 0 parts left whatever its part record says.
    if (gone_or_broken(*stream, o->index)) return std::pair{0u, total};
    return std::pair{left(wreck_key(o->index)), total};
  }
  if (const auto* e = std::get_if<Entity>(&target.v)) return std::pair{left(e->key), total};
  return std::pair{total, total};
}

std::optional<TargetPose> target_pose(const Game& game, const engine::HitTarget& target) {
  const auto& stream = game.scene.stream_world;
  if (const auto* o = std::get_if<Object>(&target.v)) {
    // Objects need the streamed world and an index inside its list; a prop's pose further down
    // comes from the prop state alone.
    if (!stream || !stream->world || o->index >= stream->world->placed.size()) return std::nullopt;
    const engine::RenderModel* record = engine::placed_object_stream_record(*stream, o->index);
    if (!record) return std::nullopt;
    return TargetPose{engine::object_matrix(stream->world->placed[o->index]), record->bounds};
  }
  if (const auto* e = std::get_if<Entity>(&target.v)) {
    const auto box = props::prop_oriented_box(game.scene.props, e->key);
    if (!box) return std::nullopt;
    return TargetPose{
        box->matrix,
        {box->min[0], box->min[1], box->min[2], box->max[0], box->max[1], box->max[2]}};
  }
  return std::nullopt;
}

PropReaction target_reaction(const Game& game, const engine::HitTarget& target) {
  const auto& stream = game.scene.stream_world;
  if (!stream || !stream->world) return PropReaction::None;
  if (const auto* o = std::get_if<Object>(&target.v))
    return object_reaction(game, *stream, o->index);
  if (const auto* e = std::get_if<Entity>(&target.v)) return entity_reaction(game, *stream, e->key);
  return body_or_none(*stream, target);
}

}  // namespace kq::alpha::game
