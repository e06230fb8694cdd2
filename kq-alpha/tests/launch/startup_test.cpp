// Runs the program itself in a temporary folder with a chosen environment.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "kq-alpha/launch/startup.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"


namespace {

namespace fs = std::filesystem;
using namespace kq::alpha;

using kq::alpha::testing::ProgramRun;
using kq::alpha::testing::run_program_in;

// Gives each test its own empty folder, which is the working folder of the program it starts.
// Relative names such as kq-alpha.toml or a.ppm therefore land there, and a test can look in dir
// afterwards to see what a run left behind.
struct StartupFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The process id keeps two test processes running side by side apart, and the test name keeps
    // two tests of one process apart.
    dir = fs::temp_directory_path() /
          ("kq-startup-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a run that was killed before TearDown may have left files
    // under this very name. Removing a folder that does not exist is not an error.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Creates the parent folders first, since an ofstream does not make them. Binary mode writes the
  // text byte for byte, and the temporary stream closes at the end of the statement, so the file
  // is complete before a program run reads it.
  void write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << text;
  }
  ProgramRun run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return run_program_in(dir, std::move(args), std::move(env));
  }
};

// The picture runs reach the GPU device, whose software driver's threads the exit-time leak
// check trips over now and then (as in the device tests): those runs go without it.
const std::pair<const std::string, std::string> kNoLeakCheck{"ASAN_OPTIONS", "detect_leaks=0"};

// The {} marks where not_found puts the name of the settings file. The rest is compared letter for
// letter with the start of the program's error output.
const char* kNotFound = "Harrowmark 2 not found: set `install` in {} or pass --install <dir>. Showing the ground only.\n";

std::string not_found(const std::string& settings) {
  std::string s = kNotFound;
  // Swaps the two characters of {} for the name, so "other.toml" gives "set `install` in
  // other.toml or pass". If the marker were dropped from kNotFound, find would return npos and
  // replace would throw out_of_range.
  return s.replace(s.find("{}"), 2, settings);
}

