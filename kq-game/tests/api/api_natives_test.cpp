/*
 * Checks how native functions are put into script tables, and then the sound natives of a ready
 * host. Two small natives defined here show the calling convention: read the arguments, change the
 * context or queue a request, and then report success with a number of results or fail with a
 * message. The sound tests send tables of calls through `expect_calls`, each in a fresh host, and
 * the rows of a table build on one another.
 */
#include <gtest/gtest.h>

#include "kq-game/api/api_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

// Argument 1 must be a real string: the test passes the number 1 and gets the error. The check
// comes before any change, so a failed call leaves the state and the queue untouched.
int set_state(lua_State* L, HostContext& host) {
  auto name = read_string(L, 1);
  if (!name) return native_fail(L, "Sys.RequestGameState: the state must be a string");
  host.game_state = *name;
  push_request(host, request::GameState{*name});
  return native_ok(L, 0);
}

// A guid that cannot be read and a guid without an object both end up at `end()`, and the script
// then gets no value at all rather than nil.
int health_of(lua_State* L, HostContext& host) {
  auto guid = read_guid(L, 1);
  auto it = guid ? host.objects.find(*guid) : host.objects.end();
  if (it == host.objects.end()) return native_ok(L, 0);
  lua_pushnumber(L, it->second.health);
  return native_ok(L, 1);
}

TEST(ApiNatives, TablesAndWrapping) {
  auto host = testing::make_host();
  const NativeEntry sys[] = {{"RequestGameState", set_state}};
  const NativeEntry atmosphere[] = {{"Health", health_of}};
  ASSERT_TRUE(register_native_table(host->lua, host->context, "Sys", sys));
  // The dotted name places the table inside another one, so scripts reach it as
  // `Graphics.Atmosphere`.
  ASSERT_TRUE(register_native_table(host->lua, host->context, "Graphics.Atmosphere", atmosphere));
  lua_State* L = host->L();
  testing::run_lua(L, "Sys.RequestGameState('Menu')");
  EXPECT_EQ(host->context->game_state, "Menu");
  EXPECT_EQ(testing::lua_error_of(L, "\nSys.RequestGameState(1)"),
            "test:2: Sys.RequestGameState: the state must be a string");
  EXPECT_EQ(testing::lua_number(L, "return Graphics.Atmosphere.Health(1)"), 100);
  // Counting with `select` tells an empty result from a nil, which would count as 1.
  EXPECT_EQ(testing::lua_string(L, "return tostring(select('#', Graphics.Atmosphere.Health(5)))"), "0");
  run_requests(*host, "api");
  // The request queued by `set_state` reaches the log when the requests are run, not when the
  // script calls the native.
  EXPECT_EQ(host->log[2], "  command GameState(\"Menu\")");
}

TEST(SoundNatives, CuesFadesAndPitch) {
  auto host = testing::make_host();
  // nil, 0 and a non-guid all mean a sound without a position, while a cue that is not a string
  // queues nothing. Fading down defaults to level 0.3 and fading up goes to 1.0, both over 0.5
  // seconds. Deactivating a pitch sends the neutral 1.0.
  const std::vector<testing::ApiCall> calls = {
      {"Sound.CueSound(nil, 'click')", {"CueSound { at: None, cue: \"click\" }"}},
      {"Sound.CueSound(0, 'click')", {"CueSound { at: None, cue: \"click\" }"}},
      {"Sound.CueSound(12, 'boom')", {"CueSound { at: Some(12), cue: \"boom\" }"}},
      {"Sound.CueSound('x', 'boom')", {"CueSound { at: None, cue: \"boom\" }"}},
      {"Sound.StopSound(12, 'boom')", {"StopSound { at: Some(12), cue: \"boom\" }"}},
      {"Sound.CueSound(12, 5)"},
      {"Sound.CueSound('boom')"},
      {"Sound.FadeCategoryDown('music')", {"FadeSound { category: \"music\", level: 0.3, seconds: 0.5 }"}},
      {"Sound.FadeCategoryDown('music', 0.1, 3)", {"FadeSound { category: \"music\", level: 0.1, seconds: 3.0 }"}},
      {"Sound.FadeCategoryUp('music', 2)", {"FadeSound { category: \"music\", level: 1.0, seconds: 2.0 }"}},
      {"Sound.FadeCategoryUp(3)"},
      {"Sound.PitchCategoryActivate('fx')", {"PitchSound { category: \"fx\", pitch: 1.0, seconds: 0.5 }"}},
      {"Sound.PitchCategoryActivate('fx', 0.5, 1)", {"PitchSound { category: \"fx\", pitch: 0.5, seconds: 1.0 }"}},
      {"Sound.PitchCategoryDeactivate('fx')", {"PitchSound { category: \"fx\", pitch: 1.0, seconds: 0.5 }"}},
      {"Sound._GetLibVersion(), Sound.GetAudioDir()", {}, "2:10,\"data\\\\Audios\""},
  };
  testing::expect_calls(*host, calls);
}

