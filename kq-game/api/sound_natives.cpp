// The `Sound` table: cues at objects, category fades and pitch, reverb presets and the music
// controls. Music and reverb keep their state in the host and queue a request only when that
// state says the audible result changes.
#include "kq-core/ascii.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// The arguments that starting and stopping a cue have in common. An empty `at` means the cue has
// no place.
struct CueArgs {
  std::optional<Guid> at;
  std::string cue;
};

// Two arguments, the second a string; a first argument that is no guid, or the guid 0,
// leaves the cue unplaced.
std::optional<CueArgs> read_cue_args(lua_State* L) {
  if (arg_count(L) < 2) return std::nullopt;
  auto cue = read_text(L, 2);
  if (!cue) return std::nullopt;
  CueArgs args{read_guid(L, 1), std::move(*cue)};
  // An empty optional never equals 0, so this needs no separate test; a guid of 0 is turned into
  // the same empty state.
  if (args.at == 0u) args.at.reset();
  return args;
}

int cue_sound(lua_State* L, HostContext& host) {
  // A failed read queues nothing and raises no error. StopSound reads its arguments through the
  // same helper, so both treat the guid 0 alike.
  if (auto a = read_cue_args(L)) push_request(host, request::CueSound{a->at, std::move(a->cue)});
  return no_values(L);
}

int stop_sound(lua_State* L, HostContext& host) {
  if (auto a = read_cue_args(L)) push_request(host, request::StopSound{a->at, std::move(a->cue)});
  return no_values(L);
}

// A level, pitch or fade time the mixer cannot hold is refused: a NaN bus level never recovers.
int fade_down(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3})) return refuse_non_finite(L, bad);
  if (auto c = read_text(L, 1)) {
    // The second argument is the level and the third the fade time. Without them the category goes
    // to 0.3 over 0.5.
    push_request(host, request::FadeSound{std::move(*c), read_f32(L, 2).value_or(0.3f),
                                          read_f32(L, 3).value_or(0.5f)});
  }
  return no_values(L);
}

int fade_up(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  // The way back up always ends at level 1, so the second argument here is the time and not a
  // level as in fade_down.
  if (auto c = read_text(L, 1))
    push_request(host, request::FadeSound{std::move(*c), 1.0f, read_f32(L, 2).value_or(0.5f)});
  return no_values(L);
}

int pitch_on(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3})) return refuse_non_finite(L, bad);
  if (auto c = read_text(L, 1)) {
    // The pitch defaults to 1, the same value pitch_off returns to, and the time to 0.5.
    push_request(host, request::PitchSound{std::move(*c), read_f32(L, 2).value_or(1.0f),
                                           read_f32(L, 3).value_or(0.5f)});
  }
  return no_values(L);
}

int pitch_off(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  // As in fade_up, the target is fixed at 1 and the only number read is the time.
  if (auto c = read_text(L, 1))
    push_request(host, request::PitchSound{std::move(*c), 1.0f, read_f32(L, 2).value_or(0.5f)});
  return no_values(L);
}

// Call this after the reverb state has been changed, since the selection works from that state. An
// empty answer means there is nothing to queue.
void queue_reverb(HostContext& host) {
  if (auto r = select_reverb_request(host.reverb)) push_request(host, std::move(*r));
}

std::optional<std::int64_t> preset_number(lua_State* L, int index) {
  auto v = read_number(L, index);
  if (!v) return std::nullopt;
  // A plain cast of a number outside the 64-bit range is undefined in C++; the saturating one
  // keeps such a number at the limit.
  return kq::sat_cast<std::int64_t>(*v);
}

int define_reverb_preset(lua_State* L, HostContext& host) {
  auto number = preset_number(L, 1);
  auto name = read_text(L, 2);
  if (!number || !name) return no_values(L);
  std::vector<float> values;
  for (int i = 3; i <= arg_count(L); ++i) {
    auto v = read_f32(L, i);
    // Reading stops at the first argument that is no number. A gap at argument 9 leaves only the
    // six values from 3 to 8, and the preset is then dropped below.
    if (!v) break;
    values.push_back(*v);
  }
  // Twelve values after the number and the name make 14 arguments the least that defines a preset.
  // This also guards the fixed loop and the begin() + 12 below.
  if (values.size() < 12) return no_values(L);
  ReverbPreset p;
  p.name = std::move(*name);
  // The order of these pointers is the order of the script's arguments: argument 3 fills room and
  // argument 14 fills hf_reference. Moving an entry changes what existing calls mean.
  float* fields[] = {&p.room,           &p.room_hf,     &p.room_rolloff,      &p.decay_time,
                     &p.decay_hf_ratio, &p.reflections, &p.reflections_delay, &p.reverb,
                     &p.reverb_delay,   &p.diffusion,   &p.density,           &p.hf_reference};
  for (size_t i = 0; i < 12; ++i) *fields[i] = values[i];
  // Values past the twelfth are kept in their order; a call with 15 arguments leaves one here.
  p.unk_extra.assign(values.begin() + 12, values.end());
  // The old entry goes first, so a number occurs once in the list. A redefined preset moves to the
  // end, which matters when two presets share a name, as the search by name takes the first match.
  std::erase_if(host.reverb.presets, [&](const auto& e) { return e.first == *number; });
  host.reverb.presets.emplace_back(*number, std::move(p));
  // The new definition may belong to the preset now selected, so the request is worked out again.
  queue_reverb(host);
  return no_values(L);
}

