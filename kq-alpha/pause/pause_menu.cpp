/*
 * Keeps a working copy of the settings for the pause menu, changes it as the menu's commands
 * arrive and queues the calls that answer them. The first request for calls after a reset takes
 * the snapshot and describes the whole menu; later ones only drain the queue. What the game should
 * do, such as save, load, play a sound or apply settings, is left in request fields of the menu
 * state. The video mode and wide choice are held apart from the working copy until the menu saves,
 * so stepping through them can still be undone.
 */
#include "kq-alpha/pause/pause_menu.hpp"

#include <algorithm>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::pause {

namespace {

using game::gui::FlashArg;

double num(bool b) { return b ? 1.0 : 0.0; }

// (title id, body id) of the confirmation a message command asks for.
std::optional<std::pair<std::string_view, std::string_view>> confirmation(std::string_view name) {
  if (name == "messageQuitGame") return std::pair{"[0x229c06dc]", "[0x0c7173a4]"};
  if (name == "messageSaveGame") return std::pair{"[0x229c06dc]", "[0x29dd2ac5]"};
  if (name == "messageLoadGame") return std::pair{"[0x229c06dc]", "[0x0c7173a4]"};
  if (name == "messageCancelContract") return std::pair{"[0x229c06dc]", "[0xeeeee69f]"};
  return std::nullopt;
}

void append(std::vector<MenuCall>& to, std::vector<MenuCall> calls) {
  to.insert(to.end(), std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
}

Volumes working_volumes(const Settings& s) { return {s.sfx, s.music, s.dialog}; }

// The first preview starts from the working volumes, so moving one slider leaves the other two at
// their levels. The working settings are not changed, and text that is not a number leaves the
// preview as it was.
bool preview_volume(PauseMenu& m, std::size_t which, std::string_view argument) {
  const auto v = menu_number(argument);
  if (!v) return false;
  if (!m.volumes_preview) m.volumes_preview = working_volumes(m.working);
  (*m.volumes_preview)[which] = std::clamp(*v, 0.0, 100.0);
  return true;
}

// The preoperation's list field: the text after the first comma, trimmed.
std::string second_field(std::string_view argument) {
  const auto comma = argument.find(',');
  if (comma == std::string_view::npos) return {};
  return std::string(trim_ascii_space(argument.substr(comma + 1)));
}

// The sort must come first because std::unique drops only neighbouring duplicates.
template <class T, class Less>
void sort_unique(std::vector<T>& v, Less less) {
  std::sort(v.begin(), v.end(), less);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Wraps at both ends. With 4 entries, stepping back from 0 gives (-1 % 4 + 4) % 4 = 3; the extra +
// 4 is needed because % keeps the minus sign. An entry not found starts at the first going forward
// and at the last going back. `count` must not be 0.
std::size_t step_index(std::optional<std::size_t> found, std::size_t count, int direction) {
  if (!found) return direction > 0 ? 0 : count - 1;
  const auto n = static_cast<std::int64_t>(count);
  return static_cast<std::size_t>(((static_cast<std::int64_t>(*found) + direction) % n + n) % n);
}

}  // namespace

std::optional<std::uint32_t> menu_unsigned(std::string_view text) {
  return parse_int<std::uint32_t>(trim_ascii_space(text));
}
std::optional<double> menu_number(std::string_view text) {
  return parse_f64(trim_ascii_space(text));
}
bool menu_bool(std::string_view text) {
  const auto t = trim_ascii_space(text);
  return t == "1" || t == "true";
}
double menu_rounded(double v) { return round_half_away(v); }

std::string video_size_text(const Video& v) { return kq::format("{} x {}", v.width, v.height); }
std::string video_rate_text(const Video& v) {
  return v.fullscreen ? kq::format("{} Hz", *v.fullscreen) : std::string("Windowed");
}

std::vector<MenuCall> controls_page_calls(const Settings& s) {
  return {
      {"LTIControlsMouseInvert", {s.invert_mouse}},
      {"LTIInputSetMouseSense", {menu_rounded(s.mouse)}},
      {"LTIInputSetInvertJoystick", {s.invert_pad}},
      {"LTIGameSensitivity", {menu_rounded(s.pad)}},
      {"LTIInputSetRumble", {s.rumble}},
  };
}

std::vector<MenuCall> video_page_calls(const Video& choice, std::uint8_t wide) {
  return {
      {"LTIVideoSetMode", {static_cast<double>(wide)}},
      {"LTIVideoSetResolution", {video_size_text(choice)}},
      {"LTIVideoSetRefresh", {video_rate_text(choice)}},
  };
}

// The video texts come from the pending choice, not from `s`, so the page shows what the player
// has stepped to. "applyChanges" closes the list after all values are set.
std::vector<MenuCall> options_page_calls(const Settings& s, const Video& choice,
                                         std::uint8_t wide) {
  std::vector<MenuCall> out = {
      {"LTIGameSetAutosave", {s.autosave}},
      {"LTIGameSetTutorial", {s.tutorials}},
      {"LTIvideoSubtitles", {s.subtitles}},
      {"LTIAudioSFXVolume", {menu_rounded(s.sfx)}},
      {"LTIAudioMusicVolume", {menu_rounded(s.music)}},
      {"LTIAudioDialogVolume", {menu_rounded(s.dialog)}},
      {"LTIVideoSetGamma", {menu_rounded(s.brightness)}},
      {"LTIVideoSetVideoViewDistance", {menu_rounded(s.view_distance)}},
      // The menu's own switch reads the other way round: 1 means off.
      {"LTIVideoSetVsync", {num(!s.vsync)}},
  };
  append(out, controls_page_calls(s));
  append(out, video_page_calls(choice, wide));
  out.push_back({"applyChanges", {}});
  return out;
}

// The values are positional, so their order must stay as it is.
std::vector<FlashArg> save_entry_args(const SaveEntry& e) {
  return {static_cast<double>(e.number),
          e.timestamp,
          static_cast<double>(e.character),
          menu_rounded(e.money),
          menu_rounded(e.fuel),
          e.played,
          e.last_contract,
          e.auto_,
          menu_rounded(e.percent),
          false};
}

// Rates run from highest to lowest without repeats, and the windowed choice comes last: 60, 144,
// 60 gives 144, 60, none. The list is never empty, which the stepping functions depend on.
std::vector<std::optional<std::uint32_t>> refresh_choices(const std::vector<Mode>& modes,
                                                          std::uint32_t width,
                                                          std::uint32_t height) {
  std::vector<std::uint32_t> rates;
  for (const auto& m : modes)
    if (m.width == width && m.height == height) rates.push_back(m.hz);
  sort_unique(rates, std::greater<>());
  std::vector<std::optional<std::uint32_t>> out(rates.begin(), rates.end());
  out.push_back(std::nullopt);
  return out;
}

Video step_resolution(const Video& choice, const std::vector<Mode>& modes, std::uint32_t own_width,
                      std::uint32_t own_height, int direction) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const auto& m : modes) sizes.emplace_back(m.width, m.height);
  // The caller's own size joins the list, so there is something to step to even when the monitor
  // offers no modes.
  sizes.emplace_back(own_width, own_height);
  // Pairs sort by width, then height, so stepping forward goes to the next larger width or, at
  // equal width, the next larger height.
  sort_unique(sizes, std::less<>());
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] == std::pair{choice.width, choice.height}) found = i;
  const auto [w, h] = sizes[step_index(found, sizes.size(), direction)];
  Video out{w, h, std::nullopt};
  // A windowed choice stays windowed. A fullscreen one keeps its rate if the new size offers it
  // and otherwise takes the highest: 144 Hz moved to a size with 60 and 75 becomes 75. For a size
  // without any rates the front entry is the windowed one.
  if (choice.fullscreen) {
    const auto rates = refresh_choices(modes, w, h);
    out.fullscreen = std::find(rates.begin(), rates.end(), choice.fullscreen) != rates.end()
                         ? choice.fullscreen
                         : rates.front();
  }
  return out;
}

