#pragma once
// The hijack scripts' requests after each of their steps: the clips on her, on the crewman and
// on the vehicle, the state timers that tell the scripts when a clip is done, visibility, the
// pad's rumble, the explosion, and the end of the hijack; with the measures of how far her
// clips must be lifted while she stands on the vehicle's hatch.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-game/host/script_request.hpp"

namespace kq::alpha::hijack {

namespace host = ::kq::game;

inline constexpr float kDefaultStateLength = 2.0f;  // seconds
inline constexpr std::uint32_t kRightHand = 0xd34f7713;
inline constexpr std::uint32_t kLeftHand = 0xeb6f1b2d;

// Carries out the whole queue in order (requests after the end still run) and answers
// whether the hijack goes on. `clip_names` gives a clip's name where it is known (a crewman's
// clip loops when its name holds "loop").
bool run_hijack_requests(HijackState& state, const HijackAnimData& data, host::ScriptHost& scripts,
                         std::vector<host::ScriptRequest> queue, scene::SceneState& scene,
                         HijackGame& game, const scene::ClipNameLookup& clip_names = {});

// The bone of the vehicle's hijack clip that turns most between its first and last frames
// (more than 0.2 rad; the later of equal turns), leaving out the pistol and the grenade.
std::optional<std::uint32_t> moving_bone(const engine::DecodedClip& clip);

// The hatch's pivot in the vehicle's model from the hijack clip of that name (its six section
// clips when it names a section); logs "hijack: the hatch's roof {:.2?} m up".
void measure_hatch(HijackState& state, scene::SceneState& scene, std::string_view clip_name);

}  // namespace kq::alpha::hijack
