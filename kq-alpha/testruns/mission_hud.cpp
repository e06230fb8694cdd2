/*
 * Runs the HUD for the mission test, in two stages. Before the contract step_loading_trace steps a
 * loading schedule and reports what it would show, without drawing it. Afterwards start_late_hud
 * builds a separate HUD, and step_late_hud gives it a view and input each tick and passes its
 * finished calls and dialog answers back through the functions in LateHudSide. Scripted key words
 * join that input through step_dialog_check, so they must be added before the overlay pass that
 * sends it.
 */
#include "kq-alpha/testruns/mission_hud.hpp"

#include <cmath>
#include <utility>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::testruns {

namespace {

constexpr float kDialogKeyEvery = 2.0f;

struct KeyButton {
  std::string_view word, button;
};
constexpr KeyButton kKeyButtons[] = {
    {"up", "BUTTON_PAD1_U"},     {"down", "BUTTON_PAD1_D"},   {"left", "BUTTON_PAD1_L"},
    {"right", "BUTTON_PAD1_R"},  {"accept", "BUTTON_PAD2_D"}, {"back", "BUTTON_PAD2_R"},
};

LoadingScreenEvent event_of(const gamehud::LoadingCommand& c) {
  using K = LoadingScreenEvent::Kind;
  if (const auto* up = std::get_if<gamehud::LoadingUp>(&c)) return {K::Start, up->pre_roll, 0};
  if (const auto* hint = std::get_if<gamehud::LoadingHint>(&c)) return {K::Hint, false, hint->index};
  // Whatever is neither a start nor a hint is taken as the fade-out.
  return {K::FadeOut, false, 0};
}

ToolkitKeyEvent enter(bool down) { return ToolkitKeyEvent{"Enter", down, false}; }

}  // namespace

void debug_fmt(DebugFormatter& f, const LoadingScreenEvent& e) {
  switch (e.kind) {
    case LoadingScreenEvent::Kind::Start:
      f.record("Start").field("covered", e.covered).finish();
      return;
    case LoadingScreenEvent::Kind::Hint:
      f.tuple("Hint").field(e.hint).finish();
      return;
    case LoadingScreenEvent::Kind::FadeOut:
      f.unit("FadeOut");
      return;
  }
}

std::vector<LoadingScreenEvent> step_loading_trace(LoadingTrace& t, float level, bool hold, float seconds) {
  // The trace starts with the screen down, so a start is never the covered pre-roll.
  const bool up = gamehud::loading_screen_up(t.schedule, hold, level, kScenarioStep);
  std::vector<LoadingScreenEvent> out;
  // One tick can yield several commands, and they are logged and returned in the schedule's order.
  for (const gamehud::LoadingCommand& c : gamehud::step_loading_schedule(t.schedule, up, kScenarioStep, false)) {
    out.push_back(event_of(c));
    log_line(kq::format("loading screen: {:?} at {:.1} s", out.back(), seconds));
  }
  return out;
}

// The same list form as --context's.
std::vector<std::string> dialog_key_words(std::string_view list) { return context_entries(list); }

std::optional<std::string_view> dialog_key_button(std::string_view word) {
  for (const KeyButton& k : kKeyButtons)
    if (k.word == word) return k.button;
  return std::nullopt;
}

// Times the open box and presses the next word when its moment comes. The position in the words is
// kept when a box closes while the timer is not, so with two words used up a new box waits 3 + 2 *
// 2 = 7 s for the third.
void step_dialog_check(DialogCheck& c, bool pending, const std::vector<std::string>* words,
                       std::vector<std::string>& presses) {
  if (pending) {
    c.timer += kScenarioStep;
    // The timer runs without words too, so that the closing of the box can still be logged.
    if (!words) return;
    // Gives the slot of the present time: 2.9 s is -1, before the first key; 3.0 s is 0; 5.0 s is
    // 1. A slot lasts many ticks, but the word goes out once, since next has then moved past it.
    const float k = std::floor((c.timer - kFirstDialogKey) * (1.0f / kDialogKeyEvery));
    if (k < 0 || c.next >= words->size() || k != static_cast<float>(c.next)) return;
    const std::string& word = (*words)[c.next];
    log_line(kq::format("dialog-check: {} s into the box, she presses {}", c.timer, word));
    if (const auto button = dialog_key_button(word)) presses.emplace_back(*button);
    // An unknown word presses nothing but still takes its turn, so the words after it keep their
    // times.
    ++c.next;
    return;
  }
  // A timer above 0 is the only sign that a box was open, and clearing it makes the message come
  // once.
  if (c.timer > 0) {
    log_line(kq::format("dialog-check: the box closed after {:.1} s", c.timer));
    c.timer = 0;
  }
}

std::unique_ptr<LateHud> start_late_hud(std::unique_ptr<HudExchange> hud, const std::filesystem::path& out,
                                        std::optional<gamehud::LoadingScreen> loading) {
  auto late = std::make_unique<LateHud>();
  if (auto* exchange = dynamic_cast<HudLinkExchange*>(hud.get())) {
    // The link is borrowed from the exchange and has to be fetched before the pointer is moved
    // away. It stays good while overlay.hud owns that same exchange.
    late->link = &exchange->link();
    gamehud::open_hud_log(*late->link,
                          out.parent_path() / kq::format("{}-{}", picture_stem(out), kLateHudLog));
  }
  late->overlay.hud = std::move(hud);
  late->overlay.hud_reply_wait = kPictureHudWait;
  late->overlay.hud_answers_next_pass = true;
  late->overlay.movie = std::move(loading);
  return late;
}

void step_late_hud(LateHud& hud, std::uint32_t tick, float step, const std::vector<std::string>* words,
                   const LateHudSide& side) {
  HudView view = side.view();
  // The view may come without HUD input, and the selection and key presses below need somewhere to
  // go.
  if (!view.hud_input) view.hud_input.emplace();
  if (tick % kLateHudEnterTicks == 0) view.hud_input->host_texts.emplace_back("selection");
  step_dialog_check(hud.dialog, side.dialog_pending(), words, view.hud_input->controller_presses);

  OverlayInput input;
  input.gui.time = static_cast<double>(static_cast<float>(tick) * step);
  input.gui.screen = GuiRect{0, 0, static_cast<float>(side.screen[0]), static_cast<float>(side.screen[1])};
  // Enter goes down on ticks 0, 240, 480 and so on, and up on the tick after each, so the HUD sees
  // complete key presses.
  if (tick % kLateHudEnterTicks == 0) input.gui.events.emplace_back(enter(true));
  if (tick % kLateHudEnterTicks == 1) input.gui.events.emplace_back(enter(false));
  run_hud_overlay_pass(hud.overlay, input, view, {});

  if (!hud.link) return;
  // The list is emptied before the callbacks run, so each call is handed over once and anything a
  // callback adds waits for the next tick. The answers below are taken the same way.
  for (const std::uint32_t call : std::exchange(hud.link->finished_calls, {})) {
    log_line(kq::format("after contract: the HUD called back call {}", call));
    side.callback(call);
  }
  for (const auto& [box, option] : std::exchange(hud.link->answers, {})) {
    log_line(kq::format("dialog-check: box {} closed on option {}", box, option));
    // The HUD hands the option over in its Lua text form; one that is not a whole number
    // picks nothing.
    if (const auto n = kq::parse_int<std::int64_t>(option)) side.choice(box, *n);
  }
}

}  // namespace kq::alpha::testruns