// Since the rates descend, a forward step lowers the rate, then reaches windowed, then wraps to
// the highest: 144, 60, windowed, 144.
Video step_refresh(const Video& choice, const std::vector<Mode>& modes, int direction) {
  const auto rates = refresh_choices(modes, choice.width, choice.height);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < rates.size(); ++i)
    if (rates[i] == choice.fullscreen) found = i;
  return Video{choice.width, choice.height, rates[step_index(found, rates.size(), direction)]};
}

// False means that the name is not known here or that its number could not be read; in both cases
// the settings are unchanged. Switches take any text, and whatever is not "1" or "true" turns them
// off.
bool set_menu_variable(Settings& s, std::string_view name, std::string_view value) {
  const bool b = menu_bool(value);
  // Limits the value to 0 to 100 and writes the field only after the text has parsed.
  auto number = [&](double& field) {
    const auto v = menu_number(value);
    if (!v) return false;
    field = std::clamp(*v, 0.0, 100.0);
    return true;
  };
  if (name == "gameAutoSaveVar" || name == "gameAutosaveVar")
    s.autosave = b;
  else if (name == "gameSubtitleVar" || name == "videoSubtitlesVar")
    s.subtitles = b;
  else if (name == "gameTutorialsVar")
    s.tutorials = b;
  else if (name == "gameInvertVar")
    s.invert_pad = b;
  else if (name == "gameRumbleVar")
    s.rumble = b;
  else if (name == "videoVsyncVar")
    s.vsync = b;
  else if (name == "controlsMouseInvertVar")
    s.invert_mouse = b;
  else if (name == "videoGammaVar")
    return number(s.brightness);
  else if (name == "gameSensitivityVar")
    return number(s.pad);
  else if (name == "controlsMouseSensVar")
    return number(s.mouse);
  else if (name == "audioSFXVolumeVar")
    return number(s.sfx);
  else if (name == "audioMusicVolumeVar")
    return number(s.music);
  else if (name == "audioDialogVolumeVar")
    return number(s.dialog);
  else if (name == "videoViewDistanceVar") {
    // The shared limit allows 0, but view distance starts at 10, so 4 is raised to 10.
    if (!number(s.view_distance)) return false;
    s.view_distance = std::max(s.view_distance, 10.0);
  } else if (name == "videoViewDistance") {
    // Under this name the value counts from 10 below the stored distance: 0 is stored as 10, 50 as
    // 60, and 95 stops at 100.
    if (!number(s.view_distance)) return false;
    s.view_distance = std::min(s.view_distance + 10, 100.0);
  } else if (name == "advvideoEnableShadowsVar")
    s.advanced[3] = num(b);
  else
    return false;
  return true;
}

