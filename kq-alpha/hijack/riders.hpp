#pragma once
// The people drawn seated in the vehicles in play and on props near the point of view: each a
// person template's figure with its one looping seat clip, drawn at a world matrix that
// follows its vehicle or prop. The riders list is rebuilt every tick the hijack scripts run,
// reusing the riders whose seat is still wanted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::hijack {

inline constexpr float kRiderRange = 200.0f;  // metres from the point of view, inclusive

// A name of exactly eight hexadecimal digits (or "+" and seven) is its own hash; any other
// name is hashed.
std::uint32_t seat_hash(std::string_view name);

// A seat pose for the log lines: its clip, its point and whether it is drawn; "none".
std::string seat_pose_text(const std::optional<SeatPose>& pose);

// The clip of that name hash from the archive; none without a store or when it does not read.
std::shared_ptr<const engine::DecodedClip> load_clip(engine::AssetStore* store, std::uint32_t name);
// The same through the run's cache: a clip's first answer, a failure too, is kept.
std::shared_ptr<const engine::DecodedClip> cached_clip(HijackState& state,
                                                       engine::AssetStore* store,
                                                       std::uint32_t name);

// The root bone's horizontal shift from its clip's recorded start, the clip sampled at the
// player's time when it is the current clip (else at 0); zero for a bad index or no root.
Vec3 clip_root_shift(const scene::Figure& figure, std::uint32_t clip);

// The person template an occupant name gives (by its world entry when the world is up).
std::optional<std::uint32_t> occupant_template(scene::SceneState& scene, std::string_view name);

// The figure a rider or the crewman starts from: the template's record with only the bound
// clip, a fresh player (weight 1, fade 0.25 s) and no events.
scene::Figure seated_figure(const npc::PersonTemplate& kind, engine::AnimClip clip);

// Steps 2 and 3 of the hijack driver: the vehicle riders (counted in the tally, which is
// logged when the number drawn changes) and the prop riders (whose poses go to the scripts).
void step_vehicle_riders(HijackState& state, const HijackAnimData& data, scene::SceneState& scene,
                         Vec3 point_of_view, float step);
void step_prop_riders(HijackState& state, const HijackAnimData& data, const PropSeatTables& tables,
                      scene::SceneState& scene, HijackGame& game, Vec3 point_of_view, float step);

}  // namespace kq::alpha::hijack
