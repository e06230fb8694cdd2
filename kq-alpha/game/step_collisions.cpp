/*
 * Settles what one tick of vehicle movement caused. The steps hand work to each other through
 * queues and sets in the destruction and props state, so their order matters. Ramming and crash
 * damage come first, so that the link step can pull down whatever hangs on the things they
 * destroyed. Sounds, part breaks and wrecks follow, and so take in what the links added in the
 * same tick. Part breaks and wrecks that can't be finished yet stay queued for a later tick.
 */
#include "kq-alpha/game/step_collisions.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/destruct/combat_lists_sink.hpp"
#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/destruct/pending_wrecks.hpp"
#include "kq-alpha/destruct/run_into.hpp"
#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::game {

namespace {

// The rolling speed lies above the run-into speed, so a vehicle with a wheel on the ground passes
// the speed test even at a standstill, while one in the air needs a real speed of 1.0.
constexpr float kRollingSpeed = 1.5f, kRunIntoSpeed = 1.0f;

void run_into_things(Game& g) {
  auto& world = *g.scene.stream_world;
  for (auto& v : g.scene.vehicles) {
    if (!v.body) continue;
    const engine::Vec3 velocity = engine::vehicle_velocity_before_step(world.physics, *v.body);
    float s = glm::length(velocity);
    if (engine::wheels_on_ground(world.physics, *v.body).first > 0) s = std::max(s, kRollingSpeed);
    // Written as a negation so that a NaN speed is skipped too.
    if (!(s >= kRunIntoSpeed)) continue;
    const auto m = engine::vehicle_matrix(world.physics, *v.body);
    if (!m) continue;
    destruct::RammingVehicle ramming{props::from_glm(*m),
                                     {v.model_box.min[0], v.model_box.min[1], v.model_box.min[2]},
                                     {v.model_box.max[0], v.model_box.max[1], v.model_box.max[2]},
                                     {velocity.x, velocity.y, velocity.z},
                                     v.mass};
    std::vector<engine::HitTarget> contacts;
    for (const auto& owner : engine::vehicle_contacts(world.physics, *v.body)) {
      if (auto t = combat::hit_target_of(owner)) contacts.push_back(*t);
    }
    destruct::RunIntoOutcome outcome;
    destruct::step_layer_objects(world, outcome, g.scene.props, g.destruction, g.prop_source,
                                 ramming, contacts, v.name, s);
    // The new velocity is scaled from the one read at the top of the loop, not from the body's
    // present one. A mass of 1500 that shoves 500 loose keeps 1500 / 2000 = 0.75 of it, so 20
    // becomes 15. If something was destroyed but no mass shoved, the factor is 1 and the vehicle
    // gets its full earlier velocity back.
    if (outcome.shoved_mass > 0 || outcome.contact_destroyed != 0) {
      // Momentum is shared with what was knocked loose.
      engine::set_vehicle_velocity(world.physics, *v.body,
                                   velocity * (v.mass / (outcome.shoved_mass + v.mass)));
    }
  }
}

void report_crashes(Game& g) {
  auto& world = *g.scene.stream_world;
  const engine::ModifierTable* table =
      g.scene.combat.modifiers ? &*g.scene.combat.modifiers : nullptr;
  // The damage is done by the call in the loop's head; the body only logs it, so the call has to
  // stay even if the log goes.
  for (const auto& crash :
       combat::apply_car_damage(g.scene.combat, world.physics, g.scene.vehicles, table)) {
    log_line(combat::describe_crash(g.scene.vehicles, crash));
  }
}

void sound_the_breaks(Game& g) {
  // The exchange empties the queue before the loop, so a cue is sounded once.
  for (const auto& cue : std::exchange(g.destruction.sound_cues, {})) {
    g.scene.combat.sounds.push_back({combat::sound::Break{
        engine::Vec3(cue.position[0], cue.position[1], cue.position[2]), cue.sound_key}});
  }
}

// A broken object's parts go to its wreck prop once the prop is built; a missing prop drops them.
void hand_over_part_breaks(Game& g) {
  auto& world = *g.scene.stream_world;
  std::erase_if(g.destruction.part_breaks, [&](const destruct::PartBreak& b) {
    const std::uint32_t key = b.object | props::kWreckPropBits;
    const auto prop = props::find_prop_instance(g.scene.props, key);
    // Keeps the entry for the next tick, as the prop exists but has no parts to break yet.
    if (prop && !prop->built) return false;
    if (prop) {
      engine::restore_object(world, b.object);
      engine::remove_object(world, b.object);
      for (std::uint32_t part : b.parts) {
        props::break_prop_parts(g.scene.props, world.physics, key, part, b.velocity, b.mass);
      }
    }
    return true;
  });
}

void settle_wrecks(Game& g) {
  auto& world = *g.scene.stream_world;
  destruct::CombatListsSink lists(g.scene.combat);
  std::erase_if(g.destruction.wrecks, [&](const destruct::WreckEntry& w) {
    // An entry stays only while the call returns true, and is erased on the first false.
    return !destruct::settle_pending_wrecks(w, g.scene.props, world, lists);
  });
}

}  // namespace