// Makes the next request for calls take a fresh snapshot, and drops queued answers. A pending key
// capture is ended as well, or the game would go on capturing for a page that no longer waits.
// Requests already made to the game are left in place.
void reset_pause_menu(PauseMenu& m) {
  m.initialised = false;
  m.queued.clear();
  if (m.keymap.waiting) {
    m.keymap.waiting = false;
    m.keymap_requests.key_capture = false;
  }
}

std::vector<MenuCall> initial_pause_calls(PauseMenu& m, const Settings& snapshot) {
  std::vector<MenuCall> out;
  if (!m.initialised) {
    m.initialised = true;
    // The working state has to be copied before the calls below are built, because they read from
    // it and not from the snapshot.
    m.working = snapshot;
    m.video_choice = snapshot.video;
    m.wide_choice = snapshot.wide ? 1 : 0;
    take_keymap_snapshot(m.keymap, snapshot.keys);
    out = {{"setPlatform", {std::string("PC")}}, {"setTerritory", {std::string("EN")}},
           {"profileName", {m.working.profile}}, {"multiplayerHost", {false}},
           {"multiplayerClient", {false}},       {"serverOnline", {false}}};
    append(out, options_page_calls(m.working, m.video_choice, m.wide_choice));
    append(out, keymap_page_calls(m.keymap));
  }
  // Queued calls follow the setup calls, and the exchange empties the queue so that each is handed
  // out once.
  append(out, std::exchange(m.queued, {}));
  return out;
}

bool handle_pause_command(PauseMenu& m, std::string_view name, std::string_view argument) {
  if (name == "saveGame" || name == "LoadSaveGame") {
    auto& request = name == "saveGame" ? m.save_request : m.load_request;
    // The request is overwritten even when the argument is no number; it is then empty and the
    // command is reported as not handled.
    request = menu_unsigned(argument);
    return request.has_value();
  }
  if (name == "Sound.Play" || name == "Sound.Loop") {
    m.sounds_to_play.emplace_back(argument);
    return true;
  }
  if (name == "Sound.Stop") {
    m.sounds_to_stop.emplace_back(argument);
    return true;
  }
  if (name == "preoperation") {
    // The menu waits for an answer to every operation, so the field is echoed back even when
    // nothing was done for it. Without a comma in the argument it is empty.
    const std::string op = second_field(argument);
    if (op == "listLoadGame") {
      // The old list is cleared before the entries are added, and the completion call goes last so
      // that the list is filled by then.
      m.queued.push_back({"clearSaveGames", {}});
      for (const auto& e : m.working.saves) m.queued.push_back({"addSaveGame", save_entry_args(e)});
    }
    m.queued.push_back({"preopComplete", {true, op}});
    return true;
  }
  // Only the question is queued here; nothing is quit, saved, loaded or cancelled yet. The
  // command's own name travels with the message.
  if (auto ids = confirmation(name)) {
    m.queued.push_back(
        {"onlineMessage",
         {std::string(ids->first), std::string(ids->second), 2.0, std::string("[0x2d95aa31]"),
          std::string("[0x399868dd]"), std::string(name), true}});
    return true;
  }
  if (name == "audioSetFXVolume" || name == "audioSetSFXVolume")
    return preview_volume(m, 0, argument);
  if (name == "audioSetMusicVolume") return preview_volume(m, 1, argument);
  if (name == "audioSetDialogVolume") return preview_volume(m, 2, argument);
  // This one name is accepted without any effect; every other name is left for the caller to try
  // elsewhere.
  return name == "onlineSetParameters";
}

