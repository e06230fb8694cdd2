/*
 * Runs a co-op session against real time without a window and reports how it went. Each pass of
 * the loop ticks the world, steps the session over a view of the game, draws a frame and then
 * waits for the next step's instant. The pictures turn the camera toward the partner the session
 * keeps in the scene, and the summary is worked out from the counters in the co-op state. Clock
 * and session start can both be passed in, so the run can be driven by other ones. The session is
 * closed last, after the final picture and the summary.
 */
#include "kq-alpha/testruns/coop_run.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/coop/game_coop.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

// The speeds of the first second together are left out: the track fills and settles then.
constexpr std::size_t kSettlingSpeeds = 60;
constexpr std::chrono::milliseconds kGoodbyeWait{600};
constexpr float kPictureTurn = 0.35f;

std::expected<void, Error> fail(Error e) { return std::unexpected(std::move(e)); }

float seconds_of(std::chrono::nanoseconds d) {
  return static_cast<float>(std::chrono::duration<double>(d).count());
}

}  // namespace

// Instants are plain nanoseconds since the steady clock's epoch, and sleep_until turns them back
// into that clock's time points. Both functions must therefore share one clock.
CoopRealTime steady_real_time() {
  CoopRealTime t;
  t.now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  };
  t.sleep_until = [](std::chrono::nanoseconds at) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(at)));
  };
  return t;
}

// With next at 0 the new instant is 16.7 ms. If now is 100 ms there is no sleep and 16.7 ms is
// kept, so the following steps run without waiting until they catch up; if now is 300 ms, more
// than 250 ms late, next becomes 300 ms.
std::chrono::nanoseconds pace_coop_step(std::chrono::nanoseconds next, const CoopRealTime& time) {
  next += kCoopStepTime;
  const std::chrono::nanoseconds now = time.now();
  if (next > now) {
    time.sleep_until(next);
  } else if (now - next > kCoopMostBehind) {
    next = now;
  }
  return next;
}

std::filesystem::path coop_mid_picture(const std::filesystem::path& out) {
  return picture_in_place_of_extension(out, "mid");
}

std::string coop_summary_line(const coop::CoopState& s, double total) {
  const std::string connected =
      s.joined_after ? kq::format("{:.2} s", *s.joined_after) : std::string("never");
  // Both times count from the making of the state: joined after 2 s of 20 gives 18 s together, and
  // 1080 messages received give 60.0/s. Without a join the whole run counts.
  const double together = s.joined_after ? total - *s.joined_after : total;
  // The floor keeps a run that ends at the moment of joining from dividing by zero.
  const double rate = s.received / std::max(together, 0.001);
  std::string rtt = "-";
  if (!s.rtts_ms.empty())
    rtt = kq::format("{:.1} ms mean", std::accumulate(s.rtts_ms.begin(), s.rtts_ms.end(), 0.0) /
                                          static_cast<double>(s.rtts_ms.size()));
  float low = 0, high = 0;
  double mean = 0;
  std::size_t used = 0;
  // Strictly more than 60 leaves at least one speed, so lo and hi point at real elements and the
  // mean has a divisor. With 75 speeds 15 are used; with 60 or fewer the line shows zeros over 0
  // frames.
  if (s.speeds.size() > kSettlingSpeeds) {
    const auto first = s.speeds.begin() + static_cast<std::ptrdiff_t>(kSettlingSpeeds);
    const auto [lo, hi] = std::minmax_element(first, s.speeds.end());
    low = *lo;
    high = *hi;
    used = s.speeds.size() - kSettlingSpeeds;
    double sum = 0;
    for (auto it = first; it != s.speeds.end(); ++it) sum += *it;
    mean = sum / static_cast<double>(used);
  }
  return kq::format(
      "coop summary: connected after {}, {:.1} s together, sent {}, received {} ({:.1}/s, {} "
      "stale), rtt {} ({}), the other hero's speed {:.2}..{:.2} m/s (mean {:.2}) over {} frames",
      connected, together, s.sent, s.received, rate, s.track.stale, rtt,
      coop::coop_path_name(s.path), low, high, mean, used);
}

