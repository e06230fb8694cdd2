/*
 * Exercises the voice, system, network, debug and freebie natives, which mostly turn script
 * arguments into commands or plain settings. Voice lines carry the most state: a cue takes an id
 * and is remembered, and a later cancel picks lines by speaker and cue name. The remaining rows
 * concentrate on how arguments are read, with text, negative, fractional and absent values beside
 * ordinary ones.
 */
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(VoNatives, CueAndCancel) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // The callback has to exist as a global before the table runs, because a row passes it by name.
  testing::run_lua(host->L(), "cb = function() end");
  const std::vector<ApiCall> calls = {
      {"VO.Cue(0, 'hello')", {"Say { id: 1, speaker: None, cue: \"hello\" }"}, "1:true"},
      {"VO.Cue(5)", {}, "1:false"},
      {"VO.Cue(5, 7)", {}, "1:false"},
      {"VO.Cue(5, 'Line_A', cb)", {"Say { id: 2, speaker: Some(5), cue: \"Line_A\" }"}, "1:true"},
      {"VO.CueWithoutSubtitles(5, 'line_b')", {"Say { id: 3, speaker: Some(5), cue: \"line_b\" }"}, "1:true"},
      {"VO.Cue(6, 'line_a')", {"Say { id: 4, speaker: Some(6), cue: \"line_a\" }"}, "1:true"},
      {"VO.Cancel(5, 'LINE_A')", {"Hush(2)"}},
      {"VO.Cancel(5)", {"Hush(3)"}},
      {"VO.Cancel(0)", {"Hush(1)"}},
      {"VO.Cancel(9, 'x')"},
      {"VO.AddSequence(1)", {}, "0:"},
      {"VO.RemoveSequence(1)", {}, "0:"},
      {"VO.PRIORITY_CINEMATIC, VO.PRIORITY_SCRIPTED_FREEPLAY", {}, "2:0,4"},
  };
  testing::expect_calls(*host, calls);
  EXPECT_EQ(c.pending_subtitle_lines, (std::vector<std::uint32_t>{1, 2, 4}));
  // Must hold before element 0 is read; an ASSERT ends the test where an EXPECT would go on.
  ASSERT_EQ(c.voice_lines.size(), 1u);
  EXPECT_EQ(c.voice_lines[0].id, 4u);
  // A cancel that matches nothing is printed too, with an empty list.
  EXPECT_EQ(c.prints, (std::vector<std::string>{
                          "VO.Cancel(5, \"LINE_A\"): speaker Some(5), stops lines [2]",
                          "VO.Cancel(5, nil): speaker Some(5), stops lines [3]",
                          "VO.Cancel(0, nil): speaker None, stops lines [1]",
                          "VO.Cancel(9, \"x\"): speaker Some(9), stops lines []",
                      }));
  // With subtitles off a line is still spoken and takes id 5, but adds nothing to the three
  // pending subtitles.
  c.subtitles_off = true;
  testing::expect_calls(*host, {{"VO.Cue(0, 'quiet')", {"Say { id: 5, speaker: None, cue: \"quiet\" }"}, "1:true"}});
  EXPECT_EQ(c.pending_subtitle_lines.size(), 3u);
}

