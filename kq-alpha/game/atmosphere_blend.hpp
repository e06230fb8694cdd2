#pragma once
// The frame description's finishing before each draw: the camera shake, the tone-mapping
// choice, the developer overrides of the finishing pass, the designator's monochrome look,
// the brightness setting and the shadows switch; and the designator's overhead view.
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/post_overrides.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::alpha::game {

// The environment's finishing switches, read once per process; tests give their own.
struct FinishingSwitches {
  std::optional<std::string> tonemap;  // KQ_TONEMAP as set
  std::vector<PostOverride> post;      // KQ_POST
  bool atmosphere_trace = false;       // KQ_ATMO_TRACE exactly "on"
};
const FinishingSwitches& finishing_switches();

// What the finishing reads of the game besides the switches.
struct FinishingState {
  bool designator_look = false;  // a designator view is up
  double brightness = 50;        // the options' 0..100, 50 neutral
  bool shadows = true;
};

// The finishing pass's own look, used unless the game's tone map is in force.
inline constexpr render::FittedExposure kFittedExposure{0.5f, 4.0f, 0.25f, 0.5f, 1.5f};

// Steps after the atmosphere: the tone map (kept only while `KQ_TONEMAP` is set, is not "fit"
// and the atmosphere names one), the overrides in order, the designator look and the
// brightness, whose grade factor is 2^((b - 50) / 50) with b clamped to 0..100.
void finish_frame(render::FrameDescription& frame, const FinishingSwitches& switches, const FinishingState& state);

// One override applied; an unknown key or a wrong count of values changes nothing.
void apply_post_override(render::FrameDescription& frame, const PostOverride& entry);

// Turns the view by the shake of amplitude A with T seconds left; nothing unless both are
// above 0.
void shake_view(render::Mat4& view, float amplitude, float remaining);

// The frame description before a draw: the camera (the free camera, her follow camera, or the
// designator's overhead view over its point), the shake, the atmosphere in force with its
// trace, and the finishing. `fov` in degrees, `aspect` width / height.
render::FrameDescription blend_atmosphere(const Game& game, float fov, float aspect,
                                          const FinishingSwitches& switches = finishing_switches());

// The view 170 m above (x, height, z) looking straight down, north up.
render::FrameDescription overhead_designator_view(float x, float z, float height, float aspect);

}  // namespace kq::alpha::game
