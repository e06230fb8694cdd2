/*
 * Turns the text commands of the Flash menus into changes of a ShellMenu, and its settings into
 * calls for the movie. Page edits mostly go to `working`; a commit copies that to `saved` and
 * leaves a copy in settings_to_apply for the game. A few commands, such as brightness and the
 * input options, write `saved` at once. Replies gather in `queued`, and initial_shell_calls hands
 * them out. Its first call overwrites both copies with the snapshot, so edits made before it do
 * not last.
 */
#include "kq-alpha/frontend/shell_menu.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/pause/pause_menu.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::frontend {

namespace {

using pause::menu_number;
using pause::menu_rounded;

// Gives a flag as 1 or 0 for the calls that send a number, and for `advanced`, which holds its
// switches as numbers.
double num(bool b) { return b ? 1.0 : 0.0; }

// Takes `calls` by value, so its elements can be moved out without touching a vector the caller
// still uses.
void append(std::vector<MenuCall>& to, std::vector<MenuCall> calls) {
  to.insert(to.end(), std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
}

// The clear goes first so that the movie's list is rebuilt, not extended. With no saves only the
// clear is queued.
void queue_save_list(ShellMenu& m) {
  m.queued.push_back({"clearSaveGames", {}});
  for (const auto& e : m.saved.saves)
    m.queued.push_back({"addSaveGame", pause::save_entry_args(e)});
}

// The game gets a copy, so later edits do not reach it. A second send before the first is taken
// replaces it.
void send_saved(ShellMenu& m) { m.settings_to_apply = m.saved; }

// Compares the size and the fullscreen flag and nothing else; LTIVideoApplyChanges asks for a
// video change only when one of these differs.
bool same_video(const Video& a, const Video& b) {
  return a.width == b.width && a.height == b.height && a.fullscreen == b.fullscreen;
}

// Hands the three levels over apart from settings_to_apply, so they can be tried before a commit
// and put back by a cancel.
void set_volumes_preview(ShellMenu& m, const Settings& s) {
  m.update.volumes_preview = {s.sfx, s.music, s.dialog};
}

// Matches whole item names first and only then reads "name=value". Answers false for a name it
// does not know that has no '=', and for a number that does not read.
bool handle_item(ShellMenu& m, std::string_view item) {
  const Settings defaults = default_video_settings();
  if (item == "gameEnter" || item == "audioEnter") {
    // Both pages share one working copy, so entering either drops uncommitted edits of every other
    // page too.
    m.working = m.saved;
    append(m.queued, item == "gameEnter" ? shell_game_page_calls(m) : shell_audio_page_calls(m));
  } else if (item == "gameApply" || item == "gameAccept" || item == "audioApply" ||
             item == "AdvAccept") {
    commit_shell_settings(m);
  } else if (item == "gameCancel") {
    m.working = m.saved;
  } else if (item == "audioCancel") {
    m.working = m.saved;
    // Edits and defaults have already sent preview levels, so dropping the working copy is not
    // enough: the saved levels must be sent as well.
    set_volumes_preview(m, m.saved);
  } else if (item == "gameDefaults") {
    // Resets this page's fields alone and shows them; nothing reaches `saved` until an apply.
    m.working.subtitles = defaults.subtitles;
    m.working.tutorials = defaults.tutorials;
    m.working.autosave = defaults.autosave;
    append(m.queued, shell_game_page_calls(m));
  } else if (item == "audioDefaults") {
    m.working.sfx = defaults.sfx;
    m.working.music = defaults.music;
    m.working.dialog = defaults.dialog;
    set_volumes_preview(m, defaults);
    append(m.queued, shell_audio_page_calls(m));
  } else if (item == "VSyncOn" || item == "VSyncOff") {
    m.working.vsync = item == "VSyncOn";
  } else if (item == "serverEnter" || item == "videoPrevAntiAliasLevel" ||
             item == "videoNextAntiAliasLevel") {
  } else {
    // The first '=' splits the text, so "a=b=c" gives the name "a" and the value "b=c".
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
    if (name == "videoViewDistance") {
      const auto v = menu_number(value);
      if (!v) return false;
      // The menu's number is 10 below the stored one: 0 becomes 10, 50 becomes 60, and 90 or more
      // ends at 100.
      m.working.view_distance = std::clamp(*v + 10, 10.0, 100.0);
    } else if (name == "videoShaderSetting") {
      // Only the word "true" switches it on; other text, "1" included, stores 0.
      m.working.advanced[6] = num(trim_ascii_space(value) == "true");
    } else if (name == "videoVideoDetailVar") {
      const auto v = menu_number(value);
      if (!v) return false;
      m.working.detail = *v;
    } else if (pause::set_menu_variable(m.working, name, value)) {
      if (name.starts_with("audio")) set_volumes_preview(m, m.working);
    } else {
      // A variable with no setting behind it is passed on whole, name and value, and still counts
      // as handled.
      m.update.changed_variables.emplace_back(item);
    }
  }
  return true;
}

}  // namespace

// Reads the working copy, so defaults show on the page before they are committed.
std::vector<MenuCall> shell_game_page_calls(const ShellMenu& m) {
  return {{"gameAutosave", {m.working.autosave}},
          {"gameTutorials", {m.working.tutorials}},
          {"videoSubtitles", {m.working.subtitles}}};
}

std::vector<MenuCall> shell_audio_page_calls(const ShellMenu& m) {
  return {{"LTIAudioSFXVolume", {menu_rounded(m.working.sfx)}},
          {"LTIAudioMusicVolume", {menu_rounded(m.working.music)}},
          {"LTIAudioDialogVolume", {menu_rounded(m.working.dialog)}}};
}

// Reads `saved`, because LTIInputGeneralOptions writes there directly. The pad's sensitivity and
// the rumble are each sent under two names.
std::vector<MenuCall> shell_controls_page_calls(const ShellMenu& m) {
  const Settings& s = m.saved;
  return {{"LTIInputSetInvertMouse", {s.invert_mouse}},
          {"LTIInputSetMouseSense", {menu_rounded(s.mouse)}},
          {"LTIInputSetInvertJoystick", {s.invert_pad}},
          {"LTIInputSetJoySense", {menu_rounded(s.pad)}},
          {"LTIInputSetRumble", {s.rumble}},
          {"gameSensitivity", {menu_rounded(s.pad)}},
          {"gameRumble", {s.rumble}}};
}

// The size and refresh calls must stay the first two, since the Next and Prev commands cut the
// list after them. The video is passed in because a choice enters the settings only on apply.
std::vector<MenuCall> shell_video_page_calls(const ShellMenu& m, const Video& video) {
  const Settings& s = m.working;
  return {{"LTIVideoSetRes", {pause::video_size_text(video)}},
          {"LTIVideoSetRefresh", {pause::video_rate_text(video)}},
          {"LTIVideoSetMode", {num(s.wide)}},
          {"LTIVideoSetGamma", {menu_rounded(s.brightness)}},
          {"LTIVideoSetVideoViewDistance", {menu_rounded(s.view_distance)}},
          {"LTIVideoSetVSync", {num(s.vsync)}},
          {"LTISetGraphicDetail", {s.detail}}};
}

// Call names count from 1 while the array counts from 0: index 6 goes out as
// LTIVideoSetSwitchOpt7. Indexes 0, 3, 6 and 7 are sent as booleans, the rest as numbers.
std::vector<MenuCall> advanced_page_calls(const ShellMenu& m) {
  std::vector<MenuCall> out;
  for (int i = 0; i < 8; ++i) {
    const double v = m.saved.advanced[static_cast<std::size_t>(i)];
    const bool as_bool = i == 0 || i == 3 || i == 6 || i == 7;
    out.push_back({kq::format("LTIVideoSetSwitchOpt{}", i + 1),
                   {as_bool ? game::gui::FlashArg(v != 0) : game::gui::FlashArg(v)}});
  }
  return out;
}

// Saves the whole working copy, not just the page that was applied.
void commit_shell_settings(ShellMenu& m) {
  m.saved = m.working;
  send_saved(m);
}

// The first call takes the snapshot and sets up every page from it; later calls ignore the
// snapshot and return just what is queued.
std::vector<MenuCall> initial_shell_calls(ShellMenu& m, const Settings& snapshot) {
  std::vector<MenuCall> out;
  if (!m.initialised) {
    m.initialised = true;
    m.saved = snapshot;
    m.working = snapshot;
    pause::take_keymap_snapshot(m.keymap, snapshot.keys);
    out = {{"setPlatform", {std::string("PC")}},
           {"firstTimeLoad", {true}},
           {"setRegion", {std::string("US")}},
           {"setTerritory", {std::string("EN")}},
           {"disableOnline", {true}}};
    append(out, shell_game_page_calls(m));
    append(out, shell_audio_page_calls(m));
    append(out, shell_controls_page_calls(m));
    // The size and refresh calls are left to LTIVideoEnter, which is given the video in use.
    out.push_back({"LTIVideoSetGamma", {menu_rounded(m.saved.brightness)}});
    out.push_back({"LTIVideoSetVideoViewDistance", {menu_rounded(m.saved.view_distance)}});
    out.push_back({"LTIVideoSetVSync", {num(m.saved.vsync)}});
    out.push_back({"clearSaveGames", {}});
    for (const auto& e : m.saved.saves) out.push_back({"addSaveGame", pause::save_entry_args(e)});
    append(out, pause::keymap_page_calls(m.keymap));
  }
  // The exchange empties the queue, so each call goes out once. On the first load queued replies
  // follow the set-up calls.
  append(out, std::exchange(m.queued, {}));
  return out;
}

// Answers false for an unknown name or a number that does not read, and has then changed nothing.
bool handle_shell_command(ShellMenu& m, std::string_view name, std::string_view argument) {
  if (name == "exitGame") {
    m.update.exit = true;
  } else if (name == "Sound.Play" || name == "Sound.Loop") {
    m.update.sounds_to_play.emplace_back(argument);
  } else if (name == "Sound.Stop") {
    m.update.sounds_to_stop.emplace_back(argument);
  } else if (name == "preoperation") {
    const auto comma = argument.find(',');
    // "load, newGame, x" gives the list "load" and the operation "newGame". Without a comma the
    // whole text is the list and the operation stays empty.
    const auto list = trim_ascii_space(argument.substr(0, comma));
    std::string op;
    if (comma != std::string_view::npos) {
      const auto rest = argument.substr(comma + 1);
      op = std::string(trim_ascii_space(rest.substr(0, rest.find(','))));
    }
    // The saves are queued ahead of preopComplete, so the movie has the list when it hears that
    // the step is done.
    if (list == "load") queue_save_list(m);
    m.queued.push_back({"preopComplete", {true, op}});
    static constexpr std::string_view kKept[] = {"newGame",      "autoSave",     "continue",
                                                 "autoContinue", "loadSaveGame", "deleteSaveGame"};
    // The operation waits here for onlineSaveProfile. One that is not listed leaves an earlier
    // pending one in place.
    if (std::find(std::begin(kKept), std::end(kKept), op) != std::end(kKept)) m.pending_op = op;
  } else if (name == "LoadSaveGame") {
    // -1 continues, 0..4294967295 names a slot, any other number clears the request.
    const auto v = parse_int<std::int64_t>(trim_ascii_space(argument));
    // Text that is no integer leaves an earlier slot request standing, whereas a number out of
    // range, such as -2, clears it.
    if (!v) return false;
    if (*v == -1)
      m.update.continue_game = true;
    else if (*v >= 0 && *v <= 4294967295)
      m.update.load_slot = static_cast<std::uint32_t>(*v);
    else
      m.update.load_slot.reset();
  } else if (name == "DeleteSaveGame") {
    const auto n = pause::menu_unsigned(argument);
    if (!n) return false;
    // The entry leaves the saved list without waiting for the game to act on delete_slot. With no
    // match the list stays as it is and the request is still made.
    std::erase_if(m.saved.saves, [&](const SaveEntry& e) { return e.number == *n; });
    m.update.delete_slot = *n;
  } else if (name == "videoBrightness") {
    const auto v = menu_number(argument);
    if (!v) return false;
    // Both copies are written, so neither a cancel nor a later commit of the working copy brings
    // the old brightness back.
    m.saved.brightness = m.working.brightness = std::clamp(*v, 0.0, 100.0);
    send_saved(m);
  } else if (name == "pressStartEnabled") {
    // Anything but the exact text "false" counts as enabled, empty text included.
    m.press_start = argument != "false";
  } else if (name == "onlineSaveProfile") {
    // Taking the operation out means one kept operation gets one reply; with none pending nothing
    // is queued.
    if (auto op = std::exchange(m.pending_op, std::nullopt))
      m.queued.push_back({"saveCompleteContinue", {*op}});
  } else if (name == "onlineSetParameters") {
    const auto sep = argument.find(", ");
    // The separator is a comma and a space, hence the step of 2: "profileCharacter, 2" picks
    // "dario". Other values keep the present character.
    if (sep != std::string_view::npos && argument.substr(0, sep) == "profileCharacter") {
      const auto v = trim_ascii_space(argument.substr(sep + 2));
      if (v == "1")
        m.profile_character = "torben";
      else if (v == "2")
        m.profile_character = "dario";
      else if (v == "3")
        m.profile_character = "rosalyn";
    }
  } else if (name == "onlineLTIIsConnected") {
    const auto v = trim_ascii_space(argument);
    if (v == "1" || v == "2" || v == "4") m.queued.push_back({"LTIgotoGame", {}});
  } else {
    return false;
  }
  return true;
}

bool handle_options_command(ShellMenu& m, std::string_view name, std::string_view argument,
                            const Video& in_use, const std::vector<Mode>& modes) {
  // The key-map page sees every command first; the names below are tried only when it does not
  // claim one.
  const auto keymap =
      pause::handle_keymap_page_command(m.keymap, name, argument, m.queued, m.keymap_requests);
  if (keymap != pause::KeymapAnswer::NotKeymap) {
    // The committed keys go into both copies, so a later commit of `working` cannot restore the
    // old bindings.
    if (name == "LTIInputKMApplyChanges") m.saved.keys = m.working.keys = m.keymap.committed;
    return keymap == pause::KeymapAnswer::Handled;
  }
  const int direction = name.find("Next") != std::string_view::npos ? 1 : -1;
  if (name == "LTIVideoEnter") {
    m.video_choice = in_use;
    m.working = m.saved;
    append(m.queued, shell_video_page_calls(m, in_use));
  } else if (name == "LTIVideoCancel") {
    m.video_choice.reset();
    m.working = m.saved;
  } else if (name == "LTIVideoDefault") {
    const Settings d = default_video_settings();
    m.working.brightness = d.brightness;
    m.working.view_distance = d.view_distance;
    m.working.vsync = d.vsync;
    append(m.queued, shell_video_page_calls(m, in_use));
  } else if (name == "LTIVideoNextRes" || name == "LTIVideoPrevRes" ||
             name == "LTIVideoNextRefresh" || name == "LTIVideoPrevRefresh") {
    // Steps on from the last choice, or from the video in use when nothing has been chosen yet.
    const Video from = m.video_choice.value_or(in_use);
    m.video_choice = name.ends_with("Res") ? pause::step_resolution(from, modes, in_use.width,
                                                                    in_use.height, direction)
                                           : pause::step_refresh(from, modes, direction);
    auto calls = shell_video_page_calls(m, *m.video_choice);
    // Keeps the size and refresh calls; the page's other values have not changed.
    calls.resize(2);
    append(m.queued, std::move(calls));
  } else if (name == "LTIVideoApplyChanges") {
    // Drops a request left from an earlier apply, so choosing the video already in use asks for no
    // change.
    m.video_to_apply.reset();
    if (auto choice = std::exchange(m.video_choice, std::nullopt)) {
      m.working.video = *choice;
      if (!same_video(*choice, in_use)) m.video_to_apply = *choice;
    }
    commit_shell_settings(m);
  } else if (name == "LTIVideoSetGamma") {
    const auto v = menu_number(argument);
    if (!v) return false;
    m.working.brightness = std::clamp(*v, 0.0, 100.0);
  } else if (name == "LTIVideoSwitchMode") {
  } else if (name == "LTIVideoSwitchOpt1") {
    const auto x = menu_number(argument);
    // Written as a negated range so that a NaN is refused too.
    if (!x || !(*x >= 10 && *x < 80)) return false;
    // The tens pick the switch and the rest is its value: 35 stores 5 at index 2, and 71 stores 1
    // at index 7. Index 6 is not reached here; videoShaderSetting sets it.
    const int tens = static_cast<int>(std::floor(*x / 10));
    const double v = *x - 10.0 * tens;
    const std::size_t index = tens == 7 ? 7 : static_cast<std::size_t>(tens - 1);
    m.saved.advanced[index] = m.working.advanced[index] = v;
    send_saved(m);
  } else if (name == "LTIVideoAdvanceEnter") {
    append(m.queued, advanced_page_calls(m));
  } else if (name == "LTIInputGeneralEnter") {
    m.working = m.saved;
    append(m.queued, shell_controls_page_calls(m));
  } else if (name == "LTIInputGeneralOptions") {
    const auto amp = argument.find('&');
    if (amp == std::string_view::npos) return false;
    const auto option = trim_ascii_space(argument.substr(0, amp));
    const auto value = trim_ascii_space(argument.substr(amp + 1));
    const bool b = value == "1" || value == "true";
    // Writes the field only once the number has read, so bad text leaves the saved value alone.
    auto number = [&](double& field) {
      const auto v = menu_number(value);
      if (!v) return false;
      field = std::clamp(*v, 0.0, 100.0);
      return true;
    };
    if (option == "1") {
      if (!number(m.saved.mouse)) return false;
    } else if (option == "2")
      m.saved.invert_mouse = b;
    else if (option == "3") {
      if (!number(m.saved.pad)) return false;
    } else if (option == "4")
      m.saved.rumble = b;
    else if (option == "5")
      m.saved.invert_pad = b;
    else
      return false;
    // Here the copy runs from `saved` to `working`, the reverse of a commit, because the option
    // was written straight to `saved`.
    m.working = m.saved;
    send_saved(m);
  } else if (name == "LTIPauseItemChanged") {
    return handle_item(m, argument);
  } else {
    return false;
  }
  return true;
}

}  // namespace kq::alpha::frontend
