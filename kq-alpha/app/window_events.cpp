/*
 * Takes one window event at a time and turns it into changes of the play flags and the input
 * state, and into calls on the running game through `EventCalls`. `on_window_event` tries its
 * stages in a fixed order: a requested restart, Alt and Alt+Enter, the overlay, then the event's
 * kind; a stage that takes the event ends its route. Keys and mouse buttons have handlers of their
 * own, which split again by mode, such as a key being captured for a binding or a dialog waiting.
 * Only a restart or a failed redraw can return an error. Mouse motion skips all these stages and
 * is just summed.
 */
#include "kq-alpha/app/window_events.hpp"

#include "kq-alpha/app/window_rules.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

bool is_key(std::optional<input::KeyCode> code, std::string_view a, std::string_view b) {
  if (!code) return false;
  const std::string_view name = input::key_code_name(*code);
  return name == a || name == b;
}

// Both restarts end the loop whether or not the new process started; one that did not start
// ends the run with a failure, since nothing carries the game on.
std::optional<Error> restart(EventCalls& calls, const std::vector<std::string>& args, std::string_view started,
                             std::string_view failed) {
  // The error is logged before it is moved into the outcome, since nothing is left to print after
  // the move.
  auto r = calls.start_again(args);
  std::optional<Error> outcome;
  if (r) {
    kq::log_line(std::string(started));
  } else {
    kq::log_line(kq::format("{}{:#}", failed, r.error()));
    outcome = std::move(r.error()).context("the program could not start again");
  }
  calls.quit();
  return outcome;
}

// The modes are tried from the most exclusive down, and each that applies swallows releases and
// repeats too, so the bindings never see half of a key stroke that began and ended in it. Without
// focus even releases are dropped; the focus event has cleared the input by then.
void on_key(PlayFlags& flags, Config& config, const WindowEvent::Key& key, EventCalls& calls) {
  if (!flags.focused || !key.code) return;
  const input::KeyCode code = *key.code;
  const bool press = key.pressed && !key.repeat;
  if (flags.key_capture) {
    if (press) {
      flags.key_capture = false;
      calls.push_captured_key(0, code);
    }
    return;
  }
  // The front end's menus, and a movie the scripts play, take the keys; the bindings see
  // nothing, so the key that skips a movie does not also open the pause menu.
  if (calls.front_end_menus() || calls.front_end_movie_plays()) {
    if (press) calls.push_digit_key(code);
    return;
  }
  if (auto button = pad_button_name(code); button && calls.dialog_pending()) {
    if (press) flags.hud_buttons.emplace_back(*button);
    return;
  }
  // Neither this nor the cheat check returns, so the same press still reaches the bindings below.
  if (press && is_key(code, "Enter", "NumpadEnter")) flags.hud_texts.emplace_back("selection");
  if (press && cheat_code_typed(flags.cheat_letters, key_letter(code))) {
    kq::log_line("cheats: code typed");
    flags.cheat_request = true;
  }
  // Releases and repeats are passed on as well, unlike in the steps above, because the bindings
  // need the release to end a held action.
  input::apply_key_event(flags.input, config.keys, code, key.pressed, key.repeat);
}

void on_button(PlayFlags& flags, Config& config, const WindowEvent::MouseButton& b, EventCalls& calls) {
  // A button above 2 is swallowed but leaves the capture waiting for an input the key table can
  // hold.
  if (b.pressed && flags.focused && flags.key_capture) {
    if (b.button <= 2) {
      flags.key_capture = false;
      // The key table's mouse inputs: 0 left, 1 right, 2 middle.
      calls.push_captured_key(1, b.button);
    }
    return;
  }
  if (b.pressed && b.button <= 1 && !flags.capture.captured && !flags.menu_open) {
    // The click only captures the mouse (in the next frame); it reaches no action.
    flags.capture.let_go = false;
    flags.input.pad_active = false;
    return;
  }
  // Releases pass as well as presses, so a held button's action can end.
  if (flags.capture.captured && flags.focused && b.button <= 2) {
    if (b.pressed) flags.input.pad_active = false;
    input::apply_mouse_button(flags.input, config.keys, b.button, b.pressed, false);
  }
}

}  // namespace

