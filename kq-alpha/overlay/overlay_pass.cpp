/*
 * Runs the overlay's frame: the HUD gets its request, the loading movie moves on, the GUI frame
 * runs, and its paint is left for paint_overlay. The pass and settle_hud both build a request with
 * complete_request and send it with pump_request, which decides whether to wait. Building a
 * request uses up the typed text and moves the message mark, so a completed request has to be sent
 * or that content is lost.
 */
#include "kq-alpha/overlay/overlay_pass.hpp"

#include <algorithm>

#include "kq-alpha/overlay/overlay_state.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

// The request as the pass completes it; the screen and the step are the caller's.
OverlayHudRequest complete_request(OverlayState& overlay, HudExchange& hud, const OverlayInput& input,
                                   const HudView& view, std::array<float, 2> screen, double dt) {
  OverlayHudRequest r;
  // Needs a HUD record in the view; both callers check for one first.
  r.base = *view.hud_input;
  r.screen = screen;
  r.dt = dt;
  r.menu_settings = overlay.menu_settings;
  // Taken out of the overlay, so the text goes with one request only.
  r.pending_text = std::exchange(overlay.pending_text, {});
  // An empty prompt in the request can also mean that it did not change, so a prompt that is gone
  // needs its own flag.
  r.prompt_cleared = !view.game_running || !view.prompt;
  if (view.game_running) {
    r.prompt = hud.changed_prompt(view.prompt);
    r.messages = new_hud_calls(std::span<const StampedMessage>(view.messages), hud.message_mark);
    // The maximum keeps the mark from falling when stamps come out of order: from 5, stamps 7 and
    // 6 leave it at 7.
    for (const auto& m : r.messages) hud.message_mark = std::max(hud.message_mark, m.stamp);
  } else {
    // The first prompt of the next game is sent again.
    hud.forget_prompt();
  }
  r.keys = hud_key_codes(input.gui.events);
  r.marked_point = project_marked_point(view.marked_point, view.view_projection, view.hide_marked_point);
  return r;
}

bool linked(const OverlayState& overlay) {
  return overlay.hud && overlay.hud->status() != gamehud::HudLinkState::Stopped;
}

// Sends a request, waiting for an answer when the overlay asks to: its own, or with
// `hud_answers_next_pass` the last pass's.
void pump_request(OverlayState& overlay, OverlayHudRequest request, double wait_otherwise = 0,
                  bool answer_now = false) {
  HudExchange& hud = *overlay.hud;
  // The overlay's own wait goes before the caller's; with neither, the request is sent without
  // waiting.
  const double wait = overlay.hud_reply_wait > 0 ? overlay.hud_reply_wait : wait_otherwise;
  if (wait <= 0) return hud.pump(*overlay.gui, std::move(request));
  // The settling steps set `answer_now`, since each needs the answer to its own request even when
  // passes take the previous one.
  const bool answered = overlay.hud_answers_next_pass && !answer_now
                            ? hud.pump_after_last(*overlay.gui, std::move(request), wait)
                            : hud.pump_until(*overlay.gui, std::move(request), wait);
  // Only the overlay's own wait is turned off by running out; a caller's wait may run out without
  // a log line.
  if (answered || overlay.hud_reply_wait <= 0) return;
  kq::log_line(kq::format("hud: no answer in {:.0} s; the HUD is no longer waited for", overlay.hud_reply_wait));
  overlay.hud_reply_wait = 0;
}

}  // namespace

// The GUI context is made here because the pass uses it without a check.
OverlayState new_overlay_state() {
  OverlayState s;
  s.gui = std::make_shared<GuiContext>();
  return s;
}

OverlayAnswer run_hud_overlay_pass(OverlayState& overlay, const OverlayInput& input, const HudView& view,
                                   const OverlayWindows& windows) {
  // When no request can go, the typed text, message mark and HUD clock stay as they are for a
  // later pass.
  if (linked(overlay) && view.hud_input) {
    HudExchange& hud = *overlay.hud;
    const double dt = advance_hud_clock(hud.last_time, input.gui.time);
    const GuiRect screen = input.gui.screen.value_or(GuiRect{});
    pump_request(overlay, complete_request(overlay, hud, input, view, {screen.width(), screen.height()}, dt));
  }
  if (overlay.movie) {
    gamehud::drive_loading_movie(*overlay.movie, view.loading, view.game_running ? view.loading_progress : 0,
                                 input.gui.time.value_or(0));
    for (const std::string& line : overlay.movie->log_lines) kq::log_line(line);
    // Emptied after logging, so each line is logged once.
    overlay.movie->log_lines.clear();
  }
  OverlayAnswer answer;
  // Read after the request was pumped, so an answer applied just now already counts for this
  // frame's windows.
  HudExchange* ready =
      overlay.hud && overlay.hud->status() == gamehud::HudLinkState::Answered ? overlay.hud.get() : nullptr;
  auto frame = overlay.gui->run(input.gui, [&] {
    if (windows) windows(view, ready, overlay.movie ? &*overlay.movie : nullptr, overlay.menu_settings, answer.outcome);
  });
  hand_over_paint(overlay.pending_paint, std::move(frame.paint));
  answer.platform = frame.platform;
  return answer;
}

// A settling step's wait for the HUD's answer, when the overlay has none of its own.
constexpr double kSettleStepWait = 10.0;  // s

void settle_hud(OverlayState& overlay, const HudView& view, std::uint32_t width, std::uint32_t height,
                double seconds, std::span<const std::uint32_t> presses, std::size_t pointer_entries,
                std::uint32_t mode, double first_wait) {
  if (!linked(overlay) || !view.hud_input) return;
  HudExchange& hud = *overlay.hud;
  const std::array<float, 2> screen{static_cast<float>(width), static_cast<float>(height)};
  // The empty input brings no keys, and the step of 0 leaves the HUD clock untouched.
  const OverlayHudRequest request = complete_request(overlay, hud, OverlayInput{}, view, screen, 0);
  pump_request(overlay, request, first_wait, true);
  // The messages and the typed text went with the first request; a step that carried them again
  // would show each message once a step.
  OverlayHudRequest each = request;
  each.messages.clear();
  each.pending_text.clear();
  const std::uint32_t n = settle_step_count(seconds);
  for (std::uint32_t step = 0; step < n; ++step) {
    // A link that is not in the answered state ends the run; otherwise each step left could use up
    // its full wait.
    if (hud.status() != gamehud::HudLinkState::Answered) break;
    OverlayHudRequest r = each;
    // The same step length that settle_step_count divides by.
    r.dt = 1.0 / 30.0;
    r.presses = settle_presses(mode, step, n, presses, pointer_entries);
    pump_request(overlay, std::move(r), kSettleStepWait, true);
  }
}

// Passes references, so the painter made and the job taken there change this overlay.
void paint_overlay(OverlayState& overlay, const PaintTarget& target) {
  paint_overlay({overlay.painter, overlay.pending_paint, overlay.uploaded_textures, overlay.make_painter}, target);
}

}  // namespace kq::alpha