// The first argument that settles the matter wins: --help before --bogus prints the help with
// status 0, while --bogus before --help is an error with status 1.
TEST_F(StartupFixture, HelpAndBadValues) {
  for (const char* h : {"--help", "-h"}) {
    auto r = run({h, "--bogus"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("kq-alpha: ")) << r.out.substr(0, 40);
    EXPECT_EQ(r.err, "");
  }
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--sea", "five"}, "Error: --sea expects metres\n\nCaused by:\n    invalid float literal\n"},
      {{"--bogus", "--help"}, "Error: unknown argument --bogus (try --help)\n"},
      {{"--turn"}, "Error: --turn needs a value\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    // The whole error output is compared, so an extra log line fails the case as surely as a
    // changed message does.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// With --write-config the program prints the settings to its standard output after laying the
// command line over the settings file; the file itself is left alone.
TEST_F(StartupFixture, WriteConfigFoldsTheOverrides) {
  // The file already asks for exclusive mode, and the printed text must still say so when
  // --fullscreen is given as well.
  write("kq-alpha.toml", "[window]\nmode = \"exclusive\"\n");
  auto r = run({"--write-config", "--size", "800x600", "--fullscreen", "--install", "/nowhere/at/all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("width = 800\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("height = 600\n"), std::string::npos);
  EXPECT_NE(r.out.find("mode = \"exclusive\""), std::string::npos);
  EXPECT_NE(r.out.find("/nowhere/at/all"), std::string::npos);
  EXPECT_EQ(r.err, "");
  // Nothing was written beside the settings.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Here --display windowed has to beat both the --fullscreen before it and the exclusive mode in
  // the file.
  auto windowed = run({"--write-config", "--fullscreen", "--display", "windowed"});
  EXPECT_NE(windowed.out.find("mode = \"windowed\""), std::string::npos);
  auto smarter = run({"--write-config", "--smarter-ai"});
  EXPECT_NE(smarter.out.find("enabled = true"), std::string::npos) << smarter.out;

  // The writer's text exactly, nothing added: here the defaults of a missing file.
  auto defaults = load_config(dir / "missing.toml");
  // Stops the test if loading fails, because *defaults is read below. A settings file that does
  // not exist counts as one full of defaults, not as an error.
  ASSERT_TRUE(defaults);
  auto plain = run({"--write-config", "--config", "missing.toml"});
  EXPECT_EQ(plain.status, 0);
  // If the writer failed, value_or would give "?", which the program does not print, so the
  // comparison fails instead of reading an empty result.
  EXPECT_EQ(plain.out, config_toml_text(*defaults).value_or("?"));
  EXPECT_EQ(plain.err, "");

  // Settings with no TOML form (an install path that is not UTF-8) are reported, not a crash.
  auto unwritable = run({"--write-config", "--install", "/tmp/\xff"});
  // The failure must come before any output: status 1 and an empty standard output mean that no
  // half-written settings reach a file the user redirects to.
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_TRUE(unwritable.err.starts_with("Error: the settings have no TOML form\n\nCaused by:\n"
                                         "    the install path "))
      << unwritable.err;
  // The crash log is left by fatal ends, so its absence shows that the run ended through the
  // ordinary error path.
  EXPECT_FALSE(fs::exists(dir / "kq-alpha-crash.log"));
}

// A file that exists but holds a value of the wrong type, here text for a width, ends the run with
// an error that starts with the file's name. A missing file gives the defaults instead.
TEST_F(StartupFixture, BrokenSettingsFileStopsTheRun) {
  write("kq-alpha.toml", "[window]\nwidth = \"wide\"\n");
  auto r = run({"--write-config"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: kq-alpha.toml")) << r.err;
}

TEST_F(StartupFixture, NamedInstallFolders) {
  // Two accepted shapes of --install: "game" has the archive in a data folder below it, "datadir"
  // holds vz.wad itself.
  write("game/data/vz.wad", "x");
  write("datadir/vz.wad", "x");
  fs::create_directories(dir / "empty");
  // The named folder exists but has no archive. The run ends there with an error, even with
  // ProgramFiles set.
  auto bad = run({"--install", (dir / "empty").string()}, {{"ProgramFiles", (dir / "game").string()}});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Error: " + (dir / "empty").string() + " does not look like a Harrowmark 2 install (no data\\vz.wad)\n");
  // Placed after the check of the bad folder, so that part still runs on a machine without a GPU.
  KQ_SKIP_WITHOUT_GPU();  // the picture run opens the device before it indexes the island
  for (const char* folder : {"game", "datadir"}) {
    auto good = run({"--install", (dir / folder).string(), "--screenshot", "x.ppm"}, {kNoLeakCheck});
    // A named folder that passes is used without a word; its archive of one byte then fails
    // the island.
    EXPECT_EQ(good.status, 1) << folder;
    EXPECT_EQ(good.err.find("found the game"), std::string::npos) << good.err;
    EXPECT_NE(good.err.find("Error: indexing the island"), std::string::npos) << good.err;
  }
}

// Searches the folder of ProgramFiles(x86) before that of ProgramFiles. Both hold a game in the
// first run and the x86 one is reported; the second run leaves that variable out and the other
// folder is found.
TEST_F(StartupFixture, ProgramFilesSearchAndNotFound) {
  // The upper-case Data/VZ.WAD has to be found too, even where file names are case-sensitive, as
  // they are on Linux.
  write("pf86/Orvane Games/Harrowmark 2 Salt and Smoke/Data/VZ.WAD", "x");
  write("pf/Wayfare Games/Harrowmark 2 Salt and Smoke/data/vz.wad", "x");
  auto found = run({"--screenshot", "a.ppm"},
                   {{"ProgramFiles(x86)", (dir / "pf86").string()}, {"ProgramFiles", (dir / "pf").string()}, kNoLeakCheck});
  EXPECT_TRUE(found.err.starts_with("found the game in " +
                                    (dir / "pf86/Orvane Games/Harrowmark 2 Salt and Smoke").string() + "\n"))
      << found.err;
  auto second = run({"--screenshot", "a.ppm"}, {{"ProgramFiles", (dir / "pf").string()}, kNoLeakCheck});
  EXPECT_TRUE(second.err.starts_with("found the game in " + (dir / "pf/Wayfare Games").string())) << second.err;

  // Finding no game is not an error in itself: the notice comes first and the run goes on until
  // the window library fails, which is what sets status 1.
  auto none = run({});
  EXPECT_EQ(none.status, 1);
  // Without a display the window's library cannot start: the run ends with its error.
  EXPECT_TRUE(none.err.starts_with(not_found("kq-alpha.toml") + "Error: the window library could not start: "))
      << none.err;
  // An empty file is valid settings. Its name must replace kq-alpha.toml in the notice, since that
  // is the file the user would have to edit.
  write("other.toml", "");
  KQ_SKIP_WITHOUT_GPU();
  auto named = run({"--config", "other.toml", "--front-end", "--screenshot", "a.ppm", "--size", "64x36"}, {kNoLeakCheck});
  // No install: the offscreen run stands in for the probe, and shows the ground only.
  EXPECT_TRUE(named.err.starts_with(not_found("other.toml"))) << named.err;
  EXPECT_TRUE(named.err.ends_with("wrote a.ppm\n")) << named.err;
  EXPECT_EQ(named.status, 0) << named.err;
}

// With an install the probe runs; menus whose HUD thread cannot start in an archive that is
// not one fail it.
TEST_F(StartupFixture, FrontEndProbeRunsOnAnInstall) {
  KQ_SKIP_WITHOUT_GPU();  // the probe opens the device before its menus
  // One byte is enough to pass the folder check, which asks for the archive's presence; the
  // content first matters when the menus start.
  write("game/data/vz.wad", "x");
  auto r = run({"--install", (dir / "game").string(), "--front-end", "--screenshot", "a.ppm", "--size", "32x18"},
               {kNoLeakCheck});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.err.ends_with("Error: the front end's menus could not start: their HUD thread stopped\n")) << r.err;
}

#ifndef KQ_TEST_BUILD
// The released program ignores the crash switch and runs as it would without it.
TEST_F(StartupFixture, ReleasedProgramIgnoresTheCrashSwitch) {
  write("kq-alpha.toml", "");
  // These are the same three values that FatalEndsWriteTheCrashLog uses to bring about its fatal
  // ends.
  for (const char* how : {"1", "throw", "signal"}) {
    auto r = run({}, {{"KQ_TEST_FATAL", how}});
    EXPECT_EQ(r.err.find("crash"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "kq-alpha-crash.log"));
  }
}
#else
// Three ways to die, a fatal stop, an uncaught exception and a signal, must leave the same traces:
// the message and the log's name in the error output, and a log with a header, the message and a
// backtrace.
TEST_F(StartupFixture, FatalEndsWriteTheCrashLog) {
  write("kq-alpha.toml", "");
  const struct {
    const char* how;
    const char* message;
  } cases[] = {
      {"1", "a test asked for a fatal stop"},
      {"throw", "uncaught exception: a test threw past main"},
      {"signal", "fatal signal 11 (Segmentation fault)"},
  };
  for (const auto& c : cases) {
    // Clears the log of the case before, so that the text read below can only come from this run.
    fs::remove(dir / "kq-alpha-crash.log");
    auto r = run({}, {{"KQ_TEST_FATAL", c.how}});
    EXPECT_NE(r.status, 0) << c.how;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("crash report written to kq-alpha-crash.log\n"), std::string::npos) << r.err;
    std::ifstream log(dir / "kq-alpha-crash.log");
    // The extra parentheses keep this from being read as a function declaration. A log that could
    // not be opened gives an empty string, and the checks below then fail normally.
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with("kq-alpha 0.1.0 crashed: ")) << text.substr(0, 80);
    // The message must have a line to itself with a blank line after it, which sets it off from
    // what follows.
    EXPECT_NE(text.find(std::string("\n") + c.message + "\n\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_NE(text.find("run_program"), std::string::npos) << c.how << ": the backtrace names its frames";
  }
}
#endif

// The search order over a fake registry, in-process.
class FakeRegistry : public platform::NullPlatform {
 public:
  // Maps a key path to the folder it returns; a key without an entry reads as not there.
  std::map<std::string, std::string> values;
  std::vector<std::string> asked;
  std::optional<std::string> read_registry_string(std::string_view key, std::string_view value) override {
    // Noted before the lookup, so that keys with no value count as asked and the test can check
    // the order of the search.
    asked.push_back(std::string(key));
    EXPECT_EQ(value, "Install Dir");
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// Takes away one source at a time to show the order: the Program Files folder, then the
// WOW6432Node key, then the plain key.
TEST_F(StartupFixture, RegistryAfterProgramFilesWowFirst) {
  write("wow/data/vz.wad", "x");
  write("plain/data/vz.wad", "x");
  write("pf/Orvane Games/Harrowmark 2 Salt and Smoke/data/vz.wad", "x");
  FakeRegistry reg;
  const std::string wow = "SOFTWARE\\WOW6432Node\\Orvane Games\\Harrowmark 2 Salt and Smoke";
  const std::string plain = "SOFTWARE\\Orvane Games\\Harrowmark 2 Salt and Smoke";
  reg.values[wow] = (dir / "wow").string();
  reg.values[plain] = (dir / "plain").string();
  // The transparent std::less<> lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> env{{"ProgramFiles", (dir / "pf").string()}};
  // Holds env by reference, so clearing the map below changes what later searches see through the
  // same lambda.
  auto getenv = [&](std::string_view n) -> std::optional<std::string> {
    auto it = env.find(n);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  Config c;
  auto r = find_game_install(c, "kq-alpha.toml", reg, getenv);
  // Two levels to check: r says whether the search went without error, *r whether it found an
  // install.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->root, dir / "pf/Orvane Games/Harrowmark 2 Salt and Smoke");
  // The registry is not touched when Program Files already gave an answer.
  EXPECT_TRUE(reg.asked.empty());
  env.clear();
  r = find_game_install(c, "kq-alpha.toml", reg, getenv);
  EXPECT_EQ((*r)->root, dir / "wow");
  // The key still has a value, but its folder was never created, so the search must check the
  // folder and go on to the next key.
  reg.values[wow] = (dir / "nothing").string();
  r = find_game_install(c, "kq-alpha.toml", reg, getenv);
  EXPECT_EQ((*r)->root, dir / "plain");
  // The first search asked nothing, the second stopped at wow, and the third asked wow and then
  // plain, which makes wow, wow, plain.
  EXPECT_EQ(reg.asked, (std::vector<std::string>{wow, wow, plain}));
  // A named folder is never replaced by a search.
  c.install = dir / "nothing";
  // This is an error although the plain key still leads to a good folder.
  EXPECT_FALSE(find_game_install(c, "kq-alpha.toml", reg, getenv));
}

// Named models win even when an install is there, and they carry the gait along. Without any, an
// install leads to the island, and no install to the default hero model alone.
TEST(Startup, SceneChoice) {
  LaunchOptions o;
  auto none = choose_scene(o, false);
  ASSERT_TRUE(std::holds_alternative<SceneChoice::Models>(none.v));
  EXPECT_EQ(std::get<SceneChoice::Models>(none.v).models, std::vector<uint32_t>{kDefaultHeroModel});
  EXPECT_TRUE(std::holds_alternative<SceneChoice::Island>(choose_scene(o, true).v));
  o.models = {7};
  o.gait = Gait::Run;
  auto models = std::get<SceneChoice::Models>(choose_scene(o, true).v);
  EXPECT_EQ(models.models, std::vector<uint32_t>{7});
  EXPECT_EQ(models.gait, Gait::Run);
}

}  // namespace