std::expected<void, Error> take_coop_picture(FrameRenderer& renderer, game::Game& game, float fov,
                                             float aspect, const std::filesystem::path& path) {
  if (game.scene.partner && game.scene.partner->shown && game.scene.hero) {
    const engine::Vec3 at = game.scene.partner->position;
    const engine::Vec3 d = at - game.scene.hero->body.position;
    // The yaw that looks straight at the other hero, with 0 along +z, plus 0.35 rad, about 20
    // degrees, which sets the other hero off the picture's middle.
    const float yaw = std::atan2(d.x, d.z) + kPictureTurn;
    if (game.camera_follows_hero)
      game.scene.hero->yaw = yaw;
    else
      game.free_camera.yaw = yaw;
    log_line(kq::format("coop picture {}: the other hero {:.1} m off, at {:.1},{:.1},{:.1}",
                        path.string(), std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), at.x, at.y,
                        at.z));
  }
  if (auto e = stream_draw_present(renderer, game, fov, aspect)) return fail(std::move(*e));
  if (auto e = write_picture(renderer, path)) return fail(std::move(*e));
  return {};
}

// Any failure to draw or write ends the run at once with that error. A co-op partner who never
// joins is not an error: the run lasts its full time and the summary says "never".
std::expected<void, Error> run_coop_offscreen(FrameRenderer& renderer, game::Game& game,
                                              const CoopOptions& options, float seconds,
                                              std::optional<Gait> gait, float fov, float aspect,
                                              const std::filesystem::path& out,
                                              const CoopRealTime& time, const CoopStart& start) {
  // The state closes its session when it is dropped, on every way out.
  coop::CoopState state = start ? start(options, game.scene.hero_choice)
                                : coop::start_coop(options, game.scene.hero_choice);
  const std::chrono::nanoseconds began = time.now();
  std::chrono::nanoseconds next = began;
  const auto elapsed = [&] { return seconds_of(time.now() - began); };
  const bool moves = gait && *gait != Gait::Idle;

  // With no time asked for, no step is run, but the final picture and the summary still follow.
  if (seconds > elapsed()) {
    const float half = 0.5f * seconds;
    bool mid_taken = false;
    do {
      // Made afresh each step, so she stands still until the peer is there and walks in every step
      // while it is.
      player::HeroControls controls = game::neutral_controls();
      if (moves && state.peer) {
        controls.move_x = 0;
        controls.move_y = 1;
        controls.sprint = *gait == Gait::Sprint;
        controls.walk = *gait == Gait::Walk;
      }
      // The tick comes first, so the co-op step works on the world as this step left it.
      tick(game, controls);
      coop::GameCoop view(game, renderer.gpu());
      coop::step_coop(state, view, kScenarioStep);
      if (auto e = stream_draw_present(renderer, game, fov, aspect)) return fail(std::move(*e));
      // Taken once, in the first step past the halfway time that has a peer. A late join delays
      // it, and without a peer there is no middle picture.
      if (!mid_taken && state.peer && elapsed() > half) {
        mid_taken = true;
        if (auto taken = take_coop_picture(renderer, game, fov, aspect, coop_mid_picture(out));
            !taken)
          return taken;
      }
      // Paced after the drawing and any picture, so their cost comes out of the wait instead of
      // adding to the step.
      next = pace_coop_step(next, time);
    } while (seconds > elapsed());
  }

  if (auto taken = take_coop_picture(renderer, game, fov, aspect, out); !taken) return taken;
  log_line(coop_summary_line(state, coop::coop_seconds(state)));
  log_line(kq::format("coop: the other hero was drawn in {} frames",
                      game.scene.partner ? game.scene.partner->frames_drawn : 0u));
  net::close_coop(state.session);
  // The session says goodbye to the other game before the state goes.
  time.sleep_until(time.now() + kGoodbyeWait);
  return {};
}

}  // namespace kq::alpha::testruns
