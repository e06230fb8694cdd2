/*
 * Checks the save file's reader and writer, from TOML text to record and back. The SaveRead tests
 * feed text to the parser and then to the record reader, without a file, and pin exact messages,
 * defaults and the leniency towards extra data. The SaveFile tests go through real files in a
 * temporary folder and check the round trip, the written key order, and that failures name the
 * path and leave the existing file alone. The SaveNames tests cover file names and the choice
 * between quick save and autosave.
 */
#include <gtest/gtest.h>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/save_read.hpp"
#include "kq-alpha/tests/temp_dir.hpp"

namespace kq::alpha {
namespace {

using testing::TempDir;

// A valid save without its [player] table, so cases can add their own.
constexpr std::string_view kTop = "version = 1\nvehicles = []\nkilled = []\n";
// The text ends inside [player], so whatever a case appends belongs to that table until it opens a
// header of its own: `grenades = 2.5` becomes a player key, while `[pmc]` starts a new table.
constexpr std::string_view kPlayer =
    "[player]\nposition = [1, 2, 3]\nfacing = 0.5\nyaw = 1\npitch = 0\nhp = 100\n"
    "weapon = \"ak47\"\n";

// Syntax errors and bad values come back through the same error type. This stops short of what
// read_save adds: the version check and the path in the message.
TomlResult<SaveGame> parse_save(std::string_view text) {
  auto doc = parse_toml_document(text);
  if (!doc) return std::unexpected(doc.error());
  return read_save_game(*doc);
}

// The same with its vehicles given as [[vehicles]] tables by the case.
std::string with_player_tables(std::string_view extra) {
  // `vehicles = []` has to stay out here, because TOML does not allow [[vehicles]] tables to
  // extend a key already set to a plain array.
  return "version = 1\nkilled = []\n" + std::string(kPlayer) + std::string(extra);
}

std::string with_player(std::string_view extra) {
  return std::string(kTop) + std::string(kPlayer) + std::string(extra);
}

// Whole messages are compared, so rewording one in the reader breaks its case here. Where several
// keys are missing, the one named is fixed too: `version = 1` alone also lacks `vehicles` and
// `killed`, yet `player` is reported. `substr(12)` cuts off the 12 bytes of the `version = 1`
// line, newline included, so that a case can put its own in front. The value 4294967296 is 2^32,
// one more than a u32 can hold.
TEST(SaveRead, BrokenSavesGiveTheirExactMessage) {
  const std::pair<std::string, std::string> cases[] = {
      // missing required keys
      {"", "missing field `version`"},
      {"version = 1", "missing field `player`"},
      {"version = 1\nvehicles = []\n[player]\nposition = [0,0,0]\nfacing = 0\nyaw = 0\n"
       "pitch = 0\nhp = 1\nweapon = \"\"",
       "missing field `killed`"},
      {std::string(kTop) + "[player]\nposition = [0,0,0]\nfacing = 0\nyaw = 0\npitch = 0\nhp = 1",
       "missing field `weapon`"},
      {with_player_tables("[[vehicles]]\nmodel = 1\nposition = [0,0,0]\nyaw = 0"),
       "missing field `wrecked`"},
      {with_player("[pmc]\ncash = 1\nfuel = 2"), "missing field `stock`"},
      {with_player("") + "\n[pmc]\n", "missing field `cash`"},
      {"version = 1\nkilled = []\nvehicles = []\nplayer = 1979-05-27",
       "missing field `position`"},
      // wrong types
      {"version = 1.0\n" + with_player("").substr(12),
       "invalid type: floating point `1.0`, expected u32"},
      {"version = 1\nvehicles = []\nkilled = []\nplayer = \"x\"",
       "invalid type: string \"x\", expected struct PlayerSave"},
      {with_player("grenades = 2.5"), "invalid type: floating point `2.5`, expected u32"},
      {with_player("second = 5"), "invalid type: integer `5`, expected a string"},
      {with_player("[pmc]\ncash = \"lots\"\nfuel = 1\nstock = []"),
       "invalid type: string \"lots\", expected f64"},
      {"version = 1\nvehicles = 3\nkilled = []\n" + std::string(kPlayer),
       "invalid type: integer `3`, expected a sequence"},
      {"version = 1\nvehicles = []\nkilled = {}\n" + std::string(kPlayer),
       "invalid type: map, expected a sequence"},
      {with_player("[pmc]\ncash = 1\nfuel = 1\nstock = [\"fuel\"]"),
       "invalid type: string \"fuel\", expected a tuple of size 2"},
      {with_player("[pmc]\ncash = 1\nfuel = 1\nstock = [[\"fuel\", 1.5]]"),
       "invalid type: floating point `1.5`, expected i64"},
      {with_player_tables("[[vehicles]]\nmodel = 1\nposition = [0,0,0]\nyaw = 0\nwrecked = 0"),
       "invalid type: integer `0`, expected a boolean"},
      {"hero = 2\n" + with_player(""), "wanted string or table"},
      {"hero = \"Rosalyn\"\n" + with_player(""),
       "unknown variant `Rosalyn`, expected one of `torben`, `rosalyn`, `dario`"},
      {"hero = {}\n" + with_player(""), "wanted exactly 1 element, found 0 elements"},
      // out of range
      {"version = -1\nvehicles = []\nkilled = []\n" + std::string(kPlayer),
       "invalid value: integer `-1`, expected u32"},
      {"version = 1\nvehicles = []\nkilled = [3, -4]\n" + std::string(kPlayer),
       "invalid value: integer `-4`, expected u32"},
      {"version = 1\nvehicles = []\nkilled = [4294967296]\n" + std::string(kPlayer),
       "invalid value: integer `4294967296`, expected u32"},
      // arrays of the wrong length
      {std::string(kTop) + "[player]\nposition = [1, 2]\nfacing = 0\nyaw = 0\npitch = 0\nhp = 1\n"
                           "weapon = \"\"",
       "invalid length 2, expected an array of length 3"},
      {std::string(kTop) + "[player]\nposition = { x = 1, y = 2, z = 3 }\nfacing = 0\n",
       "invalid type: map, expected an array of length 3"},
      {with_player("launcher = [4]"), "invalid length 1, expected an array of length 2"},
      {with_player("guns = [\"a\"]"), "invalid length 1, expected an array of length 2"},
      {with_player("explosives = [1, 2]"), "invalid length 2, expected an array of length 3"},
      {with_player("[pmc]\ncash = 1\nfuel = 1\nstock = [[\"fuel\"]]"),
       "invalid length 1, expected a tuple of size 2"},
      {std::string(kTop) + "player = [[0, 0, 0], 0, 0, 0, 100]",
       "invalid length 5, expected struct PlayerSave with 12 elements"},
      {"version = 1\nkilled = []\nvehicles = [[1234, [0, 0, 0], 0.5]]\n" + std::string(kPlayer),
       "invalid length 3, expected struct VehicleSave with 4 elements"},
  };
  for (const auto& [text, message] : cases) {
    auto r = parse_save(text);
    // This must be an ASSERT: calling error() on a result that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message, message) << text;
  }
}

// A table may also be written as an array of its values in field order. Too few entries are an
// error, here 2 of 3, while surplus ones are ignored, as the 9 after `"fuel", 5` shows. The
// integer 2 is accepted where a floating-point number is wanted.
TEST(SaveRead, PmcInPositionalForm) {
  auto r = parse_save(std::string(kTop) + "pmc = [1.0, 2.0]\n" + std::string(kPlayer));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid length 2, expected struct PmcSave with 3 elements");
  auto ok = parse_save(std::string(kTop) + "pmc = [1.0, 2, [[\"fuel\", 5, 9]]]\n" +
                       std::string(kPlayer));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->pmc, (PmcSave{1.0, 2.0, {{"fuel", 5}}}));
}

TEST(SaveRead, DefaultsOptionalsAndSkippedKeys) {
  // `notes` falls inside [player] and [extra] stands at the top level, so unknown keys are skipped
  // at both depths, along with whatever is nested under them.
  auto r = parse_save(with_player("notes = \"x\"\n[extra]\ndeep = { a = [1, { b = 2 }] }\n"));
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_FALSE(r->hero);
  EXPECT_FALSE(r->pmc);
  EXPECT_FALSE(r->scripts);
  const PlayerSave& p = r->player;
  EXPECT_EQ(p.position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(p.second, "rpg");
  EXPECT_EQ(p.grenades, 9u);
  EXPECT_FALSE(p.launcher);
  EXPECT_FALSE(p.rifle);
  EXPECT_EQ(p.guns, (std::array<std::string, 2>{"", ""}));
  EXPECT_EQ(p.explosives, (std::array<uint32_t, 3>{0, 0, 0}));

  // A hero may also be a table with one key. The vehicle's fifth entry is ignored, and the
  // player's six entries reach just as far as `weapon`, the last required field, so the remaining
  // ones take their defaults. One entry fewer would leave `weapon` out and fail the read.
  auto v = parse_save("version = 7\nkilled = [9, 3, 3]\nhero = { rosalyn = {} }\n"
                      "vehicles = [[1234, [0, 0, 0], 0.5, false, \"extra\"]]\n"
                      "player = [[0, 0, 0], 0, 0, 0, 100, \"ak47\"]\n"
                      "[pmc]\ncash = 1\nfuel = 2\nstock = [[\"fuel\", 5]]\ncolour = 1\n");
  ASSERT_TRUE(v) << v.error().report();
  EXPECT_EQ(v->version, 7u);  // the version is refused by read_save, not here
  EXPECT_EQ(v->hero, Hero::Rosalyn);
  EXPECT_EQ(v->killed, (std::vector<uint32_t>{9, 3, 3}));  // file order and repeats kept
  EXPECT_EQ(v->vehicles, (std::vector<VehicleSave>{{1234, {0, 0, 0}, 0.5f, false}}));
  EXPECT_EQ(v->player.weapon, "ak47");
  EXPECT_EQ(v->player.second, "rpg");
  auto l = parse_save(with_player("launcher = [4, 12]\nposition = [1, 2, 3, 4]"));
  ASSERT_FALSE(l);  // position given twice is the parser's own fault
  // Fixed-length arrays refuse too few values but drop surplus ones, so four coordinates give a
  // position of 1, 2, 3.
  auto m = parse_save(std::string(kTop) +
                      "[player]\nposition = [1, 2, 3, 4]\nfacing = 0\nyaw = 0\npitch = 0\n"
                      "hp = 1\nweapon = \"\"\nlauncher = [4, 12]");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->player.position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(m->player.launcher, (std::array<uint32_t, 2>{4, 12}));
  // An integer past 64 bits under an unknown key is skipped with the key; under a known one it
  // is that key's range error.
  auto big = parse_save(with_player("notes = 99999999999999999999\n[extra]\nn = [-99999999999999999999]\n"));
  ASSERT_TRUE(big) << big.error().report();
  EXPECT_EQ(big->player.grenades, 9u);
  auto bad = parse_save(with_player("grenades = 99999999999999999999\n"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid value: integer `99999999999999999999`, expected u32");
}

// Fields are checked in the byte order of their key names, not in file order. `hp` sorts before
// `position` and `yaw`, so its fault is the one reported although the bad `yaw` stands earlier in
// the text.
TEST(SaveRead, FirstBadValueInByteOrder) {
  auto r = parse_save(std::string(kTop) +
                      "[player]\nyaw = \"left\"\nhp = \"full\"\nposition = [0,0,0]\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: string \"full\", expected f32");
  EXPECT_EQ(r.error().key_path, (std::vector<std::string>{"player", "hp"}));
}

// Each optional field is set, and the values sit at the edges of what the file must carry: the
// largest u32, INT64_MIN, a float as small as 1e-8, and strings with quotes, newlines, a tab and a
// control byte. A field added to the record needs a non-default value here, or the round trip will
// not notice its loss.
SaveGame full_save() {
  SaveGame s;
  s.hero = Hero::Torben;
  s.player = {{1.5f, -2.25f, 1e-8f}, 3.0f, -0.75f, 0.1f, 87.5f, "ak47", "grenade launcher",
              std::array<uint32_t, 2>{4, 12}, 3, std::array<uint32_t, 2>{30, 120},
              {"m4", "bullpup \"gold\""}, {1, 2, 3}};
  s.vehicles = {{1234, {10, 20, 30}, 0.5f, false}, {4294967295u, {-1, -2, -3}, 3.25f, true}};
  s.killed = {3, 9, 12};
  s.pmc = PmcSave{1500.25, 88.0, {{"fuel", 5}, {"airstrike", -2}, {"big", INT64_MIN}}};
  s.scripts = "{ [\"contract\"] = 3, note = \"a\\nb\", list = { 1, 2 } }\nline two\t\x01";
  return s;
}

TEST(SaveFile, RoundTripsAndKeepsKeyOrder) {
  TempDir dir;
  const auto path = dir / "kq-alpha-save3.toml";
  // Both records go to one path, so the second write has to replace the longer first one
  // completely.
  for (const SaveGame& s : {full_save(), SaveGame{}}) {
    ASSERT_TRUE(write_save(s, path));
    auto back = read_save(path);
    ASSERT_TRUE(back) << back.error().report();
    EXPECT_EQ(*back, s);
  }
  // Two writes leave a single entry, the save itself, so no helper file may stay behind in the
  // folder.
  EXPECT_EQ(testing::entry_count(dir.path()), 1u);
  // An empty record leaves hero, pmc, scripts, launcher and rifle out.
  auto empty = save_toml_text(SaveGame{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty,
            "version = 1\nvehicles = []\nkilled = []\n\n[player]\nposition = [0.0, 0.0, 0.0]\n"
            "facing = 0.0\nyaw = 0.0\npitch = 0.0\nhp = 0.0\nweapon = \"\"\nsecond = \"rpg\"\n"
            "grenades = 9\nguns = [\"\", \"\"]\nexplosives = [0, 0, 0]\n");
  auto full = save_toml_text(full_save());
  ASSERT_TRUE(full);
  // Top-level keys must come before the first header, since TOML would give a later one to the
  // table above it. When there are vehicles they are written as tables after [player], unlike the
  // inline `vehicles = []` of an empty record.
  const char* order[] = {"version =", "hero =", "killed =", "scripts =", "[player]",
                         "position =", "facing =", "yaw =", "pitch =", "hp =", "weapon =",
                         "second =", "launcher =", "grenades =", "rifle =", "guns =",
                         "explosives =", "[[vehicles]]", "model =", "wrecked =", "[[vehicles]]",
                         "[pmc]", "cash =", "fuel =", "stock ="};
  // Each search starts just past the start of the previous match, so the loop proves order and not
  // mere presence, and listing `[[vehicles]]` twice demands two tables.
  size_t at = 0;
  for (const char* key : order) {
    const size_t found = full->find(key, at);
    ASSERT_NE(found, std::string::npos) << key << "\n" << *full;
    at = found + 1;
  }
}

TEST(SaveFile, ReadFailuresCarryThePathAndLeaveTheFile) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"v7.toml", "save version 7 (this build reads 1)"},
      {"latin.toml", "stream did not contain valid UTF-8"},
      {"empty.toml", "missing field `version`"},
      {"cut.toml", "TOML parse error at line 4, column 3"},
  };
  // Only the version line differs from a valid save, so nothing else can cause the refusal.
  dir.write("v7.toml", "version = 7\n" + with_player("").substr(12));
  dir.write("latin.toml", with_player("notes = \"caf\xe9\""));
  dir.write("empty.toml", "");
  dir.write("cut.toml", with_player("").substr(0, 40));
  for (const auto& [name, cause] : cases) {
    const auto path = dir / name;
    // A refused save must keep its bytes: reading may not repair, empty or remove it.
    const std::string before = testing::read_all(path);
    auto r = read_save(path);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message(), "reading " + path.string());
    ASSERT_EQ(r.error().causes().size(), 1u);
    EXPECT_NE(r.error().causes()[0].find(cause), std::string::npos) << r.error().causes()[0];
    EXPECT_EQ(testing::read_all(path), before);
  }
  // A save padded past the limit is refused before it is read.
  const auto big = dir.write("big.toml", with_player("") + std::string(kTextFileLimit, '\n'));
  auto b = read_save(big);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message(), "reading " + big.string());
  ASSERT_EQ(b.error().causes().size(), 1u);
  EXPECT_EQ(b.error().causes()[0], "the file is larger than 4194304 bytes, the most read from one");
  auto missing = read_save(dir / "none.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().causes()[0], "No such file or directory");
  // The reader's report frames the fault in the file's text, each of its lines indented as a cause.
  auto e = read_save(dir / "empty.toml");
  EXPECT_EQ(e.error().report(),
            "reading " + (dir / "empty.toml").string() +
                "\n\nCaused by:\n    TOML parse error at line 1, column 1\n      |\n    1 | \n"
                "      | ^\n    missing field `version`");
}

TEST(SaveFile, UnwritableRecordIsAnErrorAndKeepsTheOldSave) {
  TempDir dir;
  const auto path = dir / "kq-alpha-save.toml";
  ASSERT_TRUE(write_save(full_save(), path));
  const std::string before = testing::read_all(path);
  SaveGame bad = full_save();
  // The byte 0xff never occurs in valid UTF-8, so this record cannot be written as TOML. The error
  // must leave the earlier save whole, because the player has no other copy under that path.
  bad.scripts = std::string("{ name = \"\xff\" }");
  auto r = write_save(bad, path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "writing " + path.string());
  EXPECT_EQ(testing::read_all(path), before);
  // The folder `no` does not exist, and write_save reports that instead of creating it.
  auto w = write_save(full_save(), dir / "no" / "x.toml");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().causes()[0], "No such file or directory");
}

