/*
 * These tests build small archives in temporary folders, open them as voice or music streams, and
 * check which banks, tables and paths come back. Helpers make good and broken entries, gather them
 * into blocks, and turn the blocks into archive bytes that are written to disk before each open.
 * The expected results separate two kinds of damage: a bank that does not parse is skipped, while
 * a block that cannot be read or listed ends the open with an error. When several usable banks
 * qualify, the last one in archive order wins, so the order of blocks matters. Stream counts
 * differ between rival banks, so the size of an index shows which bank was taken.
 */
#include "kq-engine/audio/streams.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "kq-assets/testing/sges_builder.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/voice_file_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace {

using namespace kq::engine;
namespace fs = std::filesystem;
namespace kt = kq::assets::testing;

using kq::engine::testing::TempDir;
using kq::engine::testing::write_file;

// A stream bank block of `count` mono ADPCM streams of one block each.
kt::BlockEntry stream_bank(const std::string& name, uint32_t count = 1) {
  std::vector<kt::BankEntry> entries;
  for (uint32_t i = 0; i < count; ++i) {
    // The `extra` value grows by the 36-byte length, giving 0, 36 and 72 for three streams, so the
    // streams lie end to end in step with their lengths.
    entries.push_back(kt::BankEntry{.id = 100 + i, .channels = 1, .codec = 4, .sample_rate = 22050, .length = 36,
                                    .frames_or_decoded = 128, .extra = 36 * i, .data = {}});
  }
  return kt::BlockEntry{kq::assets::hash_name(name), kStreamBankTag, 0, kt::bank_file(kt::stream_bank_data(name, entries))};
}

// A block tagged as a stream bank that does not read as one.
kt::BlockEntry broken_bank() { return kt::BlockEntry{1, kStreamBankTag, 0, {1, 2, 3, 4, 5}}; }

// The same id goes into the block entry and the definitions data, so the ids read back by file_ids
// can be matched to the tables a test put in.
kt::BlockEntry voice_table(uint32_t file_id) {
  return kt::BlockEntry{file_id, kSoundDefinitionTag, 0, kt::bank_file(kt::voice_definitions_data(file_id, {}, {}))};
}

kt::WadBlockSpec block(std::string path, std::vector<kt::BlockEntry> entries) {
  kt::WadBlockSpec b;
  b.path = std::move(path);
  b.entries = std::move(entries);
  return b;
}

// A block whose container does not decode.
kt::WadBlockSpec unreadable_block(std::string path) {
  // Raw container bytes are given here in place of entries, so a block of this kind also serves as
  // a tripwire: a search that fetches it fails.
  kt::WadBlockSpec b;
  b.path = std::move(path);
  b.container = std::vector<uint8_t>(64, 0xAB);
  return b;
}

// A block that decodes to a directory naming an entry its bytes do not hold.
kt::WadBlockSpec bad_directory_block(std::string path) {
  kt::WadBlockSpec b;
  b.path = std::move(path);
  // These four bytes are wrapped in a well-formed container, so decompression succeeds and the
  // failure comes one step later, as AssetError::Block instead of AssetError::Wad.
  const std::vector<uint8_t> directory = {1, 0, 0, 0};
  b.container = kt::build_sges(directory);
  return b;
}

// Blocks are added in the order given, which the tests about later banks replacing earlier ones
// depend on.
std::vector<uint8_t> archive(std::vector<kt::WadBlockSpec> blocks) {
  kt::WadBuilder wad;
  for (auto& b : blocks) wad.add_block(std::move(b));
  return wad.build();
}

std::vector<uint32_t> file_ids(const VoiceStreams& v) {
  std::vector<uint32_t> ids;
  for (const auto& t : v.resident_tables) ids.push_back(t.file_id);
  return ids;
}

// Returns null when the error holds another alternative. The pointer refers into `e`, so the error
// must outlive it.
const kq::assets::IoError* io_source(const AssetError& e) {
  const auto* io = std::get_if<AssetError::Io>(&e.v);
  return io ? &io->source : nullptr;
}

