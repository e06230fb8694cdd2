/*
 * Exercises finding, loading and saving the settings file against real files in temporary folders.
 * The path functions pick a file, load_config turns it into a Config, config_toml_text turns a
 * Config back into text, and save_config writes that text and logs the outcome. The tests join
 * these steps into round trips, so the reader and the writer have to agree on key names, number
 * digits and defaults. changed_config supplies the altered record that the save and shell option
 * tests share. Log lines are checked through a ScopedLogCapture, which must be alive before the
 * save it observes.
 */
#include <gtest/gtest.h>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using input::Action;
using testing::TempDir;

// The settings file is looked for in the working directory first, then beside the executable. A
// data file follows the settings file, not a file of its own name: x.log exists in neither folder,
// yet its path moves once kq-alpha.toml appears in the working directory.
TEST(SettingsPlace, WorkingDirectoryThenExecutableFolderThenBareName) {
  TempDir cwd, exe;
  EXPECT_EQ(settings_path_in(cwd.path(), exe.path()), "kq-alpha.toml");
  // With no settings file anywhere the two functions differ: settings fall back to the bare name,
  // data files to the executable's folder, and to the bare name only when that folder is unknown.
  EXPECT_EQ(data_file_path_in("kq-alpha-save.toml", cwd.path(), exe.path()),
            exe / "kq-alpha-save.toml");
  EXPECT_EQ(data_file_path_in("kq-alpha-save.toml", cwd.path(), std::nullopt),
            "kq-alpha-save.toml");
  exe.write("kq-alpha.toml", "");
  EXPECT_EQ(settings_path_in(cwd.path(), exe.path()), exe / "kq-alpha.toml");
  EXPECT_EQ(data_file_path_in("x.log", cwd.path(), exe.path()), exe / "x.log");
  // A folder of that name is not a settings file.
  std::filesystem::create_directory(cwd / "kq-alpha.toml");
  EXPECT_EQ(settings_path_in(cwd.path(), exe.path()), exe / "kq-alpha.toml");
  // The folder has to go first, because a file cannot be created under a name that a folder holds.
  std::filesystem::remove(cwd / "kq-alpha.toml");
  cwd.write("kq-alpha.toml", "");
  EXPECT_EQ(settings_path_in(cwd.path(), exe.path()), "kq-alpha.toml");
  EXPECT_EQ(data_file_path_in("x.log", cwd.path(), exe.path()), "x.log");
}

TEST(LoadConfig, MissingFileGivesDefaultsAndWritesNothing) {
  TempDir dir;
  auto c = load_config(dir / "kq-alpha.toml");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, Config{});
  // Loading must not create the file it failed to find.
  EXPECT_EQ(testing::entry_count(dir.path()), 0u);
  // A missing folder on the way is "not found" too.
  EXPECT_TRUE(load_config(dir / "no" / "kq-alpha.toml"));
}

