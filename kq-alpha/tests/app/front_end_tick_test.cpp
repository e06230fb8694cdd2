/*
 * Tests how the front end's requests are carried out: sounds, settings, keys, save slots, starting
 * a game and leaving. A table of cases feeds one update each to carry_out_front_end_news, with
 * RecordingFrontEnd in place of the real calls, and compares both the calls and the log lines in
 * order. Two more tests follow the key data into the flags and the config, and delete a real file
 * in a temporary directory.
 */
#include "kq-alpha/app/front_end_tick.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

using Calls = std::vector<std::string>;

// Records every call by name; answers from its fields.
class RecordingFrontEnd final : public FrontEndCalls {
 public:
  Calls calls;
  // An empty value means the write succeeds; a text is the reason it failed, which ends up in the
  // log line. delete_fails works the same way.
  std::optional<std::string> write_fails;
  std::optional<std::string> delete_fails;
  // The slot that Continue finds; empty stands for no readable save.
  std::optional<std::uint32_t> newest;
  // The hero the game already has, against which a new game's choice is compared.
  Hero hero = Hero::Torben;

  void stop_ui_sound(const std::string& name) override { calls.push_back("stop " + name); }
  void play_ui_sound(const std::string& name) override { calls.push_back("play " + name); }
  void apply_volumes(const std::array<double, 3>& p) override {
    calls.push_back(kq::format("volumes {} {} {}", p[0], p[1], p[2]));
  }
  std::optional<std::string> write_settings(const Config&) override {
    calls.push_back("write settings");
    return write_fails;
  }
  std::string settings_file() override { return "kq-alpha.toml"; }
  void apply_video_choice(const mission::Video& v, std::string_view prefix) override {
    calls.push_back(kq::format("video {}x{} {}", v.width, v.height, prefix));
  }
  void apply_game_options(const Config&) override { calls.push_back("options"); }
  void save_settings(const Config&, std::string_view prefix) override {
    calls.push_back(kq::format("save settings {}", prefix));
  }
  std::optional<std::string> delete_save_file(const std::filesystem::path& path) override {
    calls.push_back("delete " + path.string());
    return delete_fails;
  }
  // A bare name built from the slot number, so the table's cases touch no real save files.
  std::filesystem::path save_slot_path(std::uint32_t slot) override {
    return kq::format("save{}.toml", slot);
  }
  std::optional<std::uint32_t> newest_readable_slot() override { return newest; }
  void start_from_save(PlayFlags&, Config&, const std::filesystem::path& path) override {
    calls.push_back("play from " + path.string());
  }
  void quit() override { calls.push_back("quit"); }
  Hero game_hero() override { return hero; }
  void apply_hero(Hero h) override { calls.push_back(kq::format("hero {}", hero_name(h))); }
};

// name is printed when a check fails. set_up may be null and otherwise adjusts the recorder before
// the update is carried out.
struct Case {
  std::string name;
  gamehud::HudUpdate update;
  std::optional<Hero> new_game;
  std::function<void(RecordingFrontEnd&)> set_up;
  Calls calls;
  std::vector<std::string> lines;
};

// Starts from a default update and lets the caller fill in a few fields, so everything a case does
// not mention stays unrequested.
gamehud::HudUpdate with(std::function<void(gamehud::HudUpdate&)> f) {
  gamehud::HudUpdate u;
  f(u);
  return u;
}

