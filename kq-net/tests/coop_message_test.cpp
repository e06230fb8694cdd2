/*
 * Pins the byte format of co-op messages and how a reader splits a byte stream into them. The
 * first tests encode messages, compare exact bytes or debug text, and decode hand-damaged copies
 * to check which error comes back. The reader tests put raw bytes into a fake connection's shared
 * state, poll a MessageReader on it, and inspect the queued items and whether it has stopped.
 * Offsets are written as plain numbers, so a change to the wire layout means changing them
 * throughout.
 */
#include "kq-net/coop_message.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <limits>

#include "fake_network.hpp"
#include "kq-net/message_reader.hpp"

namespace {

using namespace kq::net;

// Each number here has an exact binary form, so the tests can compare with plain equality after a
// round trip. The seq bytes all differ, which makes a wrong byte order show up.
HeroState sample_state() {
  HeroState s;
  s.seq = 0x01020304;
  s.time = 12.5;
  s.position = {1.5f, -2.0f, 3.25f};
  s.velocity = {0.5f, 0, -1};
  s.facing = 0.75f;
  s.gait = Gait::Run;
  s.flags = 0x15;
  return s;
}

std::vector<uint8_t> hero_bytes() {
  return encode_message(CoopMessage{CoopMessage::Hero{sample_state()}});
}

// Folds success and failure into one string, so a table row needs only its expected text.
std::string decode_text(const std::vector<uint8_t>& b) {
  auto m = decode_message(b);
  return m ? "ok" : kq::display(m.error());
}

// The 43 bytes are tag 1, seq 4, time 8, position 12, velocity 12, facing 4, gait 1 and flags 1.
// That puts time at 5, facing at 37, gait at 41 and flags at 42, the offsets DecodeErrors patches.
TEST(CoopMessage, HeroLayoutIsFixed) {
  auto b = hero_bytes();
  ASSERT_EQ(b.size(), 43u);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1], 0x04);  // seq, little-endian
  EXPECT_EQ(b[4], 0x01);
  EXPECT_EQ(std::bit_cast<double>(
                std::array<uint8_t, 8>{b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12]}),
            12.5);
  EXPECT_EQ(b[41], 2);
  EXPECT_EQ(b[42], 0x15);
  auto m = decode_message(b);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::get<CoopMessage::Hero>(m->v).state, sample_state());
}

TEST(CoopMessage, GreetingsAndByeRoundTrip) {
  for (const CoopMessage& m :
       {CoopMessage{CoopMessage::Hello{{1, 2, "Ana"}}},
        CoopMessage{CoopMessage::Welcome{{7, 9, ""}}}, CoopMessage{CoopMessage::Bye{"see you"}}}) {
    auto b = encode_message(m);
    auto back = decode_message(b);
    ASSERT_TRUE(back) << kq::debug(m);
    EXPECT_EQ(kq::debug(*back), kq::debug(m));
  }
  // Tag 1, version 1 as two little-endian bytes, hero 2, then a one-byte name length and the name.
  EXPECT_EQ(encode_message(CoopMessage{CoopMessage::Hello{{1, 2, "Ana"}}}),
            (std::vector<uint8_t>{1, 1, 0, 2, 3, 'A', 'n', 'a'}));
  // A frame puts a two-byte little-endian length before the body. The length does not count
  // itself: 3 covers the tag, the text length and 'x'.
  EXPECT_EQ(encode_frame(CoopMessage{CoopMessage::Bye{"x"}}),
            (std::vector<uint8_t>{3, 0, 3, 1, 'x'}));
}

TEST(CoopMessage, DecodeErrors) {
  // Takes the vector by value, so patching one byte leaves the shared sample intact for the other
  // rows.
  auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  auto hero = hero_bytes();
  auto nan_facing = hero;
  float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&nan_facing[37], &nan, 4);
  auto inf_time = hero;
  double inf = std::numeric_limits<double>::infinity();
  std::memcpy(&inf_time[5], &inf, 8);
  // Carries two faults at once, so the reported text shows which check runs first.
  auto nan_gait5 = with(nan_facing, 41, 5);
  auto long_hero = hero;
  long_hero.push_back(0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"empty", {}, "message ends early"},
      {"tag 0", {0}, "unknown message tag 0"},
      {"tag 5", {5, 1, 2}, "unknown message tag 5"},
      {"hello without its length", {1, 1, 0, 0}, "message ends early"},
      {"hello of 3 bytes", {1, 1, 0}, "message ends early"},
      {"name length 65",
       [] {
         // All 65 name bytes are present, so the error comes from the length being over the limit
         // of 64, not from missing data.
         std::vector<uint8_t> b{1, 1, 0, 0, 65};
         b.resize(5 + 65, 'a');
         return b;
       }(),
       "message ends early"},
      {"name shorter than its length", {1, 1, 0, 0, 3, 'a'}, "message ends early"},
      {"name not UTF-8", {1, 1, 0, 0, 2, 0xC3, 0x28}, "bad string"},
      {"byte after the name", {2, 1, 0, 0, 1, 'a', 'b'}, "1 bytes left over"},
      {"bye without its length", {3}, "message ends early"},
      {"42-byte hero", std::vector<uint8_t>(hero.begin(), hero.begin() + 42), "message ends early"},
      {"41-byte hero", std::vector<uint8_t>(hero.begin(), hero.begin() + 41), "message ends early"},
      {"gait 4", with(hero, 41, 4), "bad gait"},
      // The gait is checked before the bytes left over and before the numbers.
      {"gait 4 and one byte more", with(long_hero, 41, 4), "bad gait"},
      {"gait 5 with a NaN facing", nan_gait5, "bad gait"},
      {"42 bytes with gait 4", with(std::vector<uint8_t>(hero.begin(), hero.begin() + 42), 41, 4),
       "bad gait"},
      {"NaN facing", nan_facing, "bad number"},
      {"infinite time", inf_time, "bad number"},
      {"44-byte hero", long_hero, "1 bytes left over"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes), c.text) << c.what;
  EXPECT_EQ(decode_text(with(hero, 42, 0xFF)), "ok");  // any flags byte
}