TEST(LoadConfig, CompletesBindingsAndFoldsTheFullscreenFlag) {
  TempDir dir;
  auto c = load_config(dir.write("a.toml", "[keys]\nfire = []\n"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->keys.at(Action::Fire).empty());
  // Actions missing from the file get their default controls, but an action listed with an empty
  // array stays unbound. Filling by emptiness instead of by absence would give Fire its default
  // back.
  auto want = input::default_key_bindings();
  want[Action::Fire] = {};
  EXPECT_EQ(c->keys, want);

  struct Case {
    const char* text;
    DisplayMode mode;
  };
  // The older flag only matters when no mode is given: true becomes Borderless, or Exclusive if a
  // refresh rate is set as well. An explicit mode wins, so borderless with refresh = 60 stays
  // Borderless. A false flag leaves the window Windowed, whatever the refresh rate.
  const Case cases[] = {
      {"[window]\nfullscreen = true", DisplayMode::Borderless},
      {"[window]\nfullscreen = true\nrefresh = 60", DisplayMode::Exclusive},
      {"[window]\nfullscreen = true\nmode = \"exclusive\"", DisplayMode::Exclusive},
      {"[window]\nfullscreen = true\nmode = \"borderless\"\nrefresh = 60",
       DisplayMode::Borderless},
      {"[window]\nfullscreen = false\nrefresh = 60", DisplayMode::Windowed},
  };
  for (const auto& k : cases) {
    auto r = load_config(dir.write("w.toml", k.text));
    ASSERT_TRUE(r) << k.text;
    EXPECT_EQ(r->window.mode, k.mode) << k.text;
    EXPECT_FALSE(r->window.fullscreen);
    auto text = config_toml_text(*r);
    ASSERT_TRUE(text);
    // The flag is cleared once folded and saved as false, so the mode alone carries the choice to
    // the next load.
    EXPECT_NE(text->find("fullscreen = false\n"), std::string::npos);
  }
}

TEST(LoadConfig, FailuresNameThePath) {
  TempDir dir;
  const auto bad = dir.write("bad.toml", "[camera]\nzoom = 1\n");
  auto r = load_config(bad);
  ASSERT_FALSE(r);
  // The message is the path, a colon and the parser's framed report, so the frame's first line
  // shares a line with the path.
  EXPECT_EQ(r.error().message(),
            bad.string() + ": TOML parse error at line 2, column 1\n"
                           "  |\n"
                           "2 | zoom = 1\n"
                           "  | ^^^^\n"
                           "unknown field `zoom`, expected one of `fov`, `mouse_sensitivity`, "
                           "`speed`, `invert_y`");
  // A lone 0xE9 byte is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the closing
  // quote cannot continue.
  const auto latin = dir.write("latin.toml", "install = \"caf\xe9\"\n");
  auto l = load_config(latin);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().message(), latin.string() + ": stream did not contain valid UTF-8");
  // A folder where the file should be is a read failure, not a missing file.
  std::filesystem::create_directory(dir / "folder.toml");
  auto f = load_config(dir / "folder.toml");
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().message().starts_with((dir / "folder.toml").string() + ": "));
  // An empty file reads as the defaults.
  auto e = load_config(dir.write("empty.toml", ""));
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, Config{});
}

TEST(LoadConfig, FilesOverTheLimitAreRefusedNamingThePath) {
  TempDir dir;
  // The number is spelled out here, so this text has to change together with kTextFileLimit.
  const std::string refusal = ": the file is larger than 4194304 bytes, the most read from one";
  // Valid settings, only too long: blank lines after a key.
  const auto big = dir.write("big.toml", "hero = \"dario\"\n" + std::string(kTextFileLimit, '\n'));
  auto r = load_config(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), big.string() + refusal);
  // The limit itself is still accepted: the key and its value take 14 bytes, and the newlines fill
  // the rest up to exactly kTextFileLimit. The refused file above is 15 bytes longer than that.
  const auto fits = dir.write("fits.toml", "hero = \"dario\"" + std::string(kTextFileLimit - 14, '\n'));
  EXPECT_TRUE(load_config(fits));
  // A device has no size: its read is bounded instead of going on for ever.
  if (std::filesystem::exists("/dev/zero")) {
    auto z = load_config("/dev/zero");
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error().message(), "/dev/zero" + refusal);
  }
}

// Builds a record that has to survive a save and a load unchanged. The doubles and small floats
// come back equal only if the writer prints enough digits, and the two altered bindings sit among
// defaults that must be written as well.
Config changed_config() {
  Config c;
  c.install = path_from_text("/games/\u00eele");  // read and written as UTF-8
  c.hero = Hero::Dario;
  // The last value, fullscreen, has to stay false: load_config folds and clears that flag, so a
  // true one would not read back equal.
  c.window = {1280, 720, DisplayMode::Exclusive, 75, false, false, false};
  c.camera = {90.5f, 0.0031f, 12.25f, true};
  c.world.sea_level = -0.1f;
  c.keys[Action::Fire] = {input::Control::key(19), input::Control::mouse(input::Mouse::WheelUp)};
  c.keys[Action::Use] = {};
  c.options.brightness = 12.345678901234567;
  c.options.advanced_video = {1, 2, 3, 4, 5, 6, 7, 1e300};
  c.options.rumble = false;
  c.enhanced.smarter_ai.enabled = true;
  c.enhanced.smarter_ai.accuracy_scale = 1e-7f;
  c.enhanced.shop.unlock_all = true;
  return c;
}

