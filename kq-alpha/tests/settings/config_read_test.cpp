/*
 * Pins down how TOML text becomes a Config and what is reported when it cannot. Text is first
 * checked for a few forms that the TOML library cannot handle, then parsed, then read key by key
 * into typed fields; the first fault ends the reading and comes back as an error value. Such an
 * error has a message, a region in the text and a key path, and report() combines them into a
 * framed excerpt. Most tests go through parse_config, while those about syntax alone use
 * parse_toml_document, which does not care whether a key is a known setting. Messages are compared
 * word for word, so rewording one in the reader means changing it here too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/config_read.hpp"

namespace kq::alpha {
namespace {

using input::Action;
using input::Control;

// Reads text that is expected to be valid. A failure is recorded with its full report but does not
// stop the test; the defaults are returned so that the caller can still look at fields.
Config parse_ok(std::string_view text) {
  auto c = parse_config(text);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().report());
  return c ? *c : Config{};
}

// Pairs a text with the bare message of its error, without the line and column frame that report()
// adds.
struct BadCase {
  const char* text;
  const char* message;
};

// A value of the wrong kind is an invalid type, while an integer that does not fit is an invalid
// value. The list of expected names depends on its length: one name stands alone, two are joined
// by "or", and more follow "one of". Names are matched with their case, so Subtitles and Dario are
// unknown. A date given for a table is seen as a table with a single private key, hence the odd
// field name in that message.
TEST(ConfigRead, BrokenSettingsGiveTheirExactMessage) {
  // The integer limits are worked to the edge: 4294967296 is 2^32, one past u32, and
  // 18446744073709551616 is 2^64. Larger integers are still shown in plain decimal, so the 18 hex
  // digits print as 2^72 - 1 and underscores disappear. Only at 2^127, one past a signed 128-bit
  // integer, does the message become an overflow. A hero may also be a table with exactly one key,
  // whose value must be an empty table or array.
  const BadCase cases[] = {
      // wrong types
      {"[window]\nwidth = 1280.5", "invalid type: floating point `1280.5`, expected u32"},
      {"[window]\nvsync = 1", "invalid type: integer `1`, expected a boolean"},
      {"[window]\nvsync = \"on\"", "invalid type: string \"on\", expected a boolean"},
      {"install = 5", "invalid type: integer `5`, expected path string"},
      {"window = 5", "invalid type: integer `5`, expected struct WindowConfig"},
      {"options = 3", "invalid type: integer `3`, expected struct GameOptions"},
      {"[enhanced]\nsmarter_ai = true",
       "invalid type: boolean `true`, expected struct SmarterAi"},
      {"[options]\nsubtitles = 1", "invalid type: integer `1`, expected a boolean"},
      {"[options]\nbrightness = \"50\"", "invalid type: string \"50\", expected f64"},
      {"[options]\nsubtitles = 2.0", "invalid type: floating point `2.0`, expected a boolean"},
      {"[options]\nadvanced_video = 5", "invalid type: integer `5`, expected an array of length 8"},
      {"[options]\nadvanced_video = [1, 2, 3, 4, 5, 6, 7, \"x\"]",
       "invalid type: string \"x\", expected f64"},
      {"[camera]\nfov = true", "invalid type: boolean `true`, expected f32"},
      {"[camera]\nfov = [1]", "invalid type: sequence, expected f32"},
      {"[camera]\nfov = {}", "invalid type: map, expected f32"},
      {"keys = 1", "invalid type: integer `1`, expected a map"},
      {"[keys]\nfire = \"MouseLeft\"", "invalid type: string \"MouseLeft\", expected a sequence"},
      {"[keys]\nfire = [\"MouseLeftt\"]", "data did not match any variant of untagged enum Control"},
      {"[keys]\nfire = [1]", "data did not match any variant of untagged enum Control"},
      // out of range
      {"[window]\nwidth = -1", "invalid value: integer `-1`, expected u32"},
      {"[window]\nwidth = 4294967296", "invalid value: integer `4294967296`, expected u32"},
      // past 64 bits: a range error of the key's type, not a syntax error
      {"[window]\nwidth = 99999999999999999999", "invalid value: integer `99999999999999999999`, expected u32"},
      {"[window]\nwidth = 18446744073709551616", "invalid value: integer `18446744073709551616`, expected u32"},
      {"[window]\nwidth = -99_999_999_999_999_999_999",
       "invalid value: integer `-99999999999999999999`, expected u32"},
      {"[window]\nwidth = 0xffff_ffff_ffff_ffff_ff", "invalid value: integer `4722366482869645213695`, expected u32"},
      {"[window]\nvsync = 99999999999999999999", "invalid type: integer `99999999999999999999`, expected a boolean"},
      {"hero = { dario = 99999999999999999999 }", "expected table, found integer"},
      {"[window]\nheight = 1\nwidth = [1, 170141183460469231731687303715884105728]", "integer number overflowed"},
      // unknown keys and names
      {"fulscreen = true",
       "unknown field `fulscreen`, expected one of `install`, `hero`, `window`, `camera`, "
       "`world`, `keys`, `options`, `enhanced`"},
      {"[world]\nsealevel = 0", "unknown field `sealevel`, expected `sea_level`"},
      {"[window]\nsize = 0",
       "unknown field `size`, expected one of `width`, `height`, `mode`, `refresh`, `vsync`, "
       "`wide`, `fullscreen`"},
      {"[camera]\nzoom = 1",
       "unknown field `zoom`, expected one of `fov`, `mouse_sensitivity`, `speed`, `invert_y`"},
      {"[options]\nSubtitles = true",
       "unknown field `Subtitles`, expected one of `subtitles`, `tutorials`, `autosave`, "
       "`pad_sensitivity`, `invert_pad`, `rumble`, `brightness`, `view_distance`, "
       "`sfx_volume`, `music_volume`, `dialog_volume`, `video_detail`, `advanced_video`"},
      {"[enhanced]\nsmarter = true", "unknown field `smarter`, expected `smarter_ai` or `shop`"},
      {"[enhanced.shop]\nunlock = true", "unknown field `unlock`, expected `unlock_all`"},
      {"[enhanced.smarter_ai]\nsmart = true",
       "unknown field `smart`, expected one of `enabled`, `callout_range`, `flank`, "
       "`flank_distance`, `cover`, `cover_search`, `cover_time`, `grenade_after`, "
       "`grenade_gap`, `accuracy_scale`"},
      {"[keys]\nfly = []",
       "unknown variant `fly`, expected one of `move_forward`, `move_back`, `move_left`, "
       "`move_right`, `move_up`, `move_down`, `sprint`, `walk`, `toggle_fly`, `toggle_music`, "
       "`use`, `reset`, `reload`, `fire`, `aim`, `throw`, `explosive`, `detonate`, `seat`, "
       "`melee`, `rifle`, `launcher`, `support`, `pda`, `shop`, `toggle_mouse`, `fullscreen`, "
       "`next_gait`, `toggle_culling`, `quick_save`, `quick_load`, `cheats`, `quit`, `pad_y`, "
       "`pad_a`, `pad_x`, `pad_b`, `switch_weapon`, `support_down`, `view_switch`, "
       "`binoculars`, `zoom_in`, `zoom_out`, `look_up`, `look_down`, `look_left`, `look_right`"},
      {"window = 1979-05-27",
       "unknown field `$__toml_private_datetime`, expected one of `width`, `height`, `mode`, "
       "`refresh`, `vsync`, `wide`, `fullscreen`"},
      // enumerations
      {"hero = \"Dario\"", "unknown variant `Dario`, expected one of `torben`, `rosalyn`, `dario`"},
      {"hero = {}", "wanted exactly 1 element, found 0 elements"},
      {"hero = { torben = {}, dario = {} }", "wanted exactly 1 element, more than 1 element"},
      {"hero = 2", "wanted string or table"},
      {"hero = { dario = 1 }", "expected table, found integer"},
      {"hero = { dario = \"x\" }", "expected table, found string"},
      {"hero = { dario = 1.5 }", "expected table, found float"},
      {"hero = { dario = true }", "expected table, found boolean"},
      {"hero = { dario = 1979-05-27 }", "expected table, found datetime"},
      {"hero = { dario = { a = 1 } }", "expected empty table"},
      {"hero = { dario = [1] }", "expected empty array"},
      {"[window]\nmode = \"Exclusive\"",
       "unknown variant `Exclusive`, expected one of `windowed`, `borderless`, `exclusive`"},
      // arrays of the wrong length
      {"[options]\nadvanced_video = [1, 2, 3]", "invalid length 3, expected an array of length 8"},
  };
  for (const auto& c : cases) {
    auto r = parse_config(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // Only the message is compared, so a change to the frame does not touch this table.
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
}

TEST(ConfigRead, SyntaxFaultsComeFromTheParserInTheReportFrame) {
  // Duplicate keys, a truncated file and forms outside TOML 1.1 are the parser's own faults.
  const char* cases[] = {"hero = \"dario\"\nhero = \"torben\"", "[window]\nwidth = [1,",
                         "[window", "a = \"x", "hero = { dario = {},, }", "install = \"\\x4\""};
  // The wording belongs to the TOML library, so only the start of the frame is checked for these.
  // The last text has a \x escape with one hex digit where two are needed.
  for (const char* text : cases) {
    auto r = parse_config(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_TRUE(r.error().report().starts_with("TOML parse error at line ")) << r.error().report();
  }
}

TEST(ConfigRead, WideCharactersOutsideStringsAreRefusedBeforeTheParser) {
  // The parser's whitespace test has no answer for most characters outside ASCII; where it would
  // ask (a bare value, a key, after an escaping backslash) the text is refused at the character.
  struct Case {
    const char* text;
    TomlRegion at;
  };
  // A region is start line, start column, end line, end column, counted from 1, with the end one
  // past the last character. In the first case "width = 90" fills columns 1 to 10, so the two-byte
  // letter is at 11 and the region ends at 12: columns count characters, not bytes. After a
  // backslash that joins lines, the fault may be on the next line, as in the fifth case.
  const Case refused[] = {
      {"[window]\nwidth = 90\xd0\x91\n", {2, 11, 2, 12}},
      {"a = [1, \xd0\x91]\n", {1, 9, 1, 10}},
      {"\xd0\x9a\xd0\xbb = 1\n", {1, 1, 1, 2}},
      {"a = \"\"\"x \\  \xd0\x91\"\"\"\n", {1, 13, 1, 14}},
      {"a = \"\"\"x \\\n  \xd0\x91\"\"\"\n", {2, 3, 2, 4}},
      // A quote inside a bare value opens no string: the library reads the value to its end.
      {"a = 300.'''2\xcb\xa3'''\n", {1, 13, 1, 14}},
      {"a = [1, 2\"\xcb\xa3\"]\n", {1, 11, 1, 12}},
  };
  for (const auto& c : refused) {
    auto r = parse_config(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, "a character outside ASCII may stand only inside a string or a comment");
    EXPECT_EQ(r.error().region, c.at) << c.text;
  }
  // Inside strings, literal strings, quoted keys and comments they stay what they were.
  const char* kept[] = {"install = \"C:/Users/Jos\xc3\xa9\"\n", "install = 'D:/\xd0\x91'\n",
                        "install = \"\"\"a\xd0\x91\"\"\"\n", "install = '''\xd0\x91'''\n",
                        "hero = \"dario\" # \xd0\x91\n"};
  // The check has to follow the quoting rules, since the same letters are valid inside each kind
  // of string and after a comment sign.
  for (const char* text : kept) EXPECT_TRUE(parse_config(text).has_value()) << text;
}

TEST(ConfigRead, ATableHeaderWithoutANameIsRefusedAtItsBracket) {
  // The parser stops on an assertion of its own when no name follows a header's bracket.
  struct Case {
    const char* text;
    TomlRegion at;
  };
  // The region marks where the name should have begun, not the bracket. In the second case the
  // bracket is at column 3, a space and a tab follow, and the comment sign at column 6 is the
  // fault; a tab counts as one column. At the end of the text the region lies just past the last
  // character.
  const Case refused[] = {{"[\n[window]\n", {1, 2, 1, 3}},
                          {"hero = \"dario\"\n  [ \t# note\n", {2, 6, 2, 7}},
                          {"[[", {1, 3, 1, 4}},
                          {"[", {1, 2, 1, 3}}};
  for (const auto& c : refused) {
    auto r = parse_config(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, "a table header's name must follow its bracket");
    EXPECT_EQ(r.error().region, c.at) << c.text;
  }
  // Arrays that open a line inside a value are no headers.
  EXPECT_TRUE(parse_toml_document("[keys]\nforward = [\n  \"w\",\n]\n").has_value());
  // The bracket that opens the second line is a nested array, not a header, so the check must know
  // whether a value is still open. These texts use parse_toml_document because their keys are not
  // settings.
  EXPECT_TRUE(parse_toml_document("sizes = [\n[\n1], { a = [\n[2]] }]\n").has_value());
}

TEST(ConfigRead, ABraceWhereAnArrayWaitsForAValueIsRefused) {
  // The parser hands what follows an array's bracket or comma to its value reader unchecked, and
  // a closing brace there stops it on an assertion of its own.
  struct Case {
    const char* text;
    TomlRegion at;
  };
  const Case refused[] = {{"a = [}]\n", {1, 6, 1, 7}},
                          {"a = [1, }\n", {1, 9, 1, 10}},
                          {"a = [\n  # note\n  }\n", {3, 3, 3, 4}},
                          {"a = [[1], }]\n", {1, 11, 1, 12}},
                          {"t = { a = [ } }\n", {1, 13, 1, 14}}};
  for (const auto& c : refused) {
    auto r = parse_toml_document(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, "an array's value or its closing bracket must stand here, not a brace");
    EXPECT_EQ(r.error().region, c.at) << c.text;
  }
  // Inline tables inside arrays, and arrays inside inline tables, close as before.
  const char* kept[] = {"a = [{}]\n", "a = [1, { b = 2 }]\n", "t = { a = [1], b = [] }\n",
                        "a = [\n  { b = \"}\" },\n]\n"};
  // A brace is fine after an array's value has begun with its own opening brace, and a brace
  // inside a string does not count.
  for (const char* text : kept) EXPECT_TRUE(parse_toml_document(text).has_value()) << text;
}

TEST(ConfigRead, ADateWithoutItsTimeIsRefusedWhereTheTimeWouldBegin) {
  // The parser reads a date-time's first time digits without looking once it has seen the date
  // and its separator.
  struct Case {
    const char* text;
    TomlRegion at;
  };
  // The region marks the first character that breaks the HH:MM pattern. In the first case the date
  // fills columns 5 to 14, the T is at 15 and the fault at 16. In the fourth, the separator is a
  // space and one digit follows at 16, so the missing second digit is reported at 17. Dates with a
  // stray underscore or letter are covered too, as they reach the same step.
  const Case refused[] = {{"a = 1979-05-27T`07:32:00Z\n", {1, 16, 1, 17}},
                          {"a = 1979-05-27tx\n", {1, 16, 1, 17}},
                          {"a = 1979-05-27T", {1, 16, 1, 17}},
                          {"a = 1979-05-27 4\n", {1, 17, 1, 18}},
                          {"a = [1979-05-2_7 4]\n", {1, 19, 1, 20}},
                          {"v = 1940-02-r7 4 T\n", {1, 17, 1, 18}},
                          {"t = { a = 1979-05-27 4}\n", {1, 23, 1, 24}}};
  for (const auto& c : refused) {
    auto r = parse_toml_document(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, "a date-time's time must follow its date as HH:MM");
    EXPECT_EQ(r.error().region, c.at) << c.text;
  }
  // Whole dates, times and date-times, and a key that looks like a date, read as before.
  const char* kept[] = {"a = 1979-05-27\n", "a = 1979-05-27 07:32:00\n", "a = 1979-05-27T07:32:00Z\n",
                        "a = 1979-05-27 # note\n", "a = [1979-05-27, 07:32:00]\n", "1979-05-27 = 1\n"};
  // A space after a date does not always promise a time: a comment may follow, or an equals sign
  // when the date is a key.
  for (const char* text : kept) EXPECT_TRUE(parse_toml_document(text).has_value()) << text;
}

TEST(ConfigRead, ParserFaultGolden) {
  auto r = parse_config("hero = \"dario\"\nhero = \"torben\"\n");
  ASSERT_FALSE(r);
  // Here the text comes from the library but the frame from the reader. The fault is placed at the
  // second value, column 8, and marked by a single caret instead of an underline of its whole
  // length.
  EXPECT_EQ(r.error().report(),
            "TOML parse error at line 2, column 8\n"
            "  |\n"
            "2 | hero = \"torben\"\n"
            "  |        ^\n"
            "Error while parsing key-value pair: cannot redefine existing string 'hero'");
}

TEST(ConfigRead, KeysAreVisitedInAscendingByteOrder) {
  // Upper case sorts before lower case, and multi-byte UTF-8 after ASCII, whatever the file's
  // own order.
  const std::pair<const char*, const char*> cases[] = {
      {"[world]\nzed = 1\nZed = 1\n", "Zed"},
      {"[world]\n\"\u00e9\" = 1\nzz = 1\n", "zz"},
      {"[world]\nb = 1\na = 1\n", "a"},
  };
  // Both keys in a text are unknown, so the error names whichever is visited first. Z is 0x5A and
  // z is 0x7A, while é begins with 0xC3. Comparing the bytes as signed values would wrongly put é
  // before zz.
  for (const auto& [text, key] : cases) {
    auto r = parse_config(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message,
              std::string("unknown field `") + key + "`, expected `sea_level`");
  }
}

TEST(ConfigRead, EmptyTextGivesEveryDefault) {
  Config c = parse_ok("");
  EXPECT_EQ(c, Config{});
  EXPECT_EQ(c.window.width, 1600u);
  EXPECT_EQ(c.window.height, 900u);
  EXPECT_EQ(c.window.mode, DisplayMode::Windowed);
  EXPECT_EQ(c.camera.mouse_sensitivity, 0.0025f);
  EXPECT_EQ(c.world.sea_level, -36.0f);
  EXPECT_EQ(c.hero, Hero::Rosalyn);
  EXPECT_FALSE(c.install);
  EXPECT_EQ(c.keys, input::default_key_bindings());
  // A table that is present but empty has to give the same result as one that is absent.
  EXPECT_EQ(parse_ok("[options]\n[enhanced]\n[enhanced.smarter_ai]\n[enhanced.shop]\n[camera]"),
            Config{});
}

TEST(ConfigRead, AcceptedForms) {
  EXPECT_EQ(parse_ok("[window]\nwidth = 1280").window, (WindowConfig{.width = 1280}));
  EXPECT_EQ(parse_ok("[camera]\nfov = 75").camera.fov, 75.0f);
  EXPECT_EQ(parse_ok("install = \"\"").install, std::filesystem::path(""));
  for (const char* text : {"hero = \"dario\"", "hero = { dario = {} }", "hero = { dario = [] }"})
    EXPECT_EQ(parse_ok(text).hero, Hero::Dario) << text;
  // A table may also be written as an array, whose values fill the fields in their declared order.
  // The eighth value here is ignored, as there are seven fields; when values run out, as in the
  // next check, the remaining fields keep their defaults.
  auto w = parse_ok("window = [1280, 720, \"borderless\", 60, false, true, false, 99]").window;
  EXPECT_EQ(w, (WindowConfig{1280, 720, DisplayMode::Borderless, 60, false, true, false}));
  EXPECT_EQ(parse_ok("window = [1280, 720]").window, (WindowConfig{.width = 1280, .height = 720}));
  // Inline tables and dotted keys are the same table.
  EXPECT_TRUE(parse_ok("enhanced.shop.unlock_all = true").enhanced.shop.unlock_all);
  EXPECT_TRUE(parse_ok("[enhanced]\nshop = { unlock_all = true }").enhanced.shop.unlock_all);
  auto e = parse_ok("[enhanced.shop]\nunlock_all = true").enhanced;
  // Setting one part of [enhanced] leaves its sibling at the defaults.
  EXPECT_EQ(e.smarter_ai, SmarterAi{});
  EXPECT_EQ(parse_ok("[options]\nsfx_volume = 80").options.sfx_volume, 80.0);
  EXPECT_EQ(parse_ok("[enhanced.smarter_ai]\ngrenade_gap = 3").enhanced.smarter_ai.grenade_gap,
            3.0f);
  EXPECT_EQ(parse_ok("[enhanced.smarter_ai]\ncover_time = 2.0").enhanced.smarter_ai.cover_time,
            2.0f);
  // Extra numbers after the eighth are dropped, whereas too few are an error.
  auto av = parse_ok("[options]\nadvanced_video = [1, 2, 3, 4, 5, 6, 7, 8, 9]").options;
  EXPECT_EQ(av.advanced_video, (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  // f32 overflow becomes an infinity of its sign; nan is taken.
  auto big = [](const char* v) {
    // The largest finite f32 is about 3.4e38, so 1e40 cannot be held.
    return parse_ok(std::string("[enhanced.smarter_ai]\ncallout_range = ") + v)
        .enhanced.smarter_ai.callout_range;
  };
  EXPECT_EQ(big("1e40"), INFINITY);
  EXPECT_EQ(big("-1e40"), -INFINITY);
  // A nan is not equal to itself, so it cannot be checked with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(big("nan")));
  // Values are not range-checked.
  EXPECT_EQ(parse_ok("[window]\nwidth = 0\n[camera]\nfov = 500").camera.fov, 500.0f);
  // The parser's reading of a read config keeps the older flag as given.
  EXPECT_TRUE(parse_ok("[window]\nfullscreen = true").window.fullscreen);
}

TEST(ConfigRead, Toml11Forms) {
  // An inline table over several lines, with a trailing comma.
  auto e = parse_ok("[enhanced]\nshop = {\n  unlock_all = true,\n}\nsmarter_ai = { enabled = true, }").enhanced;
  EXPECT_TRUE(e.shop.unlock_all);
  EXPECT_TRUE(e.smarter_ai.enabled);
  EXPECT_EQ(parse_ok("hero = {\n  dario = {},  # the one\n}").hero, Hero::Dario);
  // The \e and \x escapes.
  EXPECT_EQ(parse_ok("install = \"a\\eb\\x41\\xe9\"").install, path_from_text("a\x1b" "bA\u00e9"));
  // An integer past 64 bits where a float is wanted is converted like any integer.
  EXPECT_EQ(parse_ok("[camera]\nfov = 99999999999999999999").camera.fov, 1e20f);
}

TEST(ConfigRead, IntegerPast64BitsIsFramedAtItsValue) {
  // Both values are too large, and height is reported because it sorts before width. "height = "
  // takes nine columns, so the value starts at 10, and the twenty carets cover its twenty digits
  // but not the comment.
  auto r = parse_config("[window]\nheight = 99999999999999999999 # tall\nwidth = 18446744073709551616\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().report(),
            "TOML parse error at line 2, column 10\n"
            "  |\n"
            "2 | height = 99999999999999999999 # tall\n"
            "  |          ^^^^^^^^^^^^^^^^^^^^\n"
            "invalid value: integer `99999999999999999999`, expected u32");
}

TEST(ConfigRead, KeysAreReadAsGiven) {
  auto c = parse_ok("[keys]\nfire = []\nuse = [\"KeyQ\", \"MouseMiddle\", \"KeyQ\"]");
  // A [keys] table replaces the default bindings as a whole at this stage; load_config adds the
  // missing actions afterwards. Order and repeats within a list are kept, so KeyQ appears twice.
  EXPECT_EQ(c.keys.size(), 2u);
  EXPECT_TRUE(c.keys.at(Action::Fire).empty());
  EXPECT_EQ(c.keys.at(Action::Use),
            (std::vector<Control>{*input::control_from_name("KeyQ"),
                                  Control::mouse(input::Mouse::Middle),
                                  *input::control_from_name("KeyQ")}));
}

TEST(ConfigRead, FirstFaultInByteOrderIsReported) {
  // The window fault comes first in the text, but tables are visited in key order and camera sorts
  // before window. The key path names each table on the way down to the faulty key.
  auto r = parse_config("[window]\nwidth = \"a\"\n[camera]\nfov = \"b\"\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: string \"b\", expected f32");
  EXPECT_EQ(r.error().key_path, (std::vector<std::string>{"camera", "fov"}));
  // [enhanced]: shop sorts before smarter_ai.
  auto e = parse_config("[enhanced.smarter_ai]\nenabled = 1\n[enhanced.shop]\nunlock_all = 1\n");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().key_path, (std::vector<std::string>{"enhanced", "shop", "unlock_all"}));
}

TEST(ConfigRead, LocationReportFramesTheFault) {
  auto r = parse_config("hero = \"dario\"\n[camera]\nfov = \"wide\"\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().report(),
            "TOML parse error at line 3, column 7\n"
            "  |\n"
            "3 | fov = \"wide\"\n"
            "  |       ^^^^^^\n"
            "invalid type: string \"wide\", expected f32");
  // An unknown key points at the key; columns count characters, not bytes.
  auto u = parse_config("install = \"é\" \n[world]\nsealevel = 1\n");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().report(),
            "TOML parse error at line 3, column 1\n"
            "  |\n"
            "3 | sealevel = 1\n"
            "  | ^^^^^^^^\n"
            "unknown field `sealevel`, expected `sea_level`");
  // The semicolon is the 15th character but the 16th byte, since é takes two bytes. A byte count
  // would report column 16.
  auto w = parse_config("install = \"é\" ; hero = 1");
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().report().starts_with("TOML parse error at line 1, column 15\n"))
      << w.error().report();
  // Two-digit line numbers widen the gutter.
  std::string text(9, '\n');
  text += "hero = 3\n";
  auto g = parse_config(text);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().report(),
            "TOML parse error at line 10, column 8\n"
            "   |\n"
            "10 | hero = 3\n"
            "   |        ^\n"
            "wanted string or table");
  // Without a document: the message and the key path.
  TomlReadError bare{"missing field `x`", std::nullopt, {"player", "x"}, "", std::nullopt, false};
  // Without a region there is no excerpt to frame, so the key path, joined with dots, is what
  // tells the reader where the fault lies.
  EXPECT_EQ(bare.report(), "missing field `x`\nin `player.x`");
}

}  // namespace
}  // namespace kq::alpha
