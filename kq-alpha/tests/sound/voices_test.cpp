#include "kq-alpha/sound/voices.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kq-alpha/tests/sound/sound_fixture.hpp"
#include "kq-alpha/tests/sound/voice_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::sound {
namespace {

using namespace testing;
using assets::hash_name;

constexpr std::uint32_t kOther = 0x1234;

// The lines the loader threads started so far decode, each started as the pump starts it (the
// voice it started, or 0). The state takes a fresh channel and the old one is read until every
// loader holding it has ended: the wait counts messages, not time, however loaded the machine,
// and a load that failed shows as a line missing instead of a wait running out.
std::vector<std::uint64_t> arrive_all(SoundState& s) {
  LoadChannel<scene::VoiceLine> started = std::exchange(s.voice_loads, load_channel<scene::VoiceLine>());
  { auto gone = std::move(started.tx); }
  std::vector<std::uint64_t> ids;
  while (auto got = started.rx.recv()) {
    const std::size_t before = mixer_voices(s).size();
    start_arrived_line(s, std::move(*got));
    const auto voices = mixer_voices(s);
    ids.push_back(voices.size() > before ? voices.back().id : 0);
  }
  return ids;
}

// The one line the loader started so far decodes.
std::uint64_t arrive(SoundState& s) {
  const std::vector<std::uint64_t> ids = arrive_all(s);
  EXPECT_EQ(ids.size(), 1u);
  return ids.empty() ? 0 : ids.front();
}

using VoiceTest = SoundFolderTest;

TEST_F(VoiceTest, SayTriesTheTablesInOrderAndPlacesOnlyChatter) {
  const std::uint32_t talk = hash_name("talk"), shout = hash_name("shout");
  s.voice_streams =
      voice_streams(dir,
                    {// The first table has "talk" without variants: the next one is asked.
                     voice_table(1, {}, {voice_set(talk, kChatterKind, 1, {})}),
                     voice_table(2, {voice_clip(talk, kChatterKind, 0.7f, 0.5f, 0.8f, 1),
                                     voice_clip(shout, kOther, 3, 6, 50, 0)})},
                    {2.0f, 4.0f});
  struct Case {
    const char* cue;
    std::optional<Vec3> position;
    float seconds;
    std::optional<Vec3> placed;
    float min, max, gain;
  } cases[] = {
      {"talk", Vec3{1, 2, 3}, 4.0f, Vec3{1, 2, 3}, 1.0f, 1.5f, 0.7f},
      {"talk", std::nullopt, 4.0f, std::nullopt, 4, 250, 0.7f},
      {"shout", Vec3{1, 2, 3}, 2.0f, std::nullopt, 4, 250,
       2.0f},  // not Chatter: flat; gain clamped
  };
  std::uint32_t line = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cue);
    kq::ScopedLogCapture log;
    const SayResult r = play_sound_event(s, ++line, c.cue, c.position);
    EXPECT_TRUE(r.found);
    EXPECT_FLOAT_EQ(r.seconds, c.seconds);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], kq::format("voice: line {} (#{}), stream {}, {:.1} s", c.cue, line,
                                         c.seconds == 4.0f ? 1 : 0, c.seconds));
    const std::uint64_t id = arrive(s);
    const auto voices = mixer_voices(s);
    ASSERT_FALSE(voices.empty());
    const engine::Voice& v = voices.back();
    EXPECT_EQ(v.id, id);
    EXPECT_EQ(v.position, c.placed);
    EXPECT_FLOAT_EQ(v.min_distance, c.min);
    EXPECT_FLOAT_EQ(v.max_distance, c.max);
    EXPECT_FLOAT_EQ(v.gain, c.gain);
    EXPECT_EQ(v.bus, engine::SoundBus::Vo);
    EXPECT_EQ(s.playing_lines.at(line).voice, id);
  }
}