TEST(SoundNatives, ReverbPresets) {
  auto host = testing::make_host();
  const std::string twelve = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12";
  // A definition needs twelve numbers after the name, so the first row, with eleven, stores
  // nothing; numbers beyond twelve land in `unk_extra`. Choosing a preset queues no request and
  // ignores case, and a failed choice keeps the earlier one. That is why SetReverb(1) still sends
  // "Cave", which was defined under 3.
  const std::vector<testing::ApiCall> calls = {
      {"Sound.DefineReverbPreset(3, 'Hall', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)"},
      {"Sound.SetReverbPreset(3)", {}, "1:false"},
      {"Sound.DefineReverbPreset(3, 'Hall', " + twelve + ", 'x', 13)"},
      {"Sound.DefineReverbPreset(3, 'Cave', " + twelve + ", 13, 14)"},
      {"Sound.SetReverbPreset('cAVE')", {}, "1:true"},
      {"Sound.SetReverbPreset('Hall'), Sound.SetReverbPreset({}), Sound.SetReverbPreset()", {}, "3:false,false,false"},
      {"Sound.SetReverb(1)",
       {"Reverb(Some(ReverbPreset { name: \"Cave\", room: 1.0, room_hf: 2.0, room_rolloff: 3.0, decay_time: 4.0, "
        "decay_hf_ratio: 5.0, reflections: 6.0, reflections_delay: 7.0, reverb: 8.0, reverb_delay: 9.0, "
        "diffusion: 10.0, density: 11.0, hf_reference: 12.0, unk_extra: [13.0, 14.0] }))"}},
      {"Sound.SetReverb(true)"},
      {"Sound.SetReverb()", {"Reverb(None)"}},
      {"Sound.DefineReverbPreset('x', 'Hall', " + twelve + ")"},
      {"Sound.DefineReverbPreset(4, 5, " + twelve + ")"},
  };
  testing::expect_calls(*host, calls);
  // One preset remains: 'Cave' holds the place of number 3, and the definitions with a non-numeric
  // id or a non-string name were refused.
  ASSERT_EQ(host->context->reverb.presets.size(), 1u);
  EXPECT_TRUE(host->context->reverb.presets[0].second.unk_extra.size() == 2);
}

TEST(SoundNatives, Music) {
  auto host = testing::make_host();
  auto& m = host->context->music;
  // Moving to the same state again queues nothing, because its cue is already the current one.
  // Once the cues are cleared, the same call does queue a change, to None. Locking and dynamic
  // music are switched on by `true` but not by 1. The nil ahead of each flag is the setter's
  // missing result, filled in by the argument list.
  const std::vector<testing::ApiCall> calls = {
      {"Sound.SetFactionMusic('VZ_Music')"},
      {"Sound.SetRootFactionRegionMusic('Root')"},
      {"Sound.BindMusicCue('Combat', 'drums')"},
      {"Sound.TransitionMusic('COMBAT')", {"Music(Some(\"drums\"))"}},
      {"Sound.TransitionMusic('combat')"},
      {"Sound.ClearMusicCues('combat')"},
      {"Sound.TransitionMusic('combat')", {"Music(None)"}},
      {"Sound.LockFactionMusic(1), Sound.IsFactionLockedMusic()", {}, "2:nil,false"},
      {"Sound.LockFactionMusic(true), Sound.IsFactionLockedMusic()", {}, "2:nil,true"},
      {"Sound.SetDynamicMusic(1), Sound.IsDynamicMusic()", {}, "2:nil,false"},
      {"Sound.SetDynamicMusic(true), Sound.IsDynamicMusic()", {}, "2:nil,true"},
      {"Sound.AddMusicSourcePlaylist('radio')"},
      {"Sound.AddCueToMusicSourcePlaylist('radio', 'song')"},
      {"Sound.AddFactionMusic(1), Sound.AddMusicState(), Sound.AddMusicTransition(), "
       "Sound.SetActionThresholdsMusic(), Sound.SetActionLevelsMusic(), Sound.LockActionLevelMusic()",
       {}, "5:nil,nil,nil,nil,nil"},  // no values, made one nil each but the last by the list
  };
  testing::expect_calls(*host, calls);
  // Source names are stored in lower case, whatever the script wrote.
  EXPECT_EQ(m.source, "vz_music");
  EXPECT_EQ(m.root_source, "root");
  EXPECT_EQ(m.playlists.size(), 1u);
  testing::expect_calls(*host, {{"Sound.ClearMusicSourcePlaylist('radio')"}, {"Sound.ActivateFactionRegionMusic()"}});
  EXPECT_TRUE(m.active);
  // Clearing a playlist removes its cues but keeps the playlist's own entry.
  EXPECT_TRUE(m.playlists.begin()->second.empty());
}

}  // namespace
}  // namespace kq::game
