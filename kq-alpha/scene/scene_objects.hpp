#pragma once
// What the scene's loader threads send, taken into the scene on the game thread: the model a
// message carries is made drawable (its textures uploaded once, the ones it still lacks loaded,
// its render model built), then the object is placed by kind: a vehicle in play, a people kind,
// a hand-weapon or weapon model, a supply model or a chunk model; or the catalogue lists are
// stored, or a person model that failed is left out.
#include <expected>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/traffic/weapon_holding.hpp"
#include "kq-core/error.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// A message that arrives while no archive is open is dropped. A renderer or texture failure
// is the call's error (for an on-demand person after its "left out" line); clips that do not
// fit are no error. `poser` poses a weapon model on the hero's skeleton; without one, weapon
// models are kept unposed.
std::expected<void, Error> handle_scene_load(SceneState& scene, render::Gpu& gpu, SceneLoad message,
                                             const traffic::WeaponPoser& poser = {});

// A person's clips moved onto its own skeleton through the people's shared rig; none without
// a rig or when a gait clip does not bind there.
std::optional<Figure> bind_person_clips(const std::optional<Figure>& people_rig,
                                        const engine::Skeleton& skeleton);

// The story characters the people asked for since the last call, queued as person loads (the
// streaming update calls it before it starts them; each is asked for once: the people keep the
// requested set).
void queue_story_requests(SceneState& scene);

// An on-demand person model that cannot be used: left out of the scene and known missing to
// the people, who from then on bring such people in by the soldier rules.
void leave_person_out(SceneState& scene, std::uint32_t key, std::string name);

}  // namespace kq::alpha::scene