TEST(SaveConfig, WritesEveryKeyInOrderAndReadsBackEqual) {
  TempDir dir;
  const auto path = dir / "kq-alpha.toml";
  const Config c = changed_config();
  ScopedLogCapture log;
  ASSERT_TRUE(save_config(c, "pause", path));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"pause: settings kept, saved to " +
                                                   path.string()}));
  auto back = load_config(path);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(testing::entry_count(dir.path()), 1u);  // no temporary file left

  const std::string text = testing::read_all(path);
  EXPECT_TRUE(text.starts_with("install = \"/games/\u00eele\"\nhero = \"dario\"\n")) << text;
  const char* order[] = {"[window]", "width =", "height =", "mode =", "refresh =", "vsync =",
                         "wide =", "fullscreen =", "[camera]", "fov =", "mouse_sensitivity =",
                         "speed =", "invert_y =", "[world]", "sea_level =", "[keys]",
                         "move_forward =", "look_right =", "[options]", "subtitles =",
                         "advanced_video =", "[enhanced.smarter_ai]", "enabled =",
                         "accuracy_scale =", "[enhanced.shop]", "unlock_all ="};
  // Each search starts where the previous key was found, so a key written too early is missed and
  // fails the test. This checks the order of the keys as well as their presence.
  size_t at = 0;
  for (const char* key : order) {
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " after " << at << " in\n" << text;
    at = found;
  }
  // changed_config does not touch this action, so its default is an empty list, and the list is
  // still written out.
  EXPECT_NE(text.find("rifle = []\n"), std::string::npos);
  EXPECT_NE(text.find("fire = [\"KeyA\", \"WheelUp\"]\n"), std::string::npos);

  // Without an install the key is left out.
  auto defaults = config_toml_text(Config{});
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->starts_with("hero = \"rosalyn\"\n")) << *defaults;
  // parse_config does not fill in missing actions, so equality here shows that the text carries
  // all the default bindings by itself.
  auto d = parse_config(*defaults);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, Config{});
}

TEST(SaveConfig, AFailedWriteIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  ScopedLogCapture log;
  // The parent folder does not exist, and saving does not create it.
  const auto missing = dir / "no" / "kq-alpha.toml";
  EXPECT_FALSE(save_config(Config{}, "display", missing));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "display: could not save " + missing.string() +
                                ": No such file or directory");

  // A record with no TOML form (an install path that is not UTF-8) is an error value; the
  // file on disk stays as it was. Windows' paths are UTF-16, where a lone surrogate has none.
  const auto path = dir.write("kq-alpha.toml", "hero = \"torben\"\n");
  Config c;
#ifdef _WIN32
  c.install = std::filesystem::path(std::wstring(L"/games/caf") + wchar_t(0xD800));
#else
  c.install = std::filesystem::path("/games/caf\xe9");
#endif
  EXPECT_FALSE(config_toml_text(c));
  EXPECT_FALSE(save_config(c, "front end", path));
  // The capture spans both saves, so the second failure is the second line.
  EXPECT_TRUE(log.lines()[1].starts_with("front end: could not save " + path.string() +
                                         ": the install path "))
      << log.lines()[1];
  EXPECT_EQ(testing::read_all(path), "hero = \"torben\"\n");
}

TEST(SaveConfig, ABindingWithoutANameHasNoTomlForm) {
  Config c;
  // This key code has no name to write. The whole text is refused instead of the binding being
  // dropped silently.
  c.keys[Action::Use] = {input::Control::key(250)};
  EXPECT_FALSE(config_toml_text(c));
}

TEST(SaveConfig, GoesBackToTheFileThatWasRead) {
  // With `--config other.toml` the menus save to other.toml; the default file is untouched.
  TempDir dir;
  const auto def = dir.write("kq-alpha.toml", "hero = \"torben\"\n");
  const auto other = dir.write("other.toml", "hero = \"dario\"\n");
  // A path given by the caller is used as it is; only its absence leads to the usual search.
  EXPECT_EQ(settings_file_for(other), other);
  EXPECT_EQ(settings_file_for(std::nullopt), settings_path());
  auto c = load_config(settings_file_for(other));
  ASSERT_TRUE(c);
  c->camera.fov = 70.0f;
  ScopedLogCapture log;
  ASSERT_TRUE(save_config(*c, "pause", settings_file_for(other)));
  EXPECT_EQ(testing::read_all(def), "hero = \"torben\"\n");
  auto back = load_config(other);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->camera.fov, 70.0f);
  // The hero came from other.toml and was not edited, so the save must carry over loaded values
  // along with the changed one.
  EXPECT_EQ(back->hero, Hero::Dario);
}

