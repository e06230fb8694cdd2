#pragma once
// The game's side of the scripted hijack: the hijack scripts' host started when their library
// arrives from the loader thread, the entrance in her reach, the start of a hijack when she
// presses `use` (or the grapple asks), her input handed to the scripts as controller codes,
// and the scripts stepped ten times a second with their requests carried out.
#include <array>
#include <cstdint>
#include <optional>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::hijack {

// The scripts' controller codes.
inline constexpr std::uint32_t kRPadUp = 5, kRPadDown = 6, kRPadLeft = 7, kRPadRight = 8;
inline constexpr std::uint32_t kLStickLeft = 9, kLStickRight = 10, kLStickUp = 11, kLStickDown = 12;
inline constexpr double kFlick = 40;         // mouse counts in a tick
inline constexpr float kScriptStep = 0.1f;   // seconds of game time a script step
inline constexpr float kReachMargin = 2.0f;  // metres beyond an entrance's radius

struct ActionCode {
  input::Action action;
  std::uint32_t code;
};
inline constexpr std::array<ActionCode, 8> kActionCodes{{
    {input::Action::PadY, kRPadUp},
    {input::Action::PadA, kRPadDown},
    {input::Action::PadX, kRPadLeft},
    {input::Action::PadB, kRPadRight},
    {input::Action::MoveLeft, kLStickLeft},
    {input::Action::MoveRight, kLStickRight},
    {input::Action::MoveForward, kLStickUp},
    {input::Action::MoveBack, kLStickDown},
}};

// The record with its slot waiting on the loader thread's channel.
HijackState new_hijack_state(Receiver<HijackDataMessage> rx);

// What the hijack scripts need of the rest of the game each tick.
struct HijackTick {
  input::InputState& input;
  float health = 100;                // hers, handed to the scripts with the hero
  scene::ClipNameLookup clip_names;  // a clip's name where it is known
};

// Once a tick, early ("hijacks"), with the tick's step.
void load_hijack_scripts(HijackState& state, scene::SceneState& scene, HijackGame& game,
                         HijackTick& tick, float step);

// The running slot's tables, from the vehicle tables the loader sends with the scripts: each
// template's state parameters (node name, part state) are the parts its model hides, and the
// animation sets and seat links of every template, props' among them, seat the prop riders.
HiddenPartMap hidden_part_map(const HijackAnimData& data);
PropSeatTables prop_seat_tables(const HijackAnimData& data);
// The slot as it starts running with the scripts' host and the loader's tables.
ScriptsRunning running_scripts(std::unique_ptr<::kq::game::ScriptHost> host, HijackAnimData data);

// Whether the hijack scripts run, and whether a hijack runs.
bool hijack_scripts_running(const HijackState& state);

// The controller code a mouse motion counts as: more than 40 counts, along its larger axis
// (x on equal ones).
std::optional<std::uint32_t> flick_code(double x, double y);

// The entrance in her reach, nearest first in x and z (the first of equals).
std::optional<EntranceInReach> entrance_in_reach(HijackState& state, const scene::SceneState& scene,
                                                 Vec3 her);

}  // namespace kq::alpha::hijack