// The two-byte definition entry between tables 7 and 8 does not parse and is passed over without
// losing table 8. Table 9 is sound but sits in a block of the wrong name. No Audios folder is
// written, so the open also shows that the stream path is composed without the file being there.
TEST(VoiceStreams, IndexAndResidentTablesFromTheVoiceArchive) {
  TempDir t;
  write_file(t.path / "English.wad",
             archive({
                 block("audio\\vo_resident_P0", {voice_table(7), kt::BlockEntry{2, kSoundDefinitionTag, 0, {9, 9}},
                                                 stream_bank("vo_stream.pws", 3), voice_table(8)}),
                 // Stream banks of other names are dropped; tables are read only from vo_resident files.
                 block("audio\\resident_P1", {stream_bank("banter.pws"), voice_table(9)}),
                 // Files of other names are never fetched.
                 block("audio\\vo_other", {stream_bank("vo_stream_x.pws")}),
                 unreadable_block("audio\\anything_else"),
             }));
  auto v = open_voice_streams(t.path);
  ASSERT_TRUE(v) << kq::display(v.error());
  EXPECT_EQ(v->stream_path, t.path / "Audios" / "vo_stream.english.pws");
  EXPECT_EQ(v->index.stream_file, "vo_stream.pws");
  EXPECT_EQ(v->index.sounds.size(), 3u);
  EXPECT_EQ(file_ids(*v), (std::vector<uint32_t>{7, 8}));
}

// The two-stream bank replaces the one-stream bank, and the path follows its name. The last named
// bank, "vo_strea.pws", is one letter short of the "vo_stream" prefix, so it does not replace the
// index although it comes later. The broken bank in the final block leaves the index as it was.
TEST(VoiceStreams, LaterIndexReplacesEarlierAndBrokenBanksAreSkipped) {
  TempDir t;
  write_file(t.path / "English.wad",
             archive({
                 block("a\\vo_resident", {stream_bank("vo_stream.pws", 1)}),
                 block("b\\resident_P3", {stream_bank("vo_stream_b.pws", 2), broken_bank(), stream_bank("vo_strea.pws")}),
                 block("c\\resident_P4", {broken_bank()}),
             }));
  auto v = open_voice_streams(t.path);
  ASSERT_TRUE(v) << kq::display(v.error());
  EXPECT_EQ(v->index.stream_file, "vo_stream_b.pws");
  EXPECT_EQ(v->stream_path, t.path / "Audios" / "vo_stream_b.english.pws");
  EXPECT_TRUE(v->resident_tables.empty());
}

TEST(VoiceStreams, InstallNamesMatchWithoutRegardToCase) {
  TempDir t;
  write_file(t.path / "ENGLISH.WAD", archive({block("vo_resident", {stream_bank("vo_stream.pws")})}));
  write_file(t.path / "audios" / "VO_STREAM.ENGLISH.PWS", {0});
  auto v = open_voice_streams(t.path);
  ASSERT_TRUE(v) << kq::display(v.error());
#ifdef _WIN32
  // Windows' file system ignores case itself: the name as asked names the file.
  EXPECT_TRUE(fs::equivalent(v->stream_path, t.path / "audios" / "VO_STREAM.ENGLISH.PWS"));
#else
  // The path carries the spelling found on disk, since a case-sensitive file system could not open
  // the file under the composed name.
  EXPECT_EQ(v->stream_path, t.path / "audios" / "VO_STREAM.ENGLISH.PWS");
#endif
}