TEST(SaveConfig, ALinkedSettingsFileIsWrittenThrough) {
  // A settings file kept elsewhere and linked in: the file it names is replaced, the link
  // stays, and no temporary file is left in either folder.
  TempDir dir, elsewhere;
  const auto real = elsewhere.write("settings.toml", "hero = \"torben\"\n");
  const auto link = dir / "kq-alpha.toml";
  // The overload taking an error code does not throw, which lets the test skip on Windows and fail
  // with a message elsewhere.
  std::error_code linked;
  std::filesystem::create_symlink(real, link, linked);
#ifdef _WIN32
  // Windows makes links only with a privilege or in developer mode, Wine none at all.
  if (linked) GTEST_SKIP() << "this system makes no symbolic link here: " << linked.message();
#endif
  ASSERT_FALSE(linked) << linked.message();
  Config c;
  c.hero = Hero::Dario;
  ScopedLogCapture log;
  ASSERT_TRUE(save_config(c, "pause", link));
  // is_symlink looks at the link itself, so this fails if the save replaced the link with a plain
  // file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  auto back = load_config(real);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hero, Hero::Dario);
  EXPECT_EQ(testing::entry_count(dir.path()), 1u);
  EXPECT_EQ(testing::entry_count(elsewhere.path()), 1u);
}

TEST(ShellOptionsFromConfig, MouseSliderAndCopiedValues) {
  // The slider runs from 0 at 0.0005 to 100 at 0.01 and is clamped outside that range. The middle
  // case fits a logarithmic scale: ln(0.0025 / 0.0005) / ln(0.01 / 0.0005) = 1.609 / 2.996 =
  // 0.537, which rounds to 54; a linear scale would give about 21. Zero has no finite logarithm
  // and must still give 0.
  const std::pair<float, double> cases[] = {
      {0.0005f, 0}, {0.0025f, 54}, {0.01f, 100}, {0.02f, 100}, {0.0001f, 0}, {0.0f, 0},
  };
  for (auto [s, want] : cases) EXPECT_EQ(mouse_slider_from_sensitivity(s), want) << s;
  Config c = changed_config();
  const ShellOptions o = config_to_shell_options(c);
  EXPECT_EQ(o.brightness, c.options.brightness);
  EXPECT_EQ(o.advanced_video, c.options.advanced_video);
  EXPECT_FALSE(o.rumble);
  // This comes from the camera's invert_y, which changed_config sets to true.
  EXPECT_TRUE(o.invert_mouse);
  EXPECT_FALSE(o.vsync);
  EXPECT_FALSE(o.widescreen);
  EXPECT_EQ(o.width, 1600u);  // the window size is not taken from the settings
  EXPECT_EQ(o.key_table, input::keymap_table_from_bindings(c.keys));
}

TEST(DisplayModeWords, IgnoreCaseButNotLength) {
  EXPECT_EQ(parse_display_mode("Borderless"), DisplayMode::Borderless);
  EXPECT_EQ(parse_display_mode("EXCLUSIVE"), DisplayMode::Exclusive);
  EXPECT_EQ(parse_display_mode("windowed"), DisplayMode::Windowed);
  // Prefixes are not accepted and spaces are not trimmed. The error repeats the rejected text in
  // front of the accepted words. Unlike this function, the mode key in a settings file is matched
  // with its case.
  EXPECT_EQ(parse_display_mode("window").error(),
            "window: expected windowed, borderless or exclusive");
  EXPECT_FALSE(parse_display_mode(" windowed"));
  EXPECT_FALSE(parse_display_mode(""));
}

}  // namespace
}  // namespace kq::alpha
