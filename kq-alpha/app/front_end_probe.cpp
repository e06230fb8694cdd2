/*
 * Drives the front end through a scripted run of key presses, clicks and pictures on a clock of
 * fixed steps. `probe_script` pairs the key list with its click positions, and `probe_step` turns
 * one step of time into the input and picture due in it, keeping no state of its own.
 * `run_probe_loop` owns the clock, the held button and the picture count, and passes each step's
 * input to the caller's `ProbeCalls`. Script time starts when the menus come up, so the loop first
 * waits for them, tapping Enter if a press-start screen stands in the way.
 */
#include "kq-alpha/app/front_end_probe.hpp"

#include <cmath>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

constexpr double kPressAfter = 3.0;    // the first key, after the menus came up
constexpr double kKeyEvery = 2.0;      // one key every two seconds
constexpr double kHeld = 0.2;          // how long a key or the button stays down
constexpr double kFirstPicture = 1.5;  // then one 0.5 s after each key

// The interval is open at its start and closed at its end, so an instant on the border of two
// steps belongs to the one that ends there and does not fire twice.
bool within(double at, double t, double t_next) { return at > t && at <= t_next; }

}  // namespace

std::vector<ProbeEntry> probe_script(std::span<const std::uint32_t> keys,
                                     std::span<const ClickAt> clicks) {
  std::vector<ProbeEntry> out;
  out.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ProbeEntry e{keys[i], std::nullopt};
    if (keys[i] == kClickMarker) {
      e.click = std::array<float, 2>{0, 0};
      // A click's index is its place in the whole key list, not among the clicks. If two clicks
      // share an index the later one wins, and a marker without a click stays at (0, 0).
      for (const ClickAt& c : clicks)
        if (c.index == i) e.click = std::array<float, 2>{c.x, c.y};
    }
    out.push_back(e);
  }
  return out;
}

ProbeStep probe_step(std::span<const ProbeEntry> script, double t) {
  ProbeStep step;
  const double t_next = t + kProbeStep;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const ProbeEntry& e = script[i];
    // Entry 0 is pressed at 3.0 s and released at 3.2 s, entry 1 at 5.0 and 5.2 s.
    const double press = kPressAfter + kKeyEvery * static_cast<double>(i);
    const double release = press + kHeld;
    if (e.click) {
      // The pointer is in place two steps before the press and stays one step past the release, so
      // the button never goes down or up without a position.
      if (t_next >= press - 2 * kProbeStep && t <= release + kProbeStep) step.pointer = e.click;
      if (within(press, t, t_next)) {
        step.button = true;
        step.pressed_entries.push_back(i);
      }
      if (within(release, t, t_next)) step.button = false;
      continue;
    }
    // Code 0 is a pause: it sends nothing and is not reported as pressed, yet still takes up its
    // two seconds.
    if (e.code == 0) continue;
    if (within(press, t, t_next)) {
      step.keys.push_back({e.code, true});
      step.pressed_entries.push_back(i);
    }
    if (within(release, t, t_next)) step.keys.push_back({e.code, false});
  }
  // One picture more than there are entries: the first shows the menus before any key. With one
  // entry they fall at 1.5 s and 3.5 s, and the script is done after 6.0 s.
  for (std::size_t q = 0; q <= script.size(); ++q)
    if (within(kFirstPicture + kKeyEvery * static_cast<double>(q), t, t_next)) step.picture = true;
  step.done = t > kKeyEvery * static_cast<double>(script.size()) + 4.0;
  return step;
}

// Holds for the first step's length of each clock second, so Enter is tapped about once a second
// instead of in every frame.
bool press_start_enter_due(double clock) { return clock - std::floor(clock) < kProbeStep; }

bool menus_overdue(double clock, bool press_start) { return clock > (press_start ? 180.0 : 60.0); }

// For `out/run.png` the stem is `run`, and its first front picture is `out/run-front-0.ppm`.
std::string picture_stem(const std::filesystem::path& screenshot) {
  const std::string stem = screenshot.stem().string();
  return stem.empty() ? std::string("shot") : stem;
}

std::filesystem::path front_picture_path(const std::filesystem::path& screenshot, std::uint32_t n) {
  return screenshot.parent_path() / kq::format("{}-front-{}.ppm", picture_stem(screenshot), n);
}

std::filesystem::path backdrop_picture_path(const std::filesystem::path& screenshot,
                                            std::uint32_t n) {
  return screenshot.parent_path() / kq::format("{}-backdrop-{}.ppm", picture_stem(screenshot), n);
}

