// The `VO` table: voice lines cued with or without subtitles, and cancelled by speaker and cue.
// The host looks after the lines from their cue on.
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// A speaker guid other than 0.
std::optional<Guid> speaker_arg(lua_State* L) {
  // An empty optional does not equal 0, so only a real 0 is reset. A missing speaker and guid 0
  // thus end up the same, both when cueing and when cancelling.
  auto g = read_guid(L, 1);
  if (g == 0u) g.reset();
  return g;
}

// Returns false before an id is taken or anything is queued if the text is missing.
int cue(lua_State* L, HostContext& host, bool subtitled) {
  if (arg_count(L) < 2) return one_bool(L, false);
  auto text = read_text(L, 2);
  if (!text) return one_bool(L, false);
  auto speaker = speaker_arg(L);
  LuaRef callback = lua_type(L, 3) == LUA_TFUNCTION ? keep_value(L, host, 3) : LuaRef{};
  // This id ties together the voice line, its pending subtitle, the Say request and a later Hush.
  std::uint32_t id = ++host.line_counter;
  if (subtitled && !host.subtitles_off) host.pending_subtitle_lines.push_back(id);
  // The line gets a copy of the text because the request below moves the original away; swapping
  // the two would leave the line without its cue, which cancel compares.
  host.voice_lines.push_back({false, std::nullopt, std::move(callback), speaker, *text, id});
  push_request(host, request::Say{id, speaker, std::move(*text)});
  return one_bool(L, true);
}

int cue_subtitled(lua_State* L, HostContext& host) { return cue(L, host, true); }
int cue_silent(lua_State* L, HostContext& host) { return cue(L, host, false); }

// Stops the speaker's lines that match the cue regardless of case, or all of that speaker's lines
// if no cue is given. An empty speaker matches only lines cued without one. The rest keep their
// order, and the callbacks of stopped lines are dropped without being called here.
int cancel(lua_State* L, HostContext& host) {
  auto speaker = speaker_arg(L);
  auto cue_text = read_text(L, 2);
  std::vector<VoiceLine> rest;
  std::vector<std::uint32_t> stopped;
  for (auto& line : host.voice_lines) {
    bool match = line.speaker == speaker && (!cue_text || kq::ascii_iequals(line.cue, *cue_text));
    if (match) stopped.push_back(line.id);
    else rest.push_back(std::move(line));
  }
  host.voice_lines = std::move(rest);
  host.prints.push_back(kq::format("VO.Cancel({}, {}): speaker {:?}, stops lines {:?}", lua_value_text(L, 1),
                                   lua_value_text(L, 2), speaker, stopped));
  for (auto id : stopped) push_request(host, request::Hush{id});
  return no_values(L);
}

constexpr NativeEntry kVo[] = {
    {"Cue", cue_subtitled},
    {"CueWithoutSubtitles", cue_silent},
    {"Cancel", cancel},
    {"AddSequence", shared_nothing},
    {"RemoveSequence", shared_nothing},
};

}  // namespace

std::span<const NativeEntry> vo_natives() { return kVo; }

}  // namespace kq::game::api