std::optional<Error> on_window_event(PlayFlags& flags, Config& config, const WindowEvent& event, EventCalls& calls) {
  // 1. and 2. The restarts, before anything else of the event.
  if (flags.restart_with_load) {
    const std::string path = flags.restart_with_load->string();
    // Cleared before the restart, with the path already copied out, so another event arriving
    // before the loop ends does not start the program twice.
    flags.restart_with_load.reset();
    return restart(calls, load_restart_arguments(calls.process_arguments(), path, calls.whole_game()),
                   kq::format("load: started again with --load {}", path), "load: could not start again: ");
  }
  if (flags.restart_to_front_end) {
    flags.restart_to_front_end = false;
    return restart(calls, restart_arguments(calls.process_arguments()), "quit: started again at the front end",
                   "quit: could not start again: ");
  }

  // 3. Alt, and 4. Alt+Enter, which goes nowhere else.
  if (const auto* key = std::get_if<WindowEvent::Key>(&event.v)) {
    if (is_key(key->code, "AltLeft", "AltRight")) flags.alt_down = key->pressed;
    if (flags.alt_down && is_key(key->code, "Enter", "NumpadEnter")) {
      // The release and the repeats of Enter are swallowed too while Alt is down; holding the keys
      // toggles once.
      if (key->pressed && !key->repeat) {
        kq::log_line(kq::format("display: Alt+Enter: {}", calls.toggle_fullscreen(config)));
        calls.save_settings(config, "display");
      }
      return std::nullopt;
    }
  }
  if (const auto* m = std::get_if<WindowEvent::Modifiers>(&event.v)) flags.alt_down = m->alt;

  // 5. The overlay's toolkit; keyboard events always go on.
  const bool consumed = calls.gui_consumes(event);
  // The toolkit is offered the event even with the menu closed, but its answer counts only while
  // the menu is open.
  if (flags.menu_open && consumed && !std::holds_alternative<WindowEvent::Key>(event.v)) return std::nullopt;

  // 6. By kind.
  return std::visit(
      [&](const auto& e) -> std::optional<Error> {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, WindowEvent::Resized>) {
          calls.resize_surface(e.width, e.height);
          calls.remember_window_size(e.width, e.height);
          const auto surface = calls.surface_size();
          kq::log_line(kq::format("display: resized: {}, swapchain {}x{}", calls.describe_window(), surface[0],
                                  surface[1]));
        } else if constexpr (std::is_same_v<T, WindowEvent::CloseRequested>) {
          calls.quit();
        } else if constexpr (std::is_same_v<T, WindowEvent::Focused>) {
          flags.focused = e.focused;
          // Alt+Tab can deliver Alt's release to another window; a flag left set would make the
          // next plain Enter toggle fullscreen.
          if (!e.focused) flags.alt_down = false;
          input::clear_input(flags.input);
          calls.update_capture(flags);
        } else if constexpr (std::is_same_v<T, WindowEvent::Key>) {
          on_key(flags, config, e, calls);
        } else if constexpr (std::is_same_v<T, WindowEvent::Wheel>) {
          if (!flags.focused) return std::nullopt;
          if (flags.key_capture) {
            flags.key_capture = false;
            calls.push_captured_key(1, 3);
          } else if (flags.capture.captured && e.vertical != 0) {
            flags.input.pad_active = false;
            input::apply_wheel(flags.input, config.keys, e.vertical);
          }
        } else if constexpr (std::is_same_v<T, WindowEvent::MouseButton>) {
          on_button(flags, config, e, calls);
        } else if constexpr (std::is_same_v<T, WindowEvent::Redraw>) {
          const auto size = calls.inner_size();
          // Catches a size change that no resize event has reported, so the frame is drawn at the
          // window's present size.
          if (size != calls.surface_size()) calls.resize_surface(size[0], size[1]);
          if (auto failed = calls.frame()) {
            kq::log_line(kq::format("error: {:#}", *failed));
            calls.quit();
            return failed;
          }
        }
        return std::nullopt;
      },
      event.v);
}

// Adds instead of overwriting, as several motions can arrive between two reads: (3, 0) then (2,
// -1) leaves (5, -1).
void on_mouse_motion(PlayFlags& flags, double dx, double dy) {
  flags.input.mouse_delta[0] += dx;
  flags.input.mouse_delta[1] += dy;
}

}  // namespace kq::alpha