// Names are cut to at most 64 bytes without splitting a UTF-8 character. 35 two-byte characters
// (70 bytes) keep 32 of them, exactly 64 bytes. With 63 letters and a three-byte character, a cut
// at 64 would split it, so only 63 remain.
TEST(CoopMessage, TextsAreCutOnACharacterBoundary) {
  std::string two_byte;
  for (int i = 0; i < 35; ++i) two_byte += "\xC3\xA9";  // 70 bytes of "é"
  std::string ascii65(65, 'a');
  std::string starts_at_64 = std::string(64, 'a') + "\xC3\xA9";
  const struct {
    std::string name;
    size_t written;
  } cases[] = {{two_byte, 64},
               {ascii65, 64},
               {starts_at_64, 64},
               {std::string(63, 'a') + "\xE2\x82\xAC", 63},
               {"short", 5}};
  for (const auto& c : cases) {
    auto b = encode_message(CoopMessage{CoopMessage::Hello{{1, 0, c.name}}});
    // Byte 4 is the name length, after the tag, two version bytes and the hero.
    EXPECT_EQ(b[4], c.written) << c.name;
    auto back = decode_message(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<CoopMessage::Hello>(back->v).hello.name, c.name.substr(0, c.written));
  }
}

TEST(CoopMessage, DebugForms) {
  EXPECT_EQ(kq::debug(CoopMessage{CoopMessage::Welcome{{1, 0, "x"}}}),
            "Welcome(Hello { version: 1, hero: 0, name: \"x\" })");
  EXPECT_EQ(kq::debug(CoopMessage{CoopMessage::Bye{"a \"b\""}}), "Bye(\"a \\\"b\\\"\")");
  EXPECT_EQ(kq::debug(CoopMessage{CoopMessage::Hero{sample_state()}}),
            "Hero(HeroState { seq: 16909060, time: 12.5, position: Vec3(1.5, -2.0, 3.25), "
            "velocity: Vec3(0.5, 0.0, "
            "-1.0), facing: 0.75, gait: Run, flags: 21 })");
}

// The reader over an in-memory stream.
TEST(MessageReader, ReadsFramesInOrderAndStopsAtTheFirstFault) {
  using namespace kq::net::testing;
  const struct {
    const char* what;
    std::function<void(FakeConnState&)> feed;
    std::vector<std::string> items;
  } cases[] = {
      {"two messages, then a clean end",
       [](FakeConnState& s) {
         s.peer_sends(CoopMessage{CoopMessage::Hello{{1, 0, "a"}}});
         s.peer_sends(CoopMessage{CoopMessage::Bye{"b"}});
         s.stream.in_end = true;
       },
       {"Hello(Hello { version: 1, hero: 0, name: \"a\" })", "Bye(\"b\")",
        "error: the other game closed (stream finished)"}},
      {"a zero-length frame",
       [](FakeConnState& s) {
         // The empty body is already a fault, so the bytes 3, 0 behind it must not produce another
         // item.
         s.stream.in = {0, 0, 3, 0};
       },
       {"error: message ends early"}},
      {"an end inside the body",
       [](FakeConnState& s) {
         // The length promises 5 bytes but only 2 arrive. An end within a body gives the bare
         // stream error, while an end before a length is complete is reported as the other game
         // closing.
         s.stream.in = {5, 0, 3, 1};
         s.stream.in_end = true;
       },
       {"error: stream finished"}},
      {"an end inside the length",
       [](FakeConnState& s) {
         s.stream.in = {5};
         s.stream.in_error = "reset by peer";
       },
       {"error: the other game closed (reset by peer)"}},
      {"a frame near the 16-bit limit",
       [](FakeConnState& s) {
         // The body is 65535 bytes long. A Bye with empty text uses two of them, which leaves
         // 65533.
         s.stream.in = {0xFF, 0xFF, 3, 0};
         s.stream.in.resize(2 + 0xFFFF, 0);
       },
       {"error: 65533 bytes left over"}},
  };
  for (const auto& c : cases) {
    auto st = std::make_shared<FakeConnState>();
    c.feed(*st);
    FakeStream stream(st);
    MessageReader reader(stream);
    std::deque<ReaderItem> items;
    // One poll must deliver everything, including the final error.
    reader.poll(items);
    std::vector<std::string> got;
    for (const auto& i : items) got.push_back(i ? kq::debug(*i) : "error: " + i.error());
    EXPECT_EQ(got, c.items) << c.what;
    EXPECT_TRUE(reader.stopped()) << c.what;
  }
}

TEST(MessageReader, WaitsForTheRestOfAFrame) {
  using namespace kq::net::testing;
  auto st = std::make_shared<FakeConnState>();
  FakeStream stream(st);
  MessageReader reader(stream);
  std::deque<ReaderItem> items;
  auto frame = encode_frame(CoopMessage{CoopMessage::Bye{"later"}});
  for (uint8_t b : frame) {
    // Checked before each byte is added, so the message may appear only after the ninth and last
    // byte: two of length, then tag, text length and five letters.
    EXPECT_TRUE(items.empty());
    st->stream.in.push_back(b);
    reader.poll(items);
  }
  ASSERT_EQ(items.size(), 1u);
  // A complete message alone does not stop the reader; it stays ready for the next frame.
  EXPECT_FALSE(reader.stopped());
}

}  // namespace
