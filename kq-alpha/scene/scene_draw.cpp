/*
 * Turns the scene's state into the frame's draw list, with draw_scene_objects calling one helper
 * for each kind of object. Figures share one path: their clips are sampled to bone matrices, these
 * become a skin palette, and the palette is flattened to the renderer's matrices for the skinned
 * draw. The bones of the same sample also place the weapons of the hero and the people, so hand
 * and weapon agree. Skinned draws and the world's submission can fail; such an error is passed
 * straight up and ends the frame's drawing. Missing models and bad indices only skip the object
 * concerned.
 */
#include "kq-alpha/scene/scene_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/person_transform.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/props/prop_draw.hpp"
#include "kq-alpha/scene/effect_spheres.hpp"
#include "kq-alpha/scene/particle_draw.hpp"
#include "kq-alpha/traffic/delivery_draw.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/physics/ragdoll.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/world_draw.hpp"
#include "kq-render/math.hpp"

namespace kq::alpha::scene {

namespace {

constexpr std::uint32_t kTiltRotorModel = 0x2e7cb0b5;
// How near 1 or -1 the z of a unit direction must come for turn_from_z to treat it as lying on the
// axis.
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
  // For a direction exactly opposite, the formula below would give a quaternion of length zero,
  // which cannot be normalised, so a fixed turn is returned.
  if (d.z < -kStraight) return engine::Quat(0, 0, 1, 0);
  // The real part is 1 plus the dot product of +z and d, the rest their cross product (-d.y, d.x,
  // 0); normalising yields the half angle. For d = +x this is (1, 0, 1, 0) before normalising, a
  // quarter turn about y.
  return glm::normalize(engine::Quat(1.0f + d.z, -d.y, d.x, 0.0f));
}

// `which` is a slot of draw_faults_logged: 0 for a person's bad template, 1 for a delivery's bad
// vehicle. The flag keeps a lasting fault from filling the log frame after frame; a new kind of
// fault needs a slot of its own or an earlier one would silence it.
void log_once(SceneState& scene, std::size_t which, std::string_view text) {
  if (scene.draw_faults_logged[which]) return;
  scene.draw_faults_logged[which] = true;
  log_line(text);
}

// The scene marks drawn nodes with 1 while the skinned draw wants hidden ones: {1, 0, 1} becomes
// {0, 1, 0}. An empty list stays empty, which hidden_nodes turns into no mask.
std::vector<std::uint8_t> hidden_from_drawn(const std::vector<std::uint8_t>& drawn) {
  std::vector<std::uint8_t> hidden(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) hidden[i] = drawn[i] ? 0 : 1;
  return hidden;
}

engine::Mat4 debris_matrix(const DebrisPiece& d) {
  // A zero axis cannot be normalised, so the y axis takes its place.
  const engine::Vec3 axis = glm::length(d.spin_axis) > 0 ? glm::normalize(d.spin_axis) : engine::Vec3(0, 1, 0);
  // Read from the right: the piece's frame, the pivot brought to the origin, the spin, then the
  // way back with the flown offset added. The piece thus spins about its pivot and not about the
  // world's origin; at angle 0 it is only shifted by the offset.
  return glm::translate(engine::Mat4(1), d.pivot + d.offset) * glm::rotate(engine::Mat4(1), d.spin_angle, axis) *
         glm::translate(engine::Mat4(1), -d.pivot) * d.frame;
}

// A vehicle's node matrices posed by its body's wheels and its rotor, or, carried without a
// body, by its rotor, turret and gun alone.
std::vector<render::Mat4> vehicle_nodes(const traffic::VehicleInPlay& v, const engine::PhysicsWorld* physics) {
  std::vector<std::pair<float, float>> wheels;
  // Without a body the list stays empty and the rig is posed with no wheel angles.
  if (physics && v.body) wheels = engine::wheel_draw_angles(*physics, *v.body);
  auto nodes = engine::pose_rig_nodes(*v.rig, wheels, v.rotor_angle, v.turret_yaw, v.gun_pitch);
  // These steps change the nodes already posed above, so they must come after pose_rig_nodes.
  if (physics && v.body) {
    engine::apply_wheel_drops(*v.rig, nodes, engine::wheel_drop_offsets(*physics, *v.body));
    engine::spin_rig_nodes(*v.rig, nodes, v.rotor_angle);
    // Only this model has its second nodes tilted, by an angle taken from the body's forward
    // speed.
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
  // Stays empty, meaning no node mask, until at least one entry of the damage state is set; the
  // mask is worked out a single time, at the first such entry.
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
  // Relies on the streamed world being there; draw_scene_objects calls this only in that case.
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  for (const auto& v : scene.vehicles) {
    if (!v.model || !v.rig) continue;
    // Debris comes before the body test, so the pieces of a vehicle that has no body are still
    // drawn. The vehicle itself is then passed over here; one carried by a delivery is drawn by
    // draw_flights.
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
    // An entry may be there without a model, so both cases are tested before it is followed.
    if (it == scene.chunk_models.end() || !it->second) continue;
    const engine::Vec3 axis{c.spin_axis[0], c.spin_axis[1], c.spin_axis[2]};
    engine::Mat4 world = glm::translate(engine::Mat4(1), engine::Vec3(c.position[0], c.position[1], c.position[2]));
    // A chunk with a zero axis is left unturned, since glm::rotate normalises its axis and could
    // make nothing of it.
    if (glm::length(axis) > 0) world = world * glm::rotate(engine::Mat4(1), c.spin_angle, axis);
    engine::draw_model_parts(list, *it->second, traffic::draw_matrix(world));
  }
}

void draw_flights(SceneState& scene, render::DrawList& list) {
  const auto deliveries = traffic::draw_deliveries(scene.flights, list, scene.vehicles);
  for (const auto& s : deliveries.slings) {
    // A rope is the unit sphere stretched between its two ends; ends too close together give no
    // record.
    const auto rope = sphere_between(scene.sphere, scene.sphere.material(SphereMaterial::Rope),
                                     {s.from.x, s.from.y, s.from.z}, {s.to.x, s.to.y, s.to.z}, kRopeThickness);
    if (rope) render::push_draw(list, *rope);
  }
  for (const auto& carried : deliveries.vehicles) {
    // The index comes from the delivery and can lie past the vehicles now in play, so it is
    // checked before use.
    if (carried.index >= scene.vehicles.size()) {
      log_once(scene, 1, kq::format("draw: a delivery carries vehicle {} of {}; not drawn", carried.index,
                                    scene.vehicles.size()));
      continue;
    }
    const auto& v = scene.vehicles[carried.index];
    // Passing no physics world makes the pose come from rotor, turret and gun alone, even for a
    // vehicle that has a body.
    if (v.model && v.rig) draw_vehicle_model(list, v, carried.world, nullptr);
  }
}

// Declared ahead of its definition because hand_item, further up than that definition, calls it.
const traffic::WeaponModel* hand_weapon(const SceneState& scene, std::string_view name);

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

}  // namespace

// Lookup goes by short name when the model is not among the keyed ones, else by the model's key,
// and by the kind when the weapon has no model. A weapon with an unkeyed model and an empty kind
// still goes by its key.
const traffic::WeaponModel* weapon_of(const SceneState& scene, const combat::HeroWeapon& w) {
  // A model the catalogue found by name is kept under its short name, not its key: a launcher
  // whose model is among them is drawn as itself, not as the rifle that stands in for any.
  if (w.model && !scene.weapon_models.keyed.contains(*w.model) && !w.kind.empty())
    return traffic::weapon_model_for_ref(scene.weapon_models, std::string_view(w.kind));
  if (w.model) return traffic::weapon_model_for_ref(scene.weapon_models, *w.model);
  return traffic::weapon_model_for_ref(scene.weapon_models, std::string_view(w.kind));
}

// The seat's matrix is used only when she has a seat, is in the hijack and the matrix is set.
// Otherwise the figure is dereferenced unchecked, so the caller must know there is one, as
// draw_hero does after hero_shown.
engine::Mat4 hero_body_matrix(const player::HeroCharacter& hero) {
  if (hero.seat && hero.in_hijack && hero.hijack_seat_matrix) return *hero.hijack_seat_matrix;
  return facing_matrix(*hero.figure, hero.facing, hero.body.position);
}

namespace {

// What she holds in her hand: the detonator while it is out, else the weapon in use, else
// (while she throws) the grenade when she has one.
const traffic::WeaponModel* hand_item(const SceneState& scene, const player::HeroCharacter& hero) {
  const combat::HeroCombat& c = scene.combat;
  if (c.detonator) return hand_weapon(scene, "detonator");
  // Weapon 0 is the `held` one and any other value the `second`.
  if (!hero.throwing) return weapon_of(scene, c.weapon == 0 ? c.held : c.second);
  return c.grenades != 0 ? hand_weapon(scene, "grenade") : nullptr;
}

// `pose` takes the bones' own matrices, not the skin palette: the palette has the inverse binds
// multiplied in and would not tell where a hand is. It may be empty when the figure has no
// skeleton or clips.
void draw_hand_item(const SceneState& scene, render::DrawList& list, const player::HeroCharacter& hero,
                    const engine::Mat4& world, std::span<const engine::Mat4> pose) {
  if (!scene.item_grip_bones[0]) return;
  const traffic::WeaponModel* item = hand_item(scene, hero);
  if (!item || !item->model) return;
  traffic::HeldAttachment grip;
  grip.hand = *scene.item_grip_bones[0];
  // The detonator and the grenade are held in one hand.
  const bool two_handed = !hero.throwing && !scene.combat.detonator;
  grip.second_bone = two_handed ? scene.item_grip_bones[1] : std::nullopt;
  if (const auto at = traffic::held_item_transform(world, grip, pose, hero.aiming)) {
    engine::draw_model_parts(list, *item->model, traffic::draw_matrix(*at));
  }
}

// The weapons she carries besides the one in her hand, each at its grip on her body.
void draw_carried_weapons(const SceneState& scene, render::DrawList& list, const player::HeroCharacter& hero,
                          const engine::Mat4& world, std::span<const engine::Mat4> pose) {
  const combat::HeroCombat& c = scene.combat;
  // With the detonator out, or while she throws or hijacks, the weapon in use is not in her hand,
  // and the slot choice is told so.
  const bool ready = !c.detonator && !hero.throwing && !hero.hijacking;
  const auto kinds = combat::slung_weapon_slots(c, ready);
  // The slot's index doubles as the number of the grip on her body, so empty slots are skipped
  // without renumbering the rest.
  for (std::uint32_t hand = 0; hand < kinds.size(); ++hand) {
    const std::uint8_t kind = kinds[hand];
    if (kind > 2) continue;
    const traffic::WeaponModel* weapon = weapon_of(scene, kind == 0 ? c.held : c.second);
    if (!weapon || !weapon->model) continue;
    if (const auto at = traffic::weapon_grip_frame(scene.weapon_models, *weapon, world, pose, hand)) {
      engine::draw_model_parts(list, *weapon->model, traffic::draw_matrix(*at));
    }
  }
}

// She is drawn standing in the world, or held in a hijack seat, unless she looks through
// binoculars or a scope.
bool hero_shown(const player::HeroCharacter& hero) {
  // The tests for a figure and a model come here so that draw_hero and hero_body_matrix may
  // dereference both.
  return hero.placed && (!hero.seat || hero.in_hijack) && !hero.binoculars && !hero.aim_zoom && hero.figure &&
         hero.model;
}

render::RenderResult<void> draw_hero(SceneState& scene, render::Gpu& gpu, render::DrawList& list) {
  if (!scene.hero || !hero_shown(*scene.hero)) return {};
  auto& hero = *scene.hero;
  const engine::Mat4 world = hero_body_matrix(hero);
  std::vector<engine::Mat4> bones;
  // One sample serves twice: turned into a palette for her skin, and as it is for placing the
  // weapons. Without a skeleton or clips it stays empty and she is drawn in the rest pose, which
  // also keeps the next line from following a missing skeleton.
  if (hero.figure->skeleton && hero.figure->clips) bones = figure_bone_matrices(*hero.figure);
  const auto pose = bones.empty() ? std::vector<render::Mat4>() : flat_all(skin_palette(*hero.figure->skeleton, bones));
  if (auto drawn = engine::draw_model_parts_skinned(gpu, list, *hero.model, traffic::draw_matrix(world), pose,
                                                    pose.size(), pose, pose.size(), std::nullopt);
      !drawn)
    return drawn;
  // In the hijack seat, in the water or with her weapons put away she is drawn without any weapon.
  // While `hijacking` is set but `in_hijack` is not, only the hand stays empty and the slung
  // weapons still show.
  if (hero.in_hijack || hero.swimming || hero.weapons_put_away) return {};
  if (!hero.hijacking) draw_hand_item(scene, list, hero, world, bones);
  draw_carried_weapons(scene, list, hero, world, bones);
  return {};
}

render::RenderResult<void> draw_partner(SceneState& scene, render::Gpu& gpu, render::DrawList& list) {
  if (!scene.partner || !scene.partner->shown || !scene.partner->figure || !scene.partner->model) return {};
  PartnerHero& p = *scene.partner;
  const engine::Mat4 world = facing_matrix(*p.figure, p.facing, p.position);
  if (auto drawn = draw_posed(gpu, list, *p.model, world, *p.figure, std::nullopt); !drawn) return drawn;
  // Counted only once the draw has succeeded, so a failed one does not pass for a frame in which
  // the partner was seen.
  ++p.frames_drawn;
  return {};
}

// An empty result stands for the rest pose. Callers must test for it before building a palette,
// because that step dereferences the skeleton.
std::vector<engine::Mat4> bones_of(Figure& figure) {
  if (!figure.skeleton || !figure.clips) return {};
  return figure_bone_matrices(figure);
}

// A living person's gun in the hands: its own, else its kind's, held at the hand bone and, in
// a two-handed grip, along to the grip bone.
void draw_person_weapon(const SceneState& scene, render::DrawList& list, const npc::PersonState& p,
                        const npc::PersonTemplate& kind, const engine::Mat4& world,
                        std::span<const engine::Mat4> pose) {
  // The dead and those without a known hand bone show no gun.
  if (p.alive == 0 || !p.hand_bone) return;
  const auto& gun = p.gun ? p.gun : kind.gun;
  if (!gun) return;
  const traffic::WeaponModel* weapon = traffic::weapon_model_or_default(scene.weapon_models, gun->model);
  if (!weapon || !weapon->model) return;
  traffic::HeldAttachment grip;
  grip.hand = *p.hand_bone;
  // In a one-handed grip the second bone stays unset, and the hand bone alone places the gun.
  if (p.body.two_handed != 0) grip.second_bone = p.grip_bone;
  if (const auto at = traffic::held_item_transform(world, grip, pose, false)) {
    engine::draw_model_parts(list, *weapon->model, traffic::draw_matrix(*at));
  }
}

bool within_reach(const engine::Vec3& at, const render::Vec3& eye) {
  const float dx = at.x - eye[0], dy = at.y - eye[1], dz = at.z - eye[2];
  // A person exactly at the reach is still drawn; a position that is not a number fails the
  // comparison and is left out.
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= kPeopleDrawReach;
}

// The span only views the caller's vector, which therefore has to outlive the draw call;
// draw_people and draw_riders keep it in a local for that reason. An empty list becomes no mask,
// so all nodes are drawn.
std::optional<std::span<const std::uint8_t>> hidden_nodes(const std::vector<std::uint8_t>& hidden) {
  if (hidden.empty()) return std::nullopt;
  return std::span<const std::uint8_t>(hidden);
}

// A fallen person drawn by its ragdoll's bodies: each bone's skin matrix (its body's world matrix
// times its inverse bind, up to the fewer of the bones and the bodies), taken relative to the
// skeleton root's skin matrix, which becomes the instance. Skinned vertices land as before
// (instance times palette), while rigid parts, placed by the instance and their node transforms
// as for the living, follow the root instead of standing at the world origin. None while the
// physics world holds no bodies for it.
struct RagdollDraw {
  render::Mat4 instance = render::identity_matrix();
  std::vector<render::Mat4> palette;
};

std::optional<RagdollDraw> ragdoll_draw(const SceneState& scene, const npc::PersonState& p) {
  if (!p.character || !scene.stream_world || !p.body.figure.skeleton) return std::nullopt;
  const engine::Skeleton& skeleton = *p.body.figure.skeleton;
  const auto bodies = engine::ragdoll_bone_matrices(scene.stream_world->physics, *p.character);
  if (!bodies) return std::nullopt;
  const auto& binds = skeleton.inverse_bind;
  const std::size_t n = std::min(binds.size(), bodies->size());
  std::vector<engine::Mat4> skin(n);
  for (std::size_t i = 0; i < n; ++i) skin[i] = (*bodies)[i] * binds[i];
  RagdollDraw out;
  out.palette = flat_all(skin);
  const std::uint32_t root = engine::skeleton_root(skeleton);
  // The root can lie past the palette when there are fewer bodies than bones. The palette then
  // stays in world space under an identity instance.
  if (root >= out.palette.size()) return out;
  // A root matrix without an inverse (a collapsed bind) keeps the world-space palette.
  const auto to_root = render::inverse(out.palette[root]);
  if (!to_root) return out;
  out.instance = out.palette[root];
  // With a root moved 10 along x and another bone moved 11, the root's entry becomes the identity
  // and the other a move of 1; the instance adds the 10 back. The instance was copied beforehand,
  // as this loop overwrites the root's entry too.
  for (auto& m : out.palette) m = render::mul(*to_root, m);
  return out;
}

render::RenderResult<void> draw_people(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                       const render::Vec3& eye) {
  auto& templates = scene.people.templates;
  for (auto& p : scene.people.people) {
    // Tested first, so that people out of reach cost no mask, ragdoll or pose work.
    if (!within_reach(p.position, eye)) continue;
    if (p.template_index >= templates.size()) {
      log_once(scene, 0, kq::format("draw: a person names template {} of {}; not drawn", p.template_index,
                                    templates.size()));
      continue;
    }
    const auto& kind = templates[p.template_index];
    if (!kind.render) continue;
    const auto hidden = hidden_from_drawn(p.model_parts);
    const auto hidden_span = hidden_nodes(hidden);
    // A person with ragdoll bodies is drawn from them instead of from the clips, and the
    // `continue` below also passes over the weapon.
    if (const auto fallen = ragdoll_draw(scene, p)) {
      const auto& palette = fallen->palette;
      if (auto drawn = engine::draw_model_parts_skinned(gpu, list, *kind.render, fallen->instance, palette,
                                                        palette.size(), palette, palette.size(), hidden_span);
          !drawn)
        return drawn;
      continue;
    }
    const engine::Mat4 world = npc::person_world_transform(p);
    const auto bones = bones_of(p.body.figure);
    const auto pose = bones.empty() ? std::vector<render::Mat4>() : flat_all(skin_palette(*p.body.figure.skeleton, bones));
    if (auto drawn = engine::draw_model_parts_skinned(gpu, list, *kind.render, traffic::draw_matrix(world), pose,
                                                      pose.size(), pose, pose.size(), hidden_span);
        !drawn)
      return drawn;
    draw_person_weapon(scene, list, p, kind, world, bones);
  }
  return {};
}

render::RenderResult<void> draw_riders(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                       const render::Vec3& eye) {
  const auto& templates = scene.people.templates;
  for (auto& r : scene.riders) {
    // A template index out of range is skipped without a log line here, unlike in draw_people.
    if (r.template_index >= templates.size() || !templates[r.template_index].render) continue;
    // Column 3 of the matrix is its translation, the rider's place in the world.
    if (!within_reach(engine::Vec3(r.world[3]), eye)) continue;
    const auto hidden_parts = hidden_from_drawn(r.model_parts);
    const auto hidden = hidden_nodes(hidden_parts);
    const auto pose = pose_of(r.figure);
    if (auto drawn = engine::draw_model_parts_skinned(gpu, list, *templates[r.template_index].render,
                                                      traffic::draw_matrix(r.world), pose, pose.size(), pose,
                                                      pose.size(), hidden);
        !drawn)
      return drawn;
  }
  return {};
}

// Combat's running visuals as the sphere draw reads them.
EffectShape effect_shape(const combat::TimedEffect& e) {
  EffectShape shape;
  switch (e.kind) {
    case combat::EffectKind::Tracer: shape.kind = SphereEffect::Tracer; break;
    case combat::EffectKind::MuzzleFlash: shape.kind = SphereEffect::Flash; break;
    case combat::EffectKind::Smoke: shape.kind = SphereEffect::Smoke; break;
    case combat::EffectKind::FireLight: shape.kind = SphereEffect::Fire; break;
    case combat::EffectKind::RisingSmoke: shape.kind = SphereEffect::DarkSmoke; break;
    case combat::EffectKind::Spray: shape.kind = SphereEffect::Spray; break;
    case combat::EffectKind::Foam: shape.kind = SphereEffect::Foam; break;
  }
  shape.origin = {e.point.x, e.point.y, e.point.z};
  // What `values` means depends on the kind: a tracer, a flash and a spray carry their end point
  // with the size fourth, the others the size first and zeros after it. The reader of the shape
  // must split the kinds the same way.
  if (shape.kind == SphereEffect::Tracer || shape.kind == SphereEffect::Flash ||
      shape.kind == SphereEffect::Spray) {
    shape.values = {e.end.x, e.end.y, e.end.z, e.size};
  } else {
    shape.values = {e.size, 0, 0, 0};
  }
  // `left` counts down to 0, so progress rises to 1: a length of 2 with 0.5 left gives 0.75. An
  // effect of no length counts as finished, which also avoids dividing by zero.
  shape.progress = e.length > 0 ? 1.0f - e.left / e.length : 1.0f;
  return shape;
}

void draw_effects(const SceneState& scene, render::DrawList& list) {
  for (const auto& e : scene.combat.effects) {
    const EffectShape shape = effect_shape(e);
    // The kinds that particles show appear as spheres only when there is no particle system and
    // fire and smoke are turned on. With a system draw_particles takes them over, and with the
    // setting off neither shows them.
    if ((scene.particles || !scene.fire_and_smoke) && particles_show(shape.kind)) continue;
    for (const auto& r : effect_spheres(scene.sphere, shape)) render::push_draw(list, r);
  }
}

// The hand-weapon slot of that name, none while its model has not arrived.
const traffic::WeaponModel* hand_weapon(const SceneState& scene, std::string_view name) {
  // Names and slots share one index. The result points into the scene's weapon models, so it must
  // not be kept once those change.
  for (std::size_t i = 0; i < traffic::kWeaponSlotNames.size(); ++i) {
    if (traffic::kWeaponSlotNames[i] == name && scene.weapon_models.slots[i]) return &*scene.weapon_models.slots[i];
  }
  return nullptr;
}

// Rockets and shells turn from +z onto their flight; grenades are drawn unturned.
void draw_projectiles(const SceneState& scene, render::DrawList& list) {
  for (const auto& p : scene.combat.projectiles) {
    // Stays null for a projectile that matches none of the cases below, and the loop then goes on
    // to the next.
    const traffic::WeaponModel* model = nullptr;
    engine::Vec3 at{0, 0, 0}, velocity{0, 0, 0};
    bool turned = true;
    if (const auto* r = std::get_if<combat::projectile::Rocket>(&p)) {
      model = hand_weapon(scene, "rocket");
      at = r->position;
      velocity = r->velocity;
    } else if (const auto* g = std::get_if<combat::projectile::Grenade>(&p)) {
      model = hand_weapon(scene, "grenade");
      at = g->position;
      turned = false;
    } else if (const auto* shell = std::get_if<combat::projectile::Shell>(&p)) {
      model = hand_weapon(scene, "40mm");
      // The grenade's model stands in for a shell until the shell's own has arrived.
      if (!model) model = hand_weapon(scene, "grenade");
      at = shell->position;
      velocity = shell->velocity;
    }
    if (!model || !model->model) continue;
    engine::Mat4 world = glm::translate(engine::Mat4(1), at);
    const float speed = glm::length(velocity);
    // turn_from_z wants a unit direction, hence the division; the speed test keeps a projectile at
    // rest from dividing by zero and leaves it unturned.
    if (turned && speed > 0) world = world * glm::mat4_cast(turn_from_z(velocity / speed));
    engine::draw_model_parts(list, *model->model, traffic::draw_matrix(world));
  }
}

render::RenderResult<void> draw_model_figures(SceneState& scene, render::Gpu& gpu, render::DrawList& list) {
  for (auto& e : scene.model_figures) {
    if (!e.model) continue;
    // An entry without a figure is drawn by its transform alone and cannot fail; one with a figure
    // is skinned and can.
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

// The same sphere mesh serves all these draws: only the world matrix, the material and the sorting
// differ. Ropes pass false for `translucent` and so are not sorted back to front.
render::DrawRecord sphere_draw(const UnitSphere& sphere, render::MaterialId material, const render::Mat4& world,
                               const render::Vec3& centre, bool translucent) {
  render::DrawRecord r;
  r.indexed = 1;
  r.count = sphere.index_count;
  r.vertex_buffer = sphere.vertex_buffer;
  r.index_buffer = sphere.index_buffer;
  r.world = world;
  r.material = material;
  // The centre is given apart from the matrix so that sorting needs no look inside it.
  r.sort_position = centre;
  r.back_to_front = translucent;
  r.pass = engine::kModelPass;
  return r;
}

std::optional<render::DrawRecord> sphere_between(const UnitSphere& sphere, render::MaterialId material,
                                                 const render::Vec3& a, const render::Vec3& b, float across) {
  const engine::Vec3 from{a[0], a[1], a[2]}, to{b[0], b[1], b[2]};
  const float length = glm::length(to - from);
  // Written as a negation so that a length that is not a number also gives no record.
  if (!(length >= kShortestRope)) return std::nullopt;
  const engine::Vec3 mid = (from + to) * 0.5f;
  // The unit sphere reaches 1 to each side of its centre, so z is scaled by half the length: ends
  // 4 apart give a scale of 2, from -2 to 2 about the midpoint. `across` is applied whole to x and
  // y and is thus a radius. Scale must come first and the move last, or the stretch would not
  // follow the direction.
  const engine::Mat4 world = glm::translate(engine::Mat4(1), mid) * glm::mat4_cast(turn_from_z((to - from) / length)) *
                             glm::scale(engine::Mat4(1), engine::Vec3(across, across, length / 2));
  return sphere_draw(sphere, material, traffic::draw_matrix(world), {mid.x, mid.y, mid.z}, false);
}

render::RenderResult<void> draw_scene_objects(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                              const render::FrameDescription& camera) {
  const render::Vec3 eye = render::eye_position(camera);
  // Without a streamed world a flat ground of two triangles is drawn instead, and props and
  // vehicles are left out because their helpers need that world.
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
    // Projection times view, in this order, gives planes in world space; the world's draws and the
    // props are both tested against them.
    const auto frustum = engine::frustum_side_planes(render::mul(camera.projection, camera.view));
    if (auto world = engine::submit_world_draws(*scene.stream_world, gpu, list, eye, frustum); !world) return world;
    props::draw_props(scene.props, list, *scene.stream_world, eye, frustum,
                      scene.stream_world->settings.object_distance);
    draw_vehicles(scene, list);
  }
  draw_chunks(scene, list);
  draw_flights(scene, list);
  // A failure returns from here on with the records pushed so far still in the list; nothing takes
  // them out again.
  if (auto hero = draw_hero(scene, gpu, list); !hero) return hero;
  if (auto partner = draw_partner(scene, gpu, list); !partner) return partner;
  if (auto people = draw_people(scene, gpu, list, eye); !people) return people;
  if (auto riders = draw_riders(scene, gpu, list, eye); !riders) return riders;
  draw_projectiles(scene, list);
  draw_effects(scene, list);
  // The same two conditions as in draw_effects, seen from the other side: what was left out there
  // as a sphere is drawn here as particles.
  if (scene.particles && scene.fire_and_smoke) {
    if (auto particles = draw_particles(*scene.particles, gpu, list, camera); !particles) return particles;
  }
  return draw_model_figures(scene, gpu, list);
}

}  // namespace kq::alpha::scene