// A readable voice table is not enough: without an index bank the whole open fails, and the error
// names the archive.
TEST(VoiceStreams, NoIndexIsNotFound) {
  TempDir t;
  write_file(t.path / "English.wad",
             archive({block("vo_resident", {voice_table(7), broken_bank()}), block("x\\resident_P0", {stream_bank("music.pws")})}));
  auto v = open_voice_streams(t.path);
  ASSERT_FALSE(v);
  const auto* io = io_source(v.error());
  ASSERT_NE(io, nullptr) << kq::debug(v.error());
  EXPECT_EQ(io->code, std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(io->message, "no voice stream index");
  EXPECT_EQ(kq::display(v.error()), path_text(t.path / "English.wad") + ": no voice stream index");
}

TEST(VoiceStreams, ArchiveFaultsStopTheOpen) {
  TempDir missing;
  auto none = open_voice_streams(missing.path);
  ASSERT_FALSE(none);
  const auto* io = std::get_if<AssetError::Io>(&none.error().v);
  ASSERT_NE(io, nullptr) << kq::debug(none.error());
  EXPECT_EQ(io->path, missing.path / "English.wad");

  // The file exists but is not an archive, so the fault is reported as Wad and not as Io.
  TempDir garbage;
  write_file(garbage.path / "English.wad", std::vector<uint8_t>(100, 7));
  auto bad = open_voice_streams(garbage.path);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<AssetError::Wad>(bad.error().v)) << kq::debug(bad.error());

  // A considered file that cannot be read ends the open even though the index came before it.
  TempDir unreadable;
  write_file(unreadable.path / "English.wad",
             archive({block("vo_resident", {stream_bank("vo_stream.pws")}), unreadable_block("vo_resident_2")}));
  auto read = open_voice_streams(unreadable.path);
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<AssetError::Wad>(read.error().v)) << kq::debug(read.error());

  // The faulty block comes first and a good index follows, so an open that skipped the block would
  // succeed.
  TempDir directory;
  write_file(directory.path / "English.wad",
             archive({bad_directory_block("x\\resident_P0"), block("vo_resident", {stream_bank("vo_stream.pws")})}));
  auto dir = open_voice_streams(directory.path);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(std::holds_alternative<AssetError::Block>(dir.error().v)) << kq::debug(dir.error());
}