TEST_F(VoiceTest, SayNotFound) {
  const std::uint32_t talk = hash_name("talk");
  EXPECT_FALSE(play_sound_event(s, 1, "talk", std::nullopt).found);  // no voice streams yet
  s.voice_streams =
      voice_streams(dir, {voice_table(1, {voice_clip(talk, kOther, 1, 1, 10, 7)})}, {1.0f});
  kq::ScopedLogCapture log;
  EXPECT_FALSE(play_sound_event(s, 1, "missing", std::nullopt).found);
  EXPECT_FALSE(play_sound_event(s, 1, "talk", std::nullopt).found);  // stream 7 of 1
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(s.voice_busy_until, clock.now());
}

TEST_F(VoiceTest, BusyTakesTheLaterAndAReactionReplacesIt) {
  const std::uint32_t talk = hash_name("talk");
  s.hero = 1;
  s.voice_streams = voice_streams(
      dir,
      {voice_table(1, {voice_clip(talk, kOther, 1, 1, 10, 0)}),
       voice_table(hash_name("vo_Lyn"), {voice_clip(0x33e7b94d, kOther, 1, 1, 10, 1),
                                         voice_clip(0xdcad44ab, kOther, 1, 1, 10, 9)})},
      {5.0f, 1.0f});
  play_sound_event(s, 1, "talk", std::nullopt);
  const Instant busy = after(clock.now(), 15.0);
  EXPECT_EQ(s.voice_busy_until, busy);
  clock.advance(1);
  // A Down plays while a line keeps the hero busy, and sets the busy time from now.
  kq::ScopedLogCapture log;
  play_hero_reaction(s, 3);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"voice: Rosalyn, Down, stream 1"});
  EXPECT_EQ(s.voice_busy_until, after(clock.now(), 11.0));
  EXPECT_EQ(arrive_all(s).size(), 2u);  // the line and the Down
  // A Kill waits for the busy time; once it has passed, its pick outside the stream index
  // still holds the hero 10 s and plays nothing.
  play_hero_reaction(s, 0);
  EXPECT_EQ(log.lines().size(), 1u);
  clock.advance(12);
  kq::Xorshift64 copy = s.rng;
  const bool plays = copy.draw() < 0.3f;
  play_hero_reaction(s, 0);
  if (plays) {
    EXPECT_EQ(log.lines().back(), "voice: Rosalyn, Kill, stream 9");
    EXPECT_EQ(s.voice_busy_until, after(clock.now(), 10.0));
  } else {
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST_F(VoiceTest, TorbenHasNoDown) {
  s.hero = 0;
  s.voice_streams = voice_streams(
      dir, {voice_table(hash_name("vo_torben"), {voice_clip(0x1da2d5ed, kOther, 1, 1, 9, 0)})},
      {1.0f});
  kq::ScopedLogCapture log;
  for (int i = 0; i < 5; ++i) play_hero_reaction(s, 3);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(VoiceTest, HushBeforeAndWhileALinePlays) {
  const std::uint32_t talk = hash_name("talk");
  s.voice_streams =
      voice_streams(dir, {voice_table(1, {voice_clip(talk, kOther, 1, 1, 10, 0)})}, {1.0f});
  kq::ScopedLogCapture log;
  play_sound_event(s, 5, "talk", std::nullopt);
  cancel_voice_line(s, 5);
  EXPECT_EQ(log.lines().size(), 1u);  // the Say line only
  EXPECT_EQ(arrive(s), 0u);
  EXPECT_EQ(log.lines().back(), "voice: line #5 cancelled by the scripts before it played");
  EXPECT_TRUE(s.cancelled_lines.empty());
  EXPECT_TRUE(mixer_voices(s).empty());

  // A playing line: stopped, with what was left of it.
  const std::uint64_t id = start_sound_voice(s, engine::VoiceParams{});
  s.playing_lines[6] = PlayingLine{id, after(clock.now(), 2.5)};
  cancel_voice_line(s, 6);
  EXPECT_EQ(log.lines().back(), "voice: line #6 cancelled by the scripts, 2.5 s before its end");
  EXPECT_TRUE(mixer_voices(s).empty());
  // A line that already ended is parked and never logged.
  const std::size_t lines = log.lines().size();
  cancel_voice_line(s, 7);
  EXPECT_TRUE(s.cancelled_lines.contains(7));
  EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(VoiceTest, LinesTheMixerDroppedAreLoggedBeyondAQuarterSecond) {
  struct Case {
    double left;
    bool logged;
  } cases[] = {{3.0, true}, {0.25, false}, {0.2, false}, {-1.0, false}};
  for (const Case& c : cases) {
    kq::ScopedLogCapture log;
    std::map<std::uint32_t, PlayingLine> lines{{4, PlayingLine{12345, after(clock.now(), c.left)}}};
    check_playing_lines(lines, *s.mixer, clock.now());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(
        log.lines(),
        c.logged
            ? std::vector<
                  std::string>{"voice: line #4 cut off 3.0 s before its end: the mixer dropped it"}
            : std::vector<std::string>{});
  }
  // A line the mixer still plays stays.
  const std::uint64_t id = start_sound_voice(s, engine::VoiceParams{std::nullopt, tone(48000)});
  std::map<std::uint32_t, PlayingLine> lines{{4, PlayingLine{id, clock.now()}}};
  check_playing_lines(lines, *s.mixer, clock.now());
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(VoiceTest, BarksWaitWhileTwoLinesRun) {
  const std::uint32_t chatter = 0x77;
  s.voice_streams =
      voice_streams(dir,
                    {voice_table(chatter, {voice_clip(1, kOther, 1, 1, 10, 0),        // not Chatter
                                           voice_clip(2, kChatterKind, 1, 1, 10, 1),  // too long
                                           voice_clip(3, kChatterKind, 0.5f, 2, 30, 2)})},
                    {1.0f, 4.0f, 3.0f});
  start_emitter_sound(s, chatter, {5, 6, 7});
  start_emitter_sound(s, chatter, {5, 6, 7});
  start_emitter_sound(s, chatter, {5, 6, 7});  // two still run: skipped
  EXPECT_EQ(s.voice_deadlines.size(), 2u);
  EXPECT_EQ(arrive_all(s).size(), 2u);
  for (const engine::Voice& v : mixer_voices(s)) {
    EXPECT_EQ(v.position, (Vec3{5, 6, 7}));
    EXPECT_EQ(v.bus, engine::SoundBus::Chatter);
    EXPECT_FLOAT_EQ(v.gain, 0.5f);
    EXPECT_FLOAT_EQ(v.min_distance, 2.0f);
  }
  // Once they are over (3 s + 0.3 s) a bark plays again; an unknown table plays nothing.
  clock.advance(3.31);
  start_emitter_sound(s, 0x99, {0, 0, 0});
  EXPECT_TRUE(s.voice_deadlines.empty());
  start_emitter_sound(s, chatter, {0, 0, 0});
  EXPECT_EQ(s.voice_deadlines.size(), 1u);
  arrive(s);
}

TEST_F(VoiceTest, DeadlinesStayBoundedWithoutBarks) {
  const std::uint32_t talk = hash_name("talk");
  s.voice_streams =
      voice_streams(dir, {voice_table(1, {voice_clip(talk, kOther, 1, 1, 10, 0)})}, {1.0f});
  for (std::uint32_t line = 0; line < 20; ++line) {
    play_sound_event(s, line, "talk", std::nullopt);
    arrive(s);
    clock.advance(2);
  }
  EXPECT_EQ(s.voice_deadlines.size(), 1u);
}

TEST(VoiceLineValues, SurviveTheLoaderUnchanged) {
  const VoiceLineValues cases[] = {
      {std::nullopt, 4, 250, true, 0xFFFFFFFF},
      {Vec3{-1.5f, 0, 1e9f}, 1, 1.5f, false, 7},
  };
  for (const VoiceLineValues& v : cases) EXPECT_EQ(unpack_voice_values(pack_voice_values(v)), v);
}

}  // namespace
}  // namespace kq::alpha::sound
