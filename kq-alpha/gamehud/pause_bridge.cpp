/*
 * Carries input, calls and commands between the HUD's pause movie, the scripts and the
 * PauseBridge. run_pause_menu tracks which load of the movie is bound, feeds it, runs the Flash
 * pass and then hands what came out to the bridge. run_host_requests sorts the scripts' own
 * requests into bridge sounds and flags in `pause_requests`, which take_pause_panel hands out and
 * clears. Taking the panel after the other two therefore includes their results from the same
 * pass.
 */
#include "kq-alpha/gamehud/pause_bridge.hpp"

#include <algorithm>

#include "kq-alpha/gamehud/pda_contract.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::string_view kPauseMovie = "pause_menu";
constexpr std::string_view kWheelNames[] = {"Left", "Right", "Middle", "WheelUp", "WheelDown"};

// The result points into `state.movies`, so it must not be kept across a change to that table.
const std::pair<const std::uint32_t, FlashMovieState>* find_movie(const HudState& state, std::string_view name) {
  for (const auto& entry : state.movies) {
    if (entry.second.name == name) return &entry;
  }
  return nullptr;
}

bool is_sound_command(std::string_view name) {
  return name == "Sound.Play" || name == "Sound.Loop" || name == "Sound.Stop";
}

}  // namespace

std::string control_debug(const input::Control& c) {
  if (c.kind == input::Control::Kind::Mouse) {
    // Codes beyond the name table are printed as numbers: 3 gives Mouse(WheelUp), 7 gives
    // Mouse(7).
    return c.code < std::size(kWheelNames) ? kq::format("Mouse({})", kWheelNames[c.code]) : kq::format("Mouse({})", c.code);
  }
  std::string_view name = input::control_name(c);
  return name.empty() ? kq::format("Key({})", c.code) : kq::format("Key({})", name);
}

void run_pause_menu(HudState& state, const HudRequest& request, double step, std::vector<std::string>& log) {
  PauseBridge* bridge = state.services.pause.get();
  FlashPass* flash = state.services.flash.get();
  if (bridge) {
    for (const auto& key : request.captured_inputs) {
      log.push_back(kq::format("pause: the keyboard table takes {}", control_debug(key)));
      bridge->key_mapping_command(static_cast<std::uint8_t>(key.kind), key.code);
    }
  }
  if (const auto* found = find_movie(state, kPauseMovie)) {
    const std::uint32_t id = found->first;
    const std::uint32_t load = found->second.load_number;
    // The load number is compared as well as the id, because a movie reloaded into the same widget
    // starts afresh and the bridge must be reset for it.
    if (!state.pause_bound || id != state.pause_widget || load != state.pause_movie) {
      state.pause_bound = true;
      state.pause_widget = id;
      state.pause_movie = load;
      if (bridge) bridge->reset();
    }
    if (bridge) {
      // The bridge is asked on every pass while the movie is there, after any reset above, and
      // decides itself which calls to return.
      for (const auto& call : bridge->initial_calls(request.settings)) {
        log.push_back(kq::format("pause: the engine calls {}({} args)", call.function, call.args.size()));
        if (flash) flash->call_function(state, id, call.function, call.args);
      }
    }
  } else if (state.pause_bound) {
    state.pause_bound = false;
    if (bridge) bridge->reset();
  }
  if (flash) {
    // The mouse goes in before the run so that the movies see this request's input. The run comes
    // before the two queues are read below, so what it adds to them is answered in the same pass.
    flash->mouse_to_movie(state, kPauseMovie, request.mouse);
    flash->run(state, log, step);
  }
  for (const auto& call : take_lti_calls(state.host->L())) {
    if (call.name == "LTIVideoSwitchMode" && flash && bridge) {
      // The command carries only its name and argument, so the choice is read from the movie and
      // given to the bridge before the command is handled.
      if (auto wide = flash->read_variable(state, kPauseMovie, "videoModeVar")) bridge->set_wide_choice(*wide);
    }
    const bool answered = bridge && bridge->handle_options_command(call.name, call.argument);
    log.push_back(kq::format("pause: LTILibName.{}({}){}", call.name, call.argument, answered ? "" : " not answered"));
  }
  // The queue is emptied even without a bridge; commands nobody takes are dropped, not saved for a
  // later pass.
  auto commands = std::exchange(state.flash_commands, {});
  for (const auto& c : commands) {
    // Sound commands are heard from any widget, other commands only from the bound pause movie.
    const bool from_menu = state.pause_bound && c.widget == state.pause_widget;
    if (!(from_menu || is_sound_command(c.name)) || !bridge) continue;
    if (bridge->handle_command(c.name, c.argument)) {
      log.push_back(kq::format("pause: the engine hears {}({})", c.name, c.argument));
    }
  }
}

void run_host_requests(HudState& state, std::vector<std::string>& log) {
  PauseBridge* bridge = state.services.pause.get();
  auto requests = game::take_requests(*state.host->context);
  // Requests the host had already set aside go ahead of those just taken. The order counts for
  // music, where the last request wins.
  auto kept = std::exchange(state.host->requests, {});
  kept.insert(kept.end(), requests.begin(), requests.end());
  for (const auto& r : kept) {
    if (const auto* g = std::get_if<game::request::GameState>(&r)) {
      log.push_back(kq::format("pause: the scripts ask for game state {}", g->name));
      if (g->name == "unloading") state.pause_requests.unloading = true;
      if (g->name == "ingame") state.pause_requests.in_game = true;
    } else if (const auto* m = std::get_if<game::request::Music>(&r)) {
      log.push_back(kq::format("pause: the scripts' score {:?}", m->cue));
      state.pause_requests.music_score = m->cue.value_or("");
    } else if (const auto* c = std::get_if<game::request::CueSound>(&r)) {
      // Only an unplaced cue is an interface sound; a cue at an object is the game's to play.
      if (!c->at && bridge) bridge->handle_command("Sound.Play", c->cue);
    } else if (const auto* s = std::get_if<game::request::StopSound>(&r)) {
      if (!s->at && bridge) bridge->handle_command("Sound.Stop", s->cue);
    }
    // Every other kind is dropped.
  }
}

PausePanel take_pause_panel(HudState& state) {
  PausePanel panel;
  // The exchange must come before the update is filled in, as it overwrites the whole record. It
  // also leaves default requests behind, so each one is handed out once.
  panel.requests = std::exchange(state.pause_requests, {});
  if (state.services.pause) panel.requests.update = state.services.pause->take_update();
  auto names = game::gui::widget_names_by_id(state.host->L());
  panel.pause_layout = std::any_of(names.begin(), names.end(), [](const auto& e) { return e.second == "Pause Layout"; });
  return panel;
}

}  // namespace kq::alpha::gamehud