TEST(FrontEndNews, CarriedOutInTheirOrder) {
  // With a settings page the video comes first and a single save covers both; a video alone is
  // saved without applying the options. When Continue and a load arrive together, slot 7 is played
  // and slot 2 is ignored. Save and medevac requests cause neither a call nor a log line here.
  const std::vector<Case> cases = {
      {"sounds stop before they play, then the volumes",
       with([](auto& u) {
         u.sounds_to_play = {"click"};
         u.sounds_to_stop = {"hum"};
         u.volumes_preview = std::array<double, 3>{10, 20, 30};
       }),
       {}, nullptr, {"stop hum", "play click", "volumes 10 20 30"}, {}},
      {"settings the alpha has no place for are logged",
       with([](auto& u) { u.changed_variables = {"Brightness2"}; }), {}, nullptr, {},
       {"front end: Brightness2 kept in the menu; the alpha has nothing for it"}},
      {"keys are kept and saved",
       with([](auto& u) { u.keys = input::KeyTable{}; }), {}, nullptr, {"write settings"},
       {"front end: keys kept, saved to kq-alpha.toml"}},
      {"keys that cannot be saved say why",
       with([](auto& u) { u.keys = input::KeyTable{}; }), {},
       [](RecordingFrontEnd& f) { f.write_fails = "disk full"; }, {"write settings"},
       {"front end: could not save kq-alpha.toml: disk full"}},
      {"the settings page takes its video before the options and the save",
       with([](auto& u) {
         u.settings = mission::default_settings_record();
         u.video = mission::Video{800, 600, std::nullopt};
       }),
       {}, nullptr, {"video 800x600 front end", "options", "save settings front end"}, {}},
      {"a video alone is applied and saved",
       with([](auto& u) { u.video = mission::Video{640, 480, 60}; }), {}, nullptr,
       {"video 640x480 front end", "save settings front end"}, {}},
      {"a deleted slot names its file",
       with([](auto& u) { u.delete_slot = 4; }), {}, nullptr, {"delete save4.toml"},
       {"front end: save 4 deleted (save4.toml)"}},
      {"a slot that will not go says why",
       with([](auto& u) { u.delete_slot = 4; }), {},
       [](RecordingFrontEnd& f) { f.delete_fails = "No such file or directory"; },
       {"delete save4.toml"}, {"front end: could not delete save4.toml: No such file or directory"}},
      {"Continue plays the newest slot, and wins over a load",
       with([](auto& u) {
         u.continue_game = true;
         u.load_slot = 2;
       }),
       {}, [](RecordingFrontEnd& f) { f.newest = 7; }, {"play from save7.toml"},
       {"front end: Continue: slot 7"}},
      {"Continue without saves starts nothing",
       with([](auto& u) { u.continue_game = true; }), {}, nullptr, {},
       {"front end: Continue: no saves"}},
      {"Load Game plays its slot", with([](auto& u) { u.load_slot = 2; }), {}, nullptr,
       {"play from save2.toml"}, {"front end: Load Game: slot 2"}},
      {"Exit ends the loop", with([](auto& u) { u.exit = true; }), {}, nullptr, {"quit"},
       {"front end: Exit"}},
      {"a new game's other hero is applied", {}, Hero::Rosalyn, nullptr, {"hero rosalyn"}, {}},
      {"a new game as the game's hero changes nothing", {}, Hero::Torben, nullptr, {}, {}},
      {"the pause menu's own requests mean nothing here",
       with([](auto& u) {
         u.save_slot = 1;
         u.medevac = true;
       }),
       {}, nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    // Recorder, flags and config are new for each case, so no request leaks into the next.
    RecordingFrontEnd f;
    if (c.set_up) c.set_up(f);
    PlayFlags flags;
    Config config;
    // Set explicitly, so that the case with Rosalyn has to change it.
    config.hero = Hero::Torben;
    kq::ScopedLogCapture log;
    carry_out_front_end_news(flags, config, c.update, c.new_game, f);
    EXPECT_EQ(f.calls, c.calls) << c.name;
    EXPECT_EQ(log.lines(), c.lines) << c.name;
    if (c.new_game) {
      // The config takes the chosen hero in both new game cases, while apply_hero is expected only
      // when the choice differs from the game's hero.
      EXPECT_EQ(config.hero, *c.new_game) << c.name;
    }
  }
}

TEST(FrontEndNews, TheKeyCaptureAndTheKeysReachTheFlagsAndTheSettings) {
  RecordingFrontEnd f;
  PlayFlags flags;
  Config config;
  // Two slots are given values that must survive the way into config.keys and back.
  input::KeyTable table;
  // Row 0's first slot: the key with code 5 alone.
  table.rows[0][0] = input::KeySlot{0, 5};
  table.rows[0][1] = input::KeySlot{255, 0};
  kq::ScopedLogCapture quiet;
  carry_out_front_end_news(flags, config, with([&](auto& u) {
                             u.key_capture = true;
                             u.keys = table;
                           }),
                           std::nullopt, f);
  EXPECT_TRUE(flags.key_capture);
  // The config holds bindings rather than the table, so they are converted back before comparing.
  // The whole row is compared, which would also catch a slot filled by mistake.
  EXPECT_EQ(input::keymap_table_from_bindings(config.keys).rows[0], table.rows[0]);
}

TEST(FrontEndNews, ASlotFileIsRemovedOnceAndAMissingOneSaysSo) {
  testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "save1.toml";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before it is deleted.
  std::ofstream(path) << "x";
  kq::ScopedLogCapture log;
  delete_save_slot_file(1, path);
  // The second call finds no file and must log a failure instead of a second success.
  delete_save_slot_file(1, path);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], kq::format("front end: save 1 deleted ({})", path.string()));
  // Only the start is compared, because the reason after the colon is worded by the system.
  EXPECT_TRUE(log.lines()[1].starts_with(kq::format("front end: could not delete {}: ", path.string())))
      << log.lines()[1];
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kq::alpha