bool handle_pause_options_command(PauseMenu& m, std::string_view name, std::string_view argument) {
  if (name == "KQMedEvac") {
    m.medevac = true;
    return true;
  }
  if (name == "LTIVideoEnter") {
    append(m.queued, video_page_calls(m.video_choice, m.wide_choice));
    return true;
  }
  // Worked out for any name, but used only by the four stepping commands below, where a name
  // without "Next" is a "Prev".
  const int direction = name.find("Next") != std::string_view::npos ? 1 : -1;
  if (name == "LTIVideoNextRes" || name == "LTIVideoPrevRes") {
    // The size last saved serves as the own size, so the player can step back to it even if the
    // monitor's list lacks it.
    m.video_choice = step_resolution(m.video_choice, m.working.modes, m.working.video.width,
                                     m.working.video.height, direction);
    append(m.queued, video_page_calls(m.video_choice, m.wide_choice));
    return true;
  }
  if (name == "LTIVideoNextRefresh" || name == "LTIVideoPrevRefresh") {
    m.video_choice = step_refresh(m.video_choice, m.working.modes, direction);
    append(m.queued, video_page_calls(m.video_choice, m.wide_choice));
    return true;
  }
  if (name == "LTIVideoSwitchMode") return true;
  if (name == "LTIInputGeneralEnter") {
    append(m.queued, controls_page_calls(m.working));
    return true;
  }
  if (name == "LTIPauseItemChanged") {
    const std::string_view item = argument;
    // The "=1" form must be caught before the split at "=" below, which would otherwise record it
    // as a variable.
    if (item == "pauseOpen" || item == "loadPauseMenuVariables=1") return true;
    // The video choice is merged into the working copy first, so the settings handed over and the
    // separate video request agree.
    if (item == "pauseSave") {
      m.working.video = m.video_choice;
      m.working.wide = m.wide_choice != 0;
      m.video_to_apply = m.video_choice;
      m.settings_to_apply = m.working;
      return true;
    }
    // Drops only the pending video and wide choice. Variables set earlier are already in the
    // working copy, which is handed over as it is, and the volume preview returns to that copy's
    // levels.
    if (item == "pauseCancel") {
      m.video_choice = m.working.video;
      m.wide_choice = m.working.wide ? 1 : 0;
      m.settings_to_apply = m.working;
      m.volumes_preview = working_volumes(m.working);
      return true;
    }
    if (item == "VideoEnter") {
      append(m.queued, video_page_calls(m.video_choice, m.wide_choice));
      return true;
    }
    if (item == "loadPauseMenuVariables") {
      append(m.queued, options_page_calls(m.working, m.video_choice, m.wide_choice));
      return true;
    }
    // Splits at the first "=", so a value may itself contain one: "a=b=c" is `a` with "b=c".
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string var(item.substr(0, eq));
    const std::string value(item.substr(eq + 1));
    if (set_menu_variable(m.working, var, value)) return true;
    // A variable the settings did not take is remembered, and its first value is not reported as a
    // change. After "x=1", a second "x=1" does nothing, while "x=2" is stored and added to the
    // changed list.
    auto [it, fresh] = m.other_variables.try_emplace(var, value);
    if (!fresh && it->second != value) {
      it->second = value;
      m.changed_variables.emplace_back(item);
    }
    return true;
  }
  const auto answer =
      handle_keymap_page_command(m.keymap, name, argument, m.queued, m.keymap_requests);
  if (answer == KeymapAnswer::NotKeymap) return false;
  // The settings carry only the committed keys, so edits on the controls page that were not
  // applied stay out of a later save.
  m.working.keys = m.keymap.committed;
  return answer == KeymapAnswer::Handled;
}

}  // namespace kq::alpha::pause