std::filesystem::path play_picture_path(const std::filesystem::path& screenshot) {
  return screenshot.parent_path() / kq::format("{}-play.ppm", picture_stem(screenshot));
}

Result<ProbeEnd> run_probe_loop(std::span<const ProbeEntry> script, bool press_start,
                                const std::filesystem::path& screenshot, ProbeCalls& calls) {
  double clock = 0;
  std::optional<double> menus_up_at;
  ProbeReport report;
  std::uint32_t pictures = 0;
  std::optional<std::filesystem::path> play_from;
  bool overdue = false;
  bool pointer_down = false;
  for (;;) {
    // 1. The clock.
    const double before = clock;
    clock += kProbeStep;
    ProbeInput input;
    // 2. Press start, until the front end says its press-start screen was left.
    if (press_start && report.front_end_shown) {
      // `report` still holds the previous frame's answer here, as this pass's frame comes further
      // down.
      if (report.press_start_left) {
        kq::log_line(kq::format("front end: started from press-start at {:.1} s", clock));
        press_start = false;
        menus_up_at = clock;
      } else if (press_start_enter_due(clock)) {
        input.keys = {{kFlashEnter, true}, {kFlashEnter, false}};
      }
    }
    // 3. The schedule once the menus are up.
    bool picture_due = false;
    if (menus_up_at) {
      const ProbeStep step = probe_step(script, before - *menus_up_at);
      if (step.done) break;
      for (const ProbeStep::Key& k : step.keys) input.keys.push_back(k);
      for (std::size_t i : step.pressed_entries) {
        if (script[i].click)
          kq::log_line(kq::format("front end: click at {} at {:.1} s", *script[i].click, clock));
        else
          kq::log_line(kq::format("front end: key {} at {:.1} s", script[i].code, clock));
      }
      input.pointer = step.pointer;
      // A step names the button only when it changes, so `pointer_down` carries the held state
      // through the frames between.
      if (step.button) pointer_down = *step.button;
      picture_due = step.picture;
    } else if (menus_overdue(clock, press_start)) {
      // 4. Menus that never came up.
      kq::log_line(std::string(kMenusNeverUp));
      overdue = true;
      break;
    }
    // 5. The front end closed by itself.
    if (report.closed) break;
    // 7. The frame, and 8. the menus coming up.
    input.pointer_down = pointer_down;
    // Pictures and results wait until this call returns, so a picture due in this step is taken
    // after its input went in.
    report = calls.frame(input);
    if (!menus_up_at && !press_start && report.menus_shown) {
      menus_up_at = clock;
      kq::log_line(kq::format("front end: the menus are up after {:.1} s", clock));
    }
    // 9. The menus' results; 10. the pictures due.
    if (auto chosen = calls.results()) play_from = std::move(chosen);
    if (picture_due) {
      const std::filesystem::path path = front_picture_path(screenshot, pictures);
      // A failed picture ends the run at once with its own error, and the number is not used up.
      if (auto failed = calls.picture(path)) return std::unexpected(std::move(*failed));
      kq::log_line(kq::format("front end: pictured {}", path.string()));
      ++pictures;
    }
    // 11. A save to play from ends the loop.
    if (play_from) break;
  }
  kq::log_line(kq::format("front end: done after {:.1} s", clock));
  if (overdue)
    return std::unexpected(
        Error::msg(std::string(kMenusNeverUp.substr(std::string_view("front end: ").size()))));
  return ProbeEnd{clock, std::move(play_from)};
}

std::string_view hero_full_name(Hero hero) {
  switch (hero) {
    case Hero::Torben:
      return "Torben Halvard";
    case Hero::Rosalyn:
      return "Rosalyn Tavi";
    case Hero::Dario:
      return "Dario Fenwick";
  }
  return "Rosalyn Tavi";
}

std::string video_kept_line(const mission::Video& v) {
  const std::string rate =
      v.fullscreen ? kq::format("{} Hz", *v.fullscreen) : std::string("Windowed");
  // A choice of 1920 x 1080 at 60 reads "1920 x 1080, 60 Hz (a window would now be fullscreen at
  // that mode)".
  return kq::format("front end: video kept: {} x {}, {} (a window would now be {})", v.width,
                    v.height, rate, v.fullscreen ? "fullscreen at that mode" : "resized to it");
}

}  // namespace kq::alpha
