#pragma once
// The frame's draw of the running world: the streamed island (or the ground grid without
// one) and its props, the vehicles in play with their debris, falling chunks, air deliveries
// with their ropes, the hero, the people, the particles and the model scene's figures. Only
// draw records are pushed; the list is sorted and submitted afterwards.
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::alpha::scene {

// People farther than this from the eye are neither posed nor drawn.
inline constexpr float kPeopleDrawReach = 200.0f;
inline constexpr float kRopeThickness = 0.03f;  // the sphere's scale across a rope
inline constexpr float kShortestRope = 0.01f;

// A model draw's renderer error ends the call; what was pushed stays in the list. A person
// whose template index or a carried vehicle whose index lies outside its list is not drawn,
// and said once.
render::RenderResult<void> draw_scene_objects(SceneState& scene, render::Gpu& gpu, render::DrawList& list,
                                              const render::FrameDescription& camera);

// Her body's world matrix as she is drawn: the hijack seat's while she is held in one, else
// her figure turned to her facing at her position (her figure must be present).
engine::Mat4 hero_body_matrix(const player::HeroCharacter& hero);
// The model of one of her weapons, by its model key or else its kind.
const traffic::WeaponModel* weapon_of(const SceneState& scene, const combat::HeroWeapon& w);

// One draw of the unit sphere placed by `world`, sorted at `centre`.
render::DrawRecord sphere_draw(const UnitSphere& sphere, render::MaterialId material, const render::Mat4& world,
                               const render::Vec3& centre, bool translucent);

// A sphere draw laid from `a` to `b`, `across` wide, with the material given; none when the
// two points are nearer than 0.01 m.
std::optional<render::DrawRecord> sphere_between(const UnitSphere& sphere, render::MaterialId material,
                                                 const render::Vec3& a, const render::Vec3& b, float across);

}  // namespace kq::alpha::scene
