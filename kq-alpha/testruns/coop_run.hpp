#pragma once
// The offscreen co-op check: the picture run with --host or --join plays its island against
// the other copy for a number of seconds of real time, one world step, co-op step and frame a
// step; her walk starts once the other player has joined (with --gait); pictures halfway and at
// the end face the other hero, and a summary line closes it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kq-alpha/app/frame_draw.hpp"
#include "kq-alpha/coop/coop_step.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::testruns {

// One step of real time, and how late a step may fall before the lost ones are given up.
inline constexpr std::chrono::nanoseconds kCoopStepTime{16'666'666};
inline constexpr std::chrono::nanoseconds kCoopMostBehind{250'000'000};

// The run's real time: a steady clock and a sleep until an instant on it.
struct CoopRealTime {
  std::function<std::chrono::nanoseconds()> now;
  std::function<void(std::chrono::nanoseconds)> sleep_until;
};
CoopRealTime steady_real_time();

// Advances the next step's instant by one whole step and waits for it when it lies ahead;
// when now is more than 0.25 s past it, the lost steps are given up and it becomes now.
std::chrono::nanoseconds pace_coop_step(std::chrono::nanoseconds next, const CoopRealTime& time);

// The middle picture beside the out path: its last extension replaced by "mid.ppm".
std::filesystem::path coop_mid_picture(const std::filesystem::path& out);

// The closing line from the state, `total` seconds after the state was made.
std::string coop_summary_line(const coop::CoopState& state, double total);

// Turns her camera toward the other hero when it is shown and she is present, draws one frame
// and writes it at `path`.
std::expected<void, Error> take_coop_picture(FrameRenderer& renderer, game::Game& game, float fov,
                                             float aspect, const std::filesystem::path& path);

// `gait` only when she is on foot; `start` makes the session (the real one in the program).
using CoopStart = std::function<coop::CoopState(const CoopOptions&, Hero)>;
std::expected<void, Error> run_coop_offscreen(FrameRenderer& renderer, game::Game& game,
                                              const CoopOptions& options, float seconds,
                                              std::optional<Gait> gait, float fov, float aspect,
                                              const std::filesystem::path& out,
                                              const CoopRealTime& time = steady_real_time(),
                                              const CoopStart& start = {});

}  // namespace kq::alpha::testruns
