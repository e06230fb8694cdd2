#include "kq-alpha/scene/scene_draw.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/props/prop_draw.hpp"
#include "kq-alpha/scene/figure_animation.hpp"
#include "kq-alpha/scene/particle_draw.hpp"
#include "kq-alpha/traffic/delivery_draw.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/world_draw.hpp"

namespace kq::alpha::scene {

namespace {

constexpr std::uint32_t kTiltRotorModel = 0x2e7cb0b5;
constexpr float kStraight = 0.99999976f;

std::vector<render::Mat4> flat_all(const std::vector<engine::Mat4>& m) {
  std::vector<render::Mat4> out;
  out.reserve(m.size());
  for (const auto& x : m) out.push_back(traffic::draw_matrix(x));
  return out;
}

// The shortest turn taking +z onto the unit direction; a half turn about y when opposite.
engine::Quat turn_from_z(const engine::Vec3& d) {
  if (d.z > kStraight) return engine::Quat(1, 0, 0, 0);
  if (d.z < -kStraight) return engine::Quat(0, 0, 1, 0);
  return glm::normalize(engine::Quat(1.0f + d.z, -d.y, d.x, 0.0f));
}

render::DrawRecord sphere_record(const UnitSphere& sphere, render::MaterialId material, const engine::Mat4& world,
                                 const engine::Vec3& centre, bool translucent) {
  render::DrawRecord r;
  r.indexed = 1;
  r.count = sphere.index_count;
  r.vertex_buffer = sphere.vertex_buffer;
  r.index_buffer = sphere.index_buffer;
  r.world = traffic::draw_matrix(world);
  r.material = material;
  r.sort_position = {centre.x, centre.y, centre.z};
  r.back_to_front = translucent;
  r.pass = engine::kModelPass;
  return r;
}

void log_once(SceneState& scene, std::size_t which, std::string_view text) {
  if (scene.draw_faults_logged[which]) return;
  scene.draw_faults_logged[which] = true;
  log_line(text);
}

std::vector<std::uint8_t> hidden_from_drawn(const std::vector<std::uint8_t>& drawn) {
  std::vector<std::uint8_t> hidden(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) hidden[i] = drawn[i] ? 0 : 1;
  return hidden;
}

engine::Mat4 debris_matrix(const DebrisPiece& d) {
  const engine::Vec3 axis = glm::length(d.spin_axis) > 0 ? glm::normalize(d.spin_axis) : engine::Vec3(0, 1, 0);
  return glm::translate(engine::Mat4(1), d.pivot + d.offset) * glm::rotate(engine::Mat4(1), d.spin_angle, axis) *
         glm::translate(engine::Mat4(1), -d.pivot) * d.frame;
}

// A vehicle's node matrices at rest pose, or posed by its body's wheels.
std::vector<render::Mat4> vehicle_nodes(const traffic::VehicleInPlay& v, const engine::PhysicsWorld* physics) {
  std::vector<std::pair<float, float>> wheels;
  if (physics && v.body) wheels = engine::wheel_draw_angles(*physics, *v.body);
  auto nodes = engine::pose_rig_nodes(*v.rig, wheels, 0.0f, 0.0f, 0.0f);
  if (physics && v.body) {
    engine::apply_wheel_drops(*v.rig, nodes, engine::wheel_drop_offsets(*physics, *v.body));
    if (v.rig->model_key == kTiltRotorModel) {
      engine::spin_rig_second_nodes(*v.rig, nodes,
                                    engine::osprey_nacelle_tilt(engine::vehicle_forward_speed(*physics, *v.body)));
    }
  }
  return flat_all(nodes);
}

void draw_vehicle_model(render::DrawList& list, const traffic::VehicleInPlay& v, const engine::Mat4& world,
                        const engine::PhysicsWorld* physics) {
  const auto nodes = vehicle_nodes(v, physics);
  std::vector<std::uint8_t> shown;
  if (v.damage_model && v.rig->damage_source) {
    for (const auto& current : v.damage_model->current) {
      if (current) {
        shown = engine::model_node_mask(*v.damage_model, *v.rig->damage_source);
        break;
      }
    }
  }
  engine::draw_model_parts_posed(list, *v.model, traffic::draw_matrix(world), nodes, nodes.size(),
                                 v.wrecked ? 1 : 0, shown);
}

void draw_vehicles(SceneState& scene, render::DrawList& list) {
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  for (const auto& v : scene.vehicles) {
    if (!v.model || !v.rig) continue;
    for (const auto& d : v.debris) {
      engine::draw_model_parts_masked(list, *v.model, traffic::draw_matrix(debris_matrix(d)), d.node_mask);
    }
    if (!v.body) continue;
    const auto world = engine::vehicle_matrix(physics, *v.body);
    if (!world) continue;
    draw_vehicle_model(list, v, *world, &physics);
  }
}

void draw_chunks(const SceneState& scene, render::DrawList& list) {
  if (scene.chunks.empty() || scene.chunk_models.empty()) return;
  for (const auto& c : scene.chunks) {
    const auto it = scene.chunk_models.find(c.model);
    if (it == scene.chunk_models.end() || !it->second) continue;
    const engine::Vec3 axis{c.spin_axis[0], c.spin_axis[1], c.spin_axis[2]};
    engine::Mat4 world = glm::translate(engine::Mat4(1), engine::Vec3(c.position[0], c.position[1], c.position[2]));
    if (glm::length(axis) > 0) world = world * glm::rotate(engine::Mat4(1), c.spin_angle, axis);
    engine::draw_model_parts(list, *it->second, traffic::draw_matrix(world));
  }
}

void draw_flights(SceneState& scene, render::DrawList& list) {
  const auto deliveries = traffic::draw_deliveries(scene.flights, list, scene.vehicles);
  for (const auto& s : deliveries.slings) {
    const auto rope = sphere_between(scene.sphere, scene.sphere.material(SphereMaterial::Rope),
                                     {s.from.x, s.from.y, s.from.z}, {s.to.x, s.to.y, s.to.z}, kRopeThickness);
    if (rope) render::push_draw(list, *rope);
  }
  for (const auto& carried : deliveries.vehicles) {
    if (carried.index >= scene.vehicles.size()) {
      log_once(scene, 1, kq::format("draw: a delivery carries vehicle {} of {}; not drawn", carried.index,
                                    scene.vehicles.size()));
      continue;
    }
    const auto& v = scene.vehicles[carried.index];
    if (v.model && v.rig) draw_vehicle_model(list, v, carried.world, nullptr);
  }
}

// A figure without its skeleton or clips is drawn in its model's rest pose.
std::vector<render::Mat4> pose_of(Figure& figure) {
  if (!figure.skeleton || !figure.clips) return {};
  return flat_all(sample_figure_pose(figure));
}

render::RenderResult<void> draw_posed(render::Gpu& gpu, render::DrawList& list, const engine::RenderModel& model,
                                      const engine::Mat4& world, Figure& figure,
                                      std::optional<std::span<const std::uint8_t>> hidden) {
  const auto pose = pose_of(figure);
  return engine::draw_model_parts_skinned(gpu, list, model, traffic::draw_matrix(world), pose, pose.size(), pose,
                                          pose.size(), hidden);
}

render::RenderResult<void> draw_hero(SceneState& scene, render::Gpu& gpu, render::DrawList& list) {
  if (!scene.hero) return {};
  auto& hero = *scene.hero;
  if (!hero.placed || hero.seat || hero.binoculars || !hero.figure || !hero.model) return {};
  const engine::Mat4 world = glm::translate(engine::Mat4(1), hero.body.position) *
                             glm::rotate(engine::Mat4(1), hero.facing, engine::Vec3(0, 1, 0));
  return draw_posed(gpu, list, *hero.model, world, *hero.figure, std::nullopt);
}

render::RenderResult<void> draw_people(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                       const render::Vec3& eye) {
  auto& templates = scene.people.templates;
  for (auto& p : scene.people.people) {
    const float dx = p.position.x - eye[0], dy = p.position.y - eye[1], dz = p.position.z - eye[2];
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= kPeopleDrawReach)) continue;
    if (p.template_index >= templates.size()) {
      log_once(scene, 0, kq::format("draw: a person names template {} of {}; not drawn", p.template_index,
                                    templates.size()));
      continue;
    }
    const auto& kind = templates[p.template_index];
    if (!kind.render) continue;
    const auto hidden = hidden_from_drawn(p.model_parts);
    const auto hidden_span = hidden.empty() ? std::nullopt : std::optional<std::span<const std::uint8_t>>(hidden);
    if (auto drawn = draw_posed(gpu, list, *kind.render, player::person_world_transform(p), p.body.figure,
                                hidden_span);
        !drawn)
      return drawn;
  }
  return {};
}

