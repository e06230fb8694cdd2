/*
 * Advances the scene by one step, vehicles before chunks. Each vehicle adds the chunks its wreck
 * throws to one shared list, and the chunk step then takes that list along with a probe that finds
 * the ground by ray cast. Within a vehicle the order counts: the damage model has to exist before
 * messages are fired at it, and the detach events are drained after the messages.
 */
#include "kq-alpha/scene/scene_update.hpp"

#include <algorithm>

#include "kq-alpha/scene/wreck_chunks.hpp"
#include "kq-alpha/traffic/debris_pieces.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

namespace {

// The part records of a vehicle's destruction description, as the damage model takes them.
engine::DamageDescriptor damage_descriptor(const engine::DebrisTemplate* description) {
  engine::DamageDescriptor d;
  // Without a description the descriptor stays empty, and the damage model is still built, from
  // its source alone.
  if (!description) return d;
  d.selected_node_hash = description->tick_node;
  for (const auto& n : description->nodes) d.health.push_back({n.name, n.health, n.damage_passthrough, n.extra});
  for (const auto& m : description->modifiers) d.configured.push_back({m.name, m.modifier_key});
  return d;
}

const engine::DebrisTemplate* destruction_of(const engine::WorldTables& tables, const engine::DrivableRig& rig) {
  return engine::debris_template_by_name(tables, rig.template_name, rig.model_key);
}

// The middle of the box in model space carried into the world; the fourth component of 1 makes the
// matrix's translation apply.
std::array<float, 3> box_centre(const engine::Mat4& m, const engine::Vec3& min, const engine::Vec3& max) {
  const engine::Vec3 c = engine::Vec3(m * glm::vec4((min + max) * 0.5f, 1.0f));
  return {c.x, c.y, c.z};
}

void step_vehicle(traffic::VehicleInPlay& v, std::uint32_t index, const engine::WorldTables& tables,
                  const engine::PhysicsWorld& physics, float dt, std::vector<WreckChunk>& thrown) {
  const engine::DamageSource* source = v.rig ? v.rig->damage_source.get() : nullptr;
  // Built once, on the first step where the rig has a damage source. A vehicle already wrecked by
  // then has its part states set to match before the model is stored.
  if (!v.damage_model && source) {
    const auto* description = destruction_of(tables, *v.rig);
    auto model = engine::build_damage_model(*source, damage_descriptor(description));
    log_line(kq::format("vehicle parts: {} {} parts, {} with health", v.rig->template_name,
                        source->switches.groups.size(), count_health_parts(model)));
    if (v.wrecked) engine::wreck_part_states(model, *source);
    v.damage_model = std::move(model);
  }

  // Without a matrix no messages are fired, no parts come off and no chunks are thrown.
  // `debris_thrown` stays clear, so a wreck throws its chunks on a later step that has one.
  const auto matrix = v.body ? engine::vehicle_matrix(physics, *v.body) : std::nullopt;
  if (matrix && v.rig) {
    const auto& tmpl = v.rig->template_block;
    const float max = tmpl && tmpl->health ? std::max(*tmpl->health, 1.0f) : kDefaultVehicleHealth;
    // True once the remaining health is at or below the threshold. With a maximum of 500 and a
    // threshold of 100, damage of 420 leaves 80 and fires, while 300 leaves 200 and does not. The
    // test for damage above zero keeps an untouched vehicle out even when its threshold reaches
    // its maximum.
    const bool fire = tmpl && tmpl->tick_damage_threshold && v.damage > 0 &&
                      *tmpl->tick_damage_threshold >= max - v.damage;
    if (source && v.damage_model && (fire || v.wrecked)) {
      engine::fire_part_damage_msg(*v.damage_model, *source);
      if (v.wrecked) engine::fire_part_destroy_msg(*v.damage_model, *source);
    }
    const engine::Vec3 box_min = v.rig->model_bounds.min, box_max = v.rig->model_bounds.max;
    if (source && v.damage_model) {
      std::vector<std::optional<std::uint32_t>> parents;
      parents.reserve(source->nodes.size());
      for (const auto& n : source->nodes) {
        parents.push_back(n.parent ? std::optional<std::uint32_t>(*n.parent) : std::nullopt);
      }
      // The exchange empties the model's list while the loop walks the old one, so each event
      // becomes one debris piece and is not seen again next step.
      for (const auto& e : std::exchange(v.damage_model->detach_events, {})) {
        add_debris_piece(v.debris, make_debris_piece(parents, e.node, e.part, e.position, *matrix, box_min, box_max));
      }
    }
    // The flag is set along with the throw, so a wreck does this once. Without a description the
    // rows are empty and the call is still made.
    if (v.wrecked && !v.debris_thrown) {
      v.debris_thrown = true;
      const auto* description = destruction_of(tables, *v.rig);
      const std::span<const engine::ChunkTemplate> rows =
          description ? std::span<const engine::ChunkTemplate>(description->chunks) : std::span<const engine::ChunkTemplate>();
      auto chunks = throw_wreck_chunks(index, v.rig->model_key, rows, box_centre(*matrix, box_min, box_max));
      log_line(kq::format("wreck debris: {} throws {} chunks ({} records)", v.rig->template_name, chunks.size(),
                          rows.size()));
      thrown.insert(thrown.end(), std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end()));
    }
  }
  // Outside the matrix test, so pieces already flying keep moving when the vehicle has no body.
  step_debris(v.debris, dt);
}

}  // namespace

std::uint32_t count_health_parts(const engine::DamageModel& model) {
  std::uint32_t n = 0;
  for (const auto& h : model.health) n += h.present;
  return n;
}

void update_scene(SceneState& scene, float dt) {
  for (auto& entry : scene.model_figures) {
    if (entry.figure && !entry.held) engine::anim_advance(entry.figure->player, dt);
  }
  if (!scene.stream_world || !scene.stream_world->world) return;
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  const engine::WorldTables& tables = scene.stream_world->world->tables;

  std::vector<WreckChunk> thrown;
  for (std::size_t i = 0; i < scene.vehicles.size(); ++i) {
    step_vehicle(scene.vehicles[i], static_cast<std::uint32_t>(i), tables, physics, dt, thrown);
  }

  // Casts straight down from `from` for at most `reach` and answers with the distance to the hit,
  // not the ground's height. It refers to this world's physics, so it must not be kept beyond the
  // call.
  const GroundProbe ground = [&](const std::array<float, 3>& from, float reach) -> std::optional<float> {
    auto hit = engine::ray_cast(physics, engine::Vec3(from[0], from[1], from[2]), engine::Vec3(0, -1, 0), reach);
    if (!hit) return std::nullopt;
    return hit->distance;
  };
  step_chunks(scene.chunks, dt, ground, std::move(thrown));
  // Comes after the chunk step so that the request works from the chunks as this step leaves them.
  request_chunk_models(scene);
}

}  // namespace kq::alpha::scene