TEST(VoiceStreams, StreamFileNameMustBeBare) {
  // Names an archive can carry (a bank name has at most 16 bytes and begins with "vo_stream").
  struct Case {
    std::string bank;
    std::string file;
  };
  // The name checked is the final one, after ".english" has gone in before a ".pws" ending; names
  // without that ending stay unchanged. The second case fills all 16 bytes a bank name can have.
  const std::vector<Case> hostile = {
      {"vo_stream/../x", "vo_stream/../x"},
      {"vo_stream\\..\\..\\", "vo_stream\\..\\..\\"},
      {"vo_stream/a.pws", "vo_stream/a.english.pws"},
      {"vo_stream:a.pws", "vo_stream:a.english.pws"},
      {"vo_stream\\C:\\x", "vo_stream\\C:\\x"},
  };
  for (const auto& c : hostile) {
    SCOPED_TRACE(c.bank);
    TempDir t;
    write_file(t.path / "English.wad", archive({block("vo_resident", {stream_bank(c.bank)})}));
    auto v = open_voice_streams(t.path);
    ASSERT_FALSE(v);
    const auto* io = io_source(v.error());
    ASSERT_NE(io, nullptr) << kq::debug(v.error());
    EXPECT_EQ(io->code, std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(kq::display(v.error()), path_text(t.path / "English.wad") + ": voice stream file name " +
                                          kq::quote_string(c.file) + " is not a bare file name");
  }
}

TEST(VoiceStreams, BareFileNames) {
  struct Case {
    std::string name;
    bool bare;
  };
  // Dots are refused just when they make up the whole name, as "." or "..", so "..pws" passes.
  // Backslashes and colons are refused on every platform. The names with a zero byte need an
  // explicit length, because a plain literal would stop there and "a\0b" would become the bare
  // name "a".
  const std::vector<Case> cases = {
      {"vo_stream.english.pws", true},
      {"..pws", true},
      {"vo_stream..", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"/etc/passwd", false},
      {"a/b", false},
      {"a\\b", false},
      {"\\\\server\\share", false},
      {"C:x", false},
      {"x.pws:stream", false},
      {std::string("a\0b", 3), false},
      {std::string("\0", 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bare_file_name(c.name), c.bare) << kq::quote_string(c.name);
}

class MusicStreamsTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Writes the archive before resolving the folder, then opens the store and searches it. Repeated
  // calls in one test overwrite the same vz.wad, so each call sees its own blocks alone.
  std::expected<MusicStreams, AssetError> open(std::vector<kt::WadBlockSpec> blocks) {
    write_file(dir.path / "data" / "vz.wad", archive(std::move(blocks)));
    // The result is kept in the fixture because the tests read paths from it after the open;
    // value() throws if the folder does not resolve.
    install = resolve_data_dir(dir.path).value();
    auto store = open_game_archive(install);
    if (!store) return std::unexpected(store.error());
    return open_music_streams(install, *store);
  }

  // Meaningful only after open() has filled `install`.
  std::string archive_text() const { return path_text(archive_path(install)); }

  GameInstall install;
};

// A size of 2 shows that the one-stream "music.pws.bak" did not match by prefix, and that the
// five-stream bank under "world" was not taken.
TEST_F(MusicStreamsTest, BanksFromMusicAndResidentSoundFiles) {
  auto m = open({
      block("sound\\music_banks", {broken_bank(), stream_bank("music.pws", 2), stream_bank("music.pws.bak")}),
      // Not named for music: searched because it is a resident sound file.
      block("sound\\sound_resident_P0", {stream_bank("ambience.pws", 3)}),
      // Neither: never fetched.
      block("world\\banks", {stream_bank("music.pws", 5)}),
      unreadable_block("world\\other"),
  });
  ASSERT_TRUE(m) << kq::display(m.error());
  EXPECT_EQ(m->music.stream_file, "music.pws");
  EXPECT_EQ(m->music.sounds.size(), 2u);
  EXPECT_EQ(m->ambience.stream_file, "ambience.pws");
  EXPECT_EQ(m->ambience.sounds.size(), 3u);
  EXPECT_EQ(m->folder, install.data / "Audios");
}

// Replacement works per bank: "sound_resident" raises ambience from 1 to 4 streams and leaves
// music alone until "music_b" brings 6.
TEST_F(MusicStreamsTest, LaterBanksReplaceEarlierOnes) {
  auto m = open({
      block("music_a", {stream_bank("music.pws", 1), stream_bank("ambience.pws", 1)}),
      block("sound_resident", {stream_bank("ambience.pws", 4), broken_bank()}),
      block("music_b", {stream_bank("music.pws", 6)}),
  });
  ASSERT_TRUE(m) << kq::display(m.error());
  EXPECT_EQ(m->music.sounds.size(), 6u);
  EXPECT_EQ(m->ambience.sounds.size(), 4u);
}

// With both banks absent, the music bank is the one reported.
TEST_F(MusicStreamsTest, MissingBanksNameTheArchive) {
  struct Case {
    std::vector<std::string> banks;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"music.pws"}, "no ambience stream bank"},
      {{"ambience.pws"}, "no music stream bank"},
      {{}, "no music stream bank"},
      // Names must match exactly.
      {{"Music.pws", "ambience.pws"}, "no music stream bank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<kt::BlockEntry> entries;
    for (const auto& b : c.banks) entries.push_back(stream_bank(b));
    auto m = open({block("sound\\music", entries)});
    ASSERT_FALSE(m);
    const auto* io = io_source(m.error());
    ASSERT_NE(io, nullptr) << kq::debug(m.error());
    EXPECT_EQ(io->code, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(kq::display(m.error()), archive_text() + ": " + c.text);
  }
}

// Both banks are already found when the unreadable block is reached, so the failure shows that the
// search does not stop early.
TEST_F(MusicStreamsTest, ArchiveFaultsStopTheSearch) {
  auto read = open({block("music", {stream_bank("music.pws"), stream_bank("ambience.pws")}), unreadable_block("music_2")});
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<AssetError::Wad>(read.error().v)) << kq::debug(read.error());

  auto dir = open({bad_directory_block("sound_resident"), block("music", {stream_bank("music.pws"), stream_bank("ambience.pws")})});
  ASSERT_FALSE(dir);
  EXPECT_TRUE(std::holds_alternative<AssetError::Block>(dir.error().v)) << kq::debug(dir.error());
}

// The position in this table is the expected numeric value, so Kill must be 0 and Vehicle 4;
// reordering the enumerators breaks the test.
TEST(VoiceReaction, NamesInCodeOrder) {
  const std::vector<std::pair<VoiceReaction, std::string>> names = {
      {VoiceReaction::Kill, "Kill"}, {VoiceReaction::Wreck, "Wreck"},     {VoiceReaction::Hurt, "Hurt"},
      {VoiceReaction::Down, "Down"}, {VoiceReaction::Vehicle, "Vehicle"},
  };
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(names[i].first), i);
    EXPECT_EQ(kq::display(names[i].first), names[i].second);
    EXPECT_EQ(kq::debug(names[i].first), names[i].second);
  }
}

}  // namespace