int set_reverb_preset(lua_State* L, HostContext& host) {
  auto number = preset_number(L, 1);
  // The same argument is read both ways, as a number and as a name. If it reads as a number, the
  // name is not used.
  auto name = read_text(L, 1);
  if (!number && !name) return one_bool(L, false);
  for (const auto& [n, preset] : host.reverb.presets) {
    // The name is only dereferenced when there is no number, and the test above has made sure that
    // one of the two is there. Names match without regard to ASCII case.
    if (number ? n == *number : kq::ascii_iequals(preset.name, *name)) {
      host.reverb.selected = n;
      queue_reverb(host);
      return one_bool(L, true);
    }
  }
  return one_bool(L, false);
}

int set_reverb(lua_State* L, HostContext& host) {
  // A boolean is taken as it is and a number is on unless it is 0; anything else, or no argument,
  // switches reverb off.
  bool on = lua_type(L, 1) == LUA_TBOOLEAN ? lua_toboolean(L, 1) != 0
                                           : read_number(L, 1).value_or(0) != 0;
  host.reverb.reverb_on = on;
  queue_reverb(host);
  return no_values(L);
}

// Takes the selector's answer as it comes: an empty one means the music needs no request.
void queue_music(HostContext& host, std::optional<request::Music> m) {
  if (m) push_request(host, std::move(*m));
}

int set_faction_music(lua_State* L, HostContext& host) {
  // The source is stored in lower case and nothing is queued here; the selection runs when region
  // music is activated or the lock is set.
  if (auto s = read_text(L, 1)) host.music.source = kq::ascii_lower(*s);
  return no_values(L);
}

int set_root_region_music(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) host.music.root_source = kq::ascii_lower(*s);
  return no_values(L);
}

int activate_region_music(lua_State* L, HostContext& host) {
  // The flag has to be set before the selection, which is handed the whole music state.
  host.music.active = true;
  queue_music(host, select_faction_music(host.music));
  return no_values(L);
}

int lock_faction_music(lua_State* L, HostContext& host) {
  // Only the boolean true locks; a missing argument or a number unlocks. The selection then runs
  // again, in case the change calls for other music.
  host.music.locked = lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1);
  queue_music(host, select_faction_music(host.music));
  return no_values(L);
}

int is_faction_locked(lua_State* L, HostContext& host) { return one_bool(L, host.music.locked); }

int set_dynamic_music(lua_State* L, HostContext& host) {
  // The setting is only recorded, for IsDynamicMusic to read back and for the functions that are
  // given the music state; no request is queued.
  host.music.dynamic = lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1);
  return no_values(L);
}

int is_dynamic_music(lua_State* L, HostContext& host) { return one_bool(L, host.music.dynamic); }

int transition(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) queue_music(host, transition_music(host.music, *s));
  return no_values(L);
}

int bind_cue(lua_State* L, HostContext& host) {
  auto state = read_text(L, 1), cue = read_text(L, 2);
  // Scripts pass the state first and the cue second, while this helper takes the cue first. Both
  // are strings, so the compiler would not notice a swap.
  if (state && cue) bind_music_cue(host.music, *cue, *state);
  return no_values(L);
}

int clear_cues(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) clear_music_cues(host.music, *s);
  return no_values(L);
}

int add_playlist(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) add_music_playlist(host.music, *s);
  return no_values(L);
}

int add_cue_to_list(lua_State* L, HostContext& host) {
  auto list = read_text(L, 1), cue = read_text(L, 2);
  if (list && cue) add_cue_to_playlist(host.music, *list, *cue);
  return no_values(L);
}

int clear_playlist(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) clear_music_playlist(host.music, *s);
  return no_values(L);
}

int lib_version(lua_State* L, HostContext&) { return one_number(L, 10); }
int audio_dir(lua_State* L, HostContext&) { return one_text(L, "data\\Audios"); }

// These two go into the `Sound` table in an earlier registration step than kSound.
constexpr NativeEntry kLibrary[] = {{"_GetLibVersion", lib_version}, {"GetAudioDir", audio_dir}};

// The six names at the end are accepted and do nothing, so a script that calls them goes on
// instead of failing on a nil field.
constexpr NativeEntry kSound[] = {
    {"CueSound", cue_sound},
    {"StopSound", stop_sound},
    {"FadeCategoryDown", fade_down},
    {"FadeCategoryUp", fade_up},
    {"PitchCategoryActivate", pitch_on},
    {"PitchCategoryDeactivate", pitch_off},
    {"DefineReverbPreset", define_reverb_preset},
    {"SetReverbPreset", set_reverb_preset},
    {"SetReverb", set_reverb},
    {"SetFactionMusic", set_faction_music},
    {"SetRootFactionRegionMusic", set_root_region_music},
    {"ActivateFactionRegionMusic", activate_region_music},
    {"BindMusicCue", bind_cue},
    {"ClearMusicCues", clear_cues},
    {"TransitionMusic", transition},
    {"AddMusicSourcePlaylist", add_playlist},
    {"AddCueToMusicSourcePlaylist", add_cue_to_list},
    {"ClearMusicSourcePlaylist", clear_playlist},
    {"LockFactionMusic", lock_faction_music},
    {"IsFactionLockedMusic", is_faction_locked},
    {"SetDynamicMusic", set_dynamic_music},
    {"IsDynamicMusic", is_dynamic_music},
    {"AddFactionMusic", shared_nothing},
    {"AddMusicState", shared_nothing},
    {"AddMusicTransition", shared_nothing},
    {"SetActionThresholdsMusic", shared_nothing},
    {"SetActionLevelsMusic", shared_nothing},
    {"LockActionLevelMusic", shared_nothing},
};

}  // namespace

std::span<const NativeEntry> sound_library_natives() { return kLibrary; }
std::span<const NativeEntry> sound_natives() { return kSound; }

}  // namespace kq::game::api
