/*
 * Finishes one destroyed object whose wreck prop may still be under construction. The call does
 * nothing but return true until the prop is built, so it can be repeated for the same entry. Once
 * built, the prop is toppled by a push or destroyed by another kind of hit, and the matching dust
 * and sound go to the effect lists.
 */
#include "kq-alpha/destruct/pending_wrecks.hpp"

#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::destruct {

namespace {
constexpr std::uint32_t kCollapseEvent = 9;
constexpr std::uint32_t kBreakSoundEvent = 10;
constexpr std::uint32_t kDustEffect = 2;
}  // namespace

bool settle_pending_wrecks(const WreckEntry& wreck, props::PropsState& props,
                           engine::StreamWorld& stream_world, EffectLists& lists) {
  const std::uint32_t i = wreck.index;
  // This is the key run_into_object gives to ensure_prop_placed: the object's index with the wreck
  // bits set.
  const std::uint32_t k = i | props::kWreckPropBits;
  const auto instance = props::find_prop_instance(props, k);
  if (!instance) {
    // The worker never placed it: the object is simply gone.
    engine::mark_removed(stream_world, i);
    return false;
  }
  if (!instance->built) return true;

  engine::restore_object(stream_world, i);
  const engine::World& world = *stream_world.world;
  const engine::PlacedObject* placed = i < world.placed.size() ? &world.placed[i] : nullptr;
  const std::uint32_t t = placed ? placed->model_key : 0;
  const auto health = world.tables.health_templates.find(t);
  const bool collapses =
      placed && health != world.tables.health_templates.end() && health->second.collapse;
  const auto sound = placed ? world.tables.sound_keys.find(t) : world.tables.sound_keys.end();

  if (wreck.hit.kind == kPushHit) {
    props::topple_prop(props, stream_world.physics, k, wreck.hit.point, wreck.hit.force);
  } else {
    props::destroy_prop(props, stream_world.physics, k,
                        props::PropShove{props::PropShove::Hit{1.0f, wreck.hit.point}});
    // Looked up after destroy_prop, so the dust depends on the state that call leaves behind.
    if (props.collapsing.contains(k) && collapses) {
      if (const auto centre = props::prop_centre(props, k)) lists.event(kCollapseEvent, *centre, 0);
      for (const Vec3& p : props::prop_world_points(props, k)) {
        lists.effect(kDustEffect, p, 4.0f, {6.0f, 6.0f});
        lists.particle("fx_CollapseCoverDust", p);
      }
    }
  }
  if (!collapses && sound != world.tables.sound_keys.end()) {
    // A sound is only found when placed is non-null, so its position can be read here as the
    // fallback.
    const Vec3 at = props::prop_centre(props, k).value_or(placed->position);
    lists.event(kBreakSoundEvent, at, sound->second);
  }
  return false;
}

}  // namespace kq::alpha::destruct