TEST(SysNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // StringToGuid takes text only, trims blanks, and strips a single 0x, so '0x0x5' fails. The
  // largest guid is 4294967295; one more gives nil. A request maximum of -4 becomes 0, 12.9
  // becomes 12, and text leaves the old value.
  const std::vector<ApiCall> calls = {
      {"Sys.StringToGuid('0x1F'), Sys.StringToGuid(' 42 '), Sys.StringToGuid('0X+ff')", {},
       "3:guid:31,guid:42,guid:255"},
      {"Sys.StringToGuid('0x'), Sys.StringToGuid('-5'), Sys.StringToGuid('4294967296')", {}, "3:nil,nil,nil"},
      {"Sys.StringToGuid('0x0x5'), Sys.StringToGuid(''), Sys.StringToGuid(31)", {}, "3:nil,nil,nil"},
      {"Sys.StringToGuid('+7'), Sys.StringToGuid('4294967295')", {}, "2:guid:7,guid:4294967295"},
      {"StringToGuid == Sys.StringToGuid", {}, "1:true"},
      {"Sys.GuidToString(31), Sys.GuidToString('31')", {}, "2:\"31\",\"nil\""},
      {"Sys.TutorialsEnabled(), Sys.SubtitlesEnabled(), Sys.GetINIBriefing()", {}, "3:true,true,false"},
      {"Sys.GetSkipMission()", {}, "1:nil"},
      {"Sys.SetSkipMission('c2')"},
      {"Sys.GetSkipMission()", {}, "1:\"c2\""},
      {"Sys.SetSkipMission('')"},
      {"Sys.GetSkipMission()", {}, "1:nil"},
      {"Sys.GetForceNewGame(1)", {}, "1:nil"},
      {"Sys.RequestAutosave(1)", {"Save { slot: \"autosave\" }"}},
      {"Sys.RequestGameState('Menu')", {"GameState(\"Menu\")"}},
      {"Sys.RequestGameState(3)"},
      {"Sys.GetLevelName(), Sys.GetIgnoreLayers()", {}, "2:\"vz\",{}"},
      {"Sys.SetAssetRequestMax(-4), Sys.GetAssetRequestMax()", {}, "2:nil,0"},
      {"Sys.SetAssetRequestMax(12.9), Sys.GetAssetRequestMax()", {}, "2:nil,12"},
      {"Sys.SetAssetRequestMax('x'), Sys.GetAssetRequestMax()", {}, "2:nil,12"},
      {"Net.IsServer(), Net.IsClient(), Net.IsActive(), Net.IsMultiplayer()", {}, "4:true,false,false,false"},
      {"Net.SetLoadingScreen(1)", {"LoadingScreen(false)"}},
      {"Net.SetLoadingScreen(true)", {"LoadingScreen(true)"}},
      {"Net.BeginLayerEventGroup(), Net.EndLayerEventGroup(), Net.DoneReloadingLayers()", {}, "2:nil,nil"},
      {"Debug.Printf('a', 1, 1.5, nil, true, {}, '\\255')"},
      {"Debug.GetCallstack()", {}, "1:\"\""},
      {"__kq_support.AddFreebie('Strike')", {"Freebie { key: \"Strike\", quantity: 1, limit: None }"}},
      {"__kq_support.AddFreebie('Strike', 2, nil, nil, 3)", {"Freebie { key: \"Strike\", quantity: 2, limit: Some(3) }"}},
      {"__kq_support.AddFreebie('Strike', -2, nil, nil)", {"Freebie { key: \"Strike\", quantity: 0, limit: None }"}},
      {"__kq_support.AddFreebie(5)"},
      {"__kq_support.RemoveFreebie('Strike')", {"RemoveFreebie(\"Strike\")"}},
      {"__kq_support.RemoveFreebie()"},
  };
  testing::expect_calls(*host, calls);
  EXPECT_EQ(c.game_state, "Menu");
  // Printf joins its arguments without separators and tags those that are not strings. The byte
  // 255 is not valid UTF-8 and comes out as the replacement character, the three bytes at the end.
  EXPECT_EQ(c.prints, (std::vector<std::string>{
                          "aInteger(1)Number(1.5)NilBoolean(true)Table\xEF\xBF\xBD"}));
  // The first two fields are off switches and read inverted; the briefing flag reads straight.
  c.tutorials_off = c.subtitles_off = c.ini_briefing = true;
  testing::expect_calls(*host, {{"Sys.TutorialsEnabled(), Sys.SubtitlesEnabled(), Sys.GetINIBriefing()", {},
                                 "3:false,false,true"}});
}

}  // namespace
}  // namespace kq::game