void follow_destruction_links(Game& g) {
  auto& stream = *g.scene.stream_world;
  const engine::World* world = stream.world.get();
  // Taking the list leaves the props state's own empty, which lets the loop below read off what a
  // single prop's fall adds.
  std::vector<std::uint32_t> work = std::exchange(g.scene.props.destroyed, {});
  g.props_destroyed_this_tick = work;
  if (world) {
    for (std::uint32_t i = 0; i < world->placed.size(); ++i) {
      // The linked set lasts across ticks and holds the objects already handled, so a destroyed
      // object starts the list only once.
      if (g.destruction.destroyed_objects.contains(i) && !g.linked_objects.contains(i))
        work.push_back(world->placed[i].entity);
    }
  }
  // Has to come after the loop above: marked earlier, no object would count as newly gone.
  for (std::uint32_t i : g.destruction.destroyed_objects) g.linked_objects.insert(i);
  if (!world) return;

  std::unordered_set<std::uint32_t> followed;
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    // Links may form a ring. With A linked to B and B to A, the second visit to A ends here;
    // without this the loop might not end.
    if (!followed.insert(id).second) continue;
    const auto links = world->destruction_links.find(id);
    if (links == world->destruction_links.end()) continue;
    for (const std::uint32_t linked : links->second) {
      if (const auto prop = props::find_prop_instance(g.scene.props, linked);
          prop && !prop->placement.wrecked) {
        log_line(kq::format("destruct: {:#x} falls with {:#x} (DestructionLink)", linked, id));
        props::destroy_prop(g.scene.props, stream.physics, linked,
                            props::PropShove{props::PropShove::Hit{
                                1.0f, props::prop_centre(g.scene.props, linked)}});
        // Drained after every fall, so that props brought down join this tick's work and record
        // instead of starting the list next tick.
        for (std::uint32_t fell : std::exchange(g.scene.props.destroyed, {})) {
          work.push_back(fell);
          g.props_destroyed_this_tick.push_back(fell);
        }
        continue;
      }
      const auto placed =
          std::find_if(world->placed.begin(), world->placed.end(),
                       [&](const engine::PlacedObject& o) { return o.entity == linked; });
      if (placed == world->placed.end()) continue;
      const auto index = static_cast<std::uint32_t>(placed - world->placed.begin());
      // An object already gone isn't destroyed twice, and without a prop source none can be broken
      // at all.
      if (g.destruction.destroyed_objects.contains(index) || !g.prop_source) continue;
      log_line(kq::format("destruct: object {} ({:#x}) falls with {:#x} (DestructionLink)", index,
                          linked, id));
      destruct::destruct_layer_object(
          stream, g.destruction, g.scene.props, *g.prop_source, index,
          destruct::DestructHit{destruct::kPointHit,
                                {placed->position[0], placed->position[1], placed->position[2]},
                                0});
      // Marked here because its links are followed through the work list now; otherwise it would
      // start the list again next tick.
      g.linked_objects.insert(index);
      work.push_back(linked);
    }
  }
}

void settle_collisions(Game& g, float dt) {
  (void)dt;
  run_into_things(g);
  report_crashes(g);
  follow_destruction_links(g);
  sound_the_breaks(g);
  hand_over_part_breaks(g);
  settle_wrecks(g);
}

}  // namespace kq::alpha::game
