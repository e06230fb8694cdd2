#pragma once
// The hijack module's per-tick step: while the hijack scripts run, the riders in vehicles and
// on props; during a hijack the crewman, posed and drawn as a rider of the hijacked vehicle;
// otherwise the character posed in her own seat with its idle clip.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::hijack {

// Once a tick right after `pin_hero_in_hijack`, with the tick's step; `point_of_view` is her
// position while the view follows her, else the free camera's. Does nothing until the hijack
// scripts' slot is Running.
void step_hijack(HijackState& state, scene::SceneState& scene, HijackGame& game, Vec3 point_of_view,
                 float step);

// Step 1: each vehicle in play (by index and model key, once) gets the parts its model's entry
// hides; a vehicle without an entry, or whose model does not load, is not looked at again.
void hide_vehicle_parts(HijackState& state, const HiddenPartMap& parts, scene::SceneState& scene);

// Makes or re-makes the crewman with the clip started on him (looping or once); while his
// template is not loaded the clip waits, and a newer one replaces it.
void play_crewman_clip(std::uint32_t clip, bool looped, scene::SceneState& scene,
                       HijackState& state);

// The pelvis (the root's highest direct child) over eight samples of the clip, the upper
// median by height.
std::optional<Vec3> loop_pelvis(const engine::Skeleton& skeleton, const engine::AnimClip& clip);

// The person template of a name (by its world entry when the world is up); a name without a
// world entry and without a template falls back to the plain soldier's.
std::optional<std::uint32_t> find_soldier_template(std::string_view name, scene::SceneState& scene);

// Her clip of that name hash, loaded and bound to her skeleton on first use; none without her
// figure or when it does not load or bind.
std::optional<std::uint32_t> hero_clip_index(scene::SceneState& scene, HijackState& state,
                                             std::uint32_t clip);

// Her seat pose as the scripts' last word on the model leaves it: an override's flag decides,
// else the pose's own `drawn`.
std::optional<SeatPose> seat_override(
    const std::optional<SeatPose>& pose,
    const std::map<std::pair<std::uint32_t, std::string>, bool>& overrides,
    const std::pair<std::uint32_t, std::string>& key);

}  // namespace kq::alpha::hijack
