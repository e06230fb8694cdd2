// The `Sound` table's cue natives: each queues a cue request for the game's sound side, placed
// at an object or, without one, an interface sound.
#include "kq-game/api/api_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::game {

namespace {

struct CueArgs {
  std::optional<std::uint32_t> at;
  std::string cue;
};

// Two arguments, the second a string; a first argument that is no guid, or the guid 0,
// leaves the cue unplaced.
std::optional<CueArgs> read_cue_args(lua_State* L) {
  if (lua_gettop(L) < 2) return std::nullopt;
  auto cue = read_string(L, 2);
  if (!cue) return std::nullopt;
  CueArgs args{read_guid(L, 1), std::move(*cue)};
  if (args.at == 0u) args.at.reset();
  return args;
}

int cue_sound(lua_State* L, HostContext& host) {
  if (auto a = read_cue_args(L)) push_request(host, request::CueSound{a->at, std::move(a->cue)});
  return native_ok(L, 0);
}

int stop_sound(lua_State* L, HostContext& host) {
  if (auto a = read_cue_args(L)) push_request(host, request::StopSound{a->at, std::move(a->cue)});
  return native_ok(L, 0);
}

}  // namespace

std::expected<void, std::string> register_sound_cue_natives(LuaParts& parts, std::shared_ptr<HostContext> host) {
  static const NativeEntry kCues[] = {{"CueSound", cue_sound}, {"StopSound", stop_sound}};
  return register_native_table(parts, std::move(host), "Sound", kCues);
}

}  // namespace kq::game