// Everything but ASCII letters and digits is dropped, so `Save 3` and `save3` share one file. A
// name with none of them, such as `-- é --`, is not refused but leaves the part after the dash
// empty.
TEST(SaveNames, LettersAndDigitsLowerCased) {
  EXPECT_EQ(save_file_name("Save 3").filename(), "kq-alpha-save3.toml");
  EXPECT_EQ(save_file_name("autosave").filename(), "kq-alpha-autosave.toml");
  EXPECT_EQ(save_file_name("-- é --").filename(), "kq-alpha-.toml");
  EXPECT_EQ(save_file_name("save20").filename(), "kq-alpha-save20.toml");
  EXPECT_EQ(save_file_name("x").parent_path(), data_file_path("x").parent_path());
}

TEST(SaveNames, PickTheLaterOfQuickSaveAndAutosave) {
  TempDir dir;
  const auto quick = dir / "kq-alpha-save.toml";
  const auto autos = dir / "kq-alpha-autosave.toml";
  EXPECT_EQ(pick_save_file_of(quick, autos), quick);  // neither exists
  // The files are empty, so the choice rests on existence and file time alone, not on whether the
  // save can be read.
  dir.write("kq-alpha-autosave.toml", "");
  EXPECT_EQ(pick_save_file_of(quick, autos), autos);  // only the autosave
  dir.write("kq-alpha-save.toml", "");
  ASSERT_TRUE(testing::set_mtime(quick, 1'700'000'000));
  ASSERT_TRUE(testing::set_mtime(autos, 1'700'000'100));
  EXPECT_EQ(pick_save_file_of(quick, autos), autos);
  ASSERT_TRUE(testing::set_mtime(autos, 1'700'000'000));
  EXPECT_EQ(pick_save_file_of(quick, autos), quick);  // a tie gives the quick save
  // Both files now share the same whole second, and the third argument makes the autosave later
  // within it, so times must be compared more finely than by seconds.
  ASSERT_TRUE(testing::set_mtime(autos, 1'700'000'000, 500));
  EXPECT_EQ(pick_save_file_of(quick, autos), autos);
  std::filesystem::remove(autos);
  EXPECT_EQ(pick_save_file_of(quick, autos), quick);
}

}  // namespace
}  // namespace kq::alpha
