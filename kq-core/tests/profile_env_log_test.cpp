#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/profile.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Profile, MergesByTextInFirstUseOrder) {
  (void)kq::take_profile();
  std::string draw_copy = "draw";  // another string with the same text shares the entry
  kq::profile_phase("draw", 2ms);
  kq::profile_phase("stream", 1ms);
  kq::profile_phase(draw_copy, 3ms);
  auto p = kq::take_profile();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].label, "draw");
  EXPECT_EQ(p[0].total, (kq::Duration{0, 5'000'000}));
  EXPECT_EQ(p[1].label, "stream");

  kq::profile_phase("present", 600ms);
  kq::profile_phase("present", 700ms);
  kq::profile_phase("draw", 1ms);
  p = kq::take_profile();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].label, "present");
  EXPECT_EQ(p[0].total, (kq::Duration{1, 300'000'000}));
  EXPECT_TRUE(kq::take_profile().empty());
}

TEST(Profile, EachThreadHasItsOwn) {
  (void)kq::take_profile();
  kq::profile_phase("main", 1ms);
  std::thread([] {
    kq::profile_phase("worker", 1ms);
    EXPECT_EQ(kq::take_profile().size(), 1u);
  }).join();
  auto p = kq::take_profile();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].label, "main");
}

TEST(Profile, OverflowIsFatal) {
  kq::Duration d{UINT64_MAX, 999'999'999};
  EXPECT_DEATH(d += (kq::Duration{0, 1}), "overflow when adding durations");
}

// POSIX's setenv and unsetenv, and their Windows forms.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

TEST(EnvSwitch, ReadOnceAndInvalidUtf8IsUnset) {
  set_env("KQ_TEST_SWITCH", "on");
  EXPECT_EQ(kq::env_switch("KQ_TEST_SWITCH"), "on");
  set_env("KQ_TEST_SWITCH", "off");
  EXPECT_EQ(kq::env_switch("KQ_TEST_SWITCH"), "on");
  set_env("KQ_TEST_BAD", "\xff\xfe");
  EXPECT_EQ(kq::env_switch("KQ_TEST_BAD"), std::nullopt);
  EXPECT_EQ(kq::env_switch("KQ_TEST_ABSENT_SWITCH"), std::nullopt);
}

// Reads a switch while the process exits, once the static objects made after it are gone, as a
// detached loader thread may: it must still give the value read before (else the exit status
// says so). Made before main, so destroyed after the switches' own record.
struct ReadsWhileExiting {
  bool armed = false;
  ~ReadsWhileExiting() {
    if (armed && kq::env_switch("KQ_TEST_EXIT_SWITCH") != "exit") std::_Exit(3);
  }
} reads_while_exiting;

TEST(EnvSwitch, StillReadWhileTheProcessExits) {
  set_env("KQ_TEST_EXIT_SWITCH", "exit");
  EXPECT_EQ(kq::env_switch("KQ_TEST_EXIT_SWITCH"), "exit");
  reads_while_exiting.armed = true;
}

TEST(EnvSwitch, LookedUpEachTimeWithTheSameRule) {
#ifndef _WIN32
  // Windows keeps no empty variable: setting one to "" removes it.
  set_env("KQ_TEST_NOW", "");  // present, empty
  EXPECT_EQ(kq::env_switch_now("KQ_TEST_NOW"), "");
#endif
  set_env("KQ_TEST_NOW", "\xff");
  EXPECT_EQ(kq::env_switch_now("KQ_TEST_NOW"), std::nullopt);
  unset_env("KQ_TEST_NOW");
  EXPECT_EQ(kq::env_switch_now("KQ_TEST_NOW"), std::nullopt);
}

TEST(Utf8, Validity) {
  EXPECT_TRUE(kq::is_valid_utf8("plain \xc3\xa9 \xf0\x9f\x98\x80"));
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf5\x80\x80\x80", "\x80"})
    EXPECT_FALSE(kq::is_valid_utf8(bad)) << bad;
}

TEST(Log, CaptureCollectsByChannel) {
  kq::ScopedLogCapture capture;
  kq::log_line("destruct: one");
  kq::log_to("kq-alpha-hud.log", "game HUD: up");
  kq::log_line("coop: two");
  EXPECT_EQ(capture.text(), "destruct: one\ncoop: two\n");
  EXPECT_EQ(capture.lines("kq-alpha-hud.log"), std::vector<std::string>{"game HUD: up"});
}

}  // namespace