render::RenderResult<void> draw_model_figures(SceneState& scene, render::Gpu& gpu, render::DrawList& list) {
  for (auto& e : scene.model_figures) {
    if (!e.model) continue;
    if (!e.figure) {
      engine::draw_model_parts(list, *e.model, e.transform);
      continue;
    }
    const auto pose = pose_of(*e.figure);
    if (auto drawn = engine::draw_model_parts_skinned(gpu, list, *e.model, e.transform, pose, pose.size(), pose,
                                                      pose.size(), std::nullopt);
        !drawn)
      return drawn;
  }
  return {};
}

}  // namespace

std::optional<render::DrawRecord> sphere_between(const UnitSphere& sphere, render::MaterialId material,
                                                 const render::Vec3& a, const render::Vec3& b, float across) {
  const engine::Vec3 from{a[0], a[1], a[2]}, to{b[0], b[1], b[2]};
  const float length = glm::length(to - from);
  if (!(length >= kShortestRope)) return std::nullopt;
  const engine::Vec3 mid = (from + to) * 0.5f;
  const engine::Mat4 world = glm::translate(engine::Mat4(1), mid) * glm::mat4_cast(turn_from_z((to - from) / length)) *
                             glm::scale(engine::Mat4(1), engine::Vec3(across, across, length / 2));
  return sphere_record(sphere, material, world, mid, false);
}

render::RenderResult<void> draw_scene_objects(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                              const render::FrameDescription& camera) {
  const render::Vec3 eye = render::eye_position(camera);
  if (!scene.stream_world) {
    render::DrawRecord grid;
    grid.indexed = 1;
    grid.count = 6;
    grid.vertex_buffer = scene.ground.vertex_buffer;
    grid.index_buffer = scene.ground.index_buffer;
    grid.material = scene.ground.material;
    grid.pass = engine::kModelPass;
    render::push_draw(list, grid);
  } else {
    const auto frustum = engine::frustum_side_planes(render::mul(camera.projection, camera.view));
    if (auto world = engine::submit_world_draws(*scene.stream_world, gpu, list, eye, frustum); !world) return world;
    props::draw_props(scene.props, list, *scene.stream_world, eye, frustum,
                      scene.stream_world->settings.object_distance);
    draw_vehicles(scene, list);
  }
  draw_chunks(scene, list);
  draw_flights(scene, list);
  if (auto hero = draw_hero(scene, gpu, list); !hero) return hero;
  if (auto people = draw_people(scene, gpu, list, eye); !people) return people;
  if (scene.particles) {
    if (auto particles = draw_particles(*scene.particles, gpu, list, camera); !particles) return particles;
  }
  return draw_model_figures(scene, gpu, list);
}

}  // namespace kq::alpha::scene
