/*
 * Checks opening a WAD archive, reading its blocks and finding its assets, both in memory and from
 * files on disk. A builder writes the archive; opening it checks the 72-byte header and then the
 * tables, and a block is read later by its index. Reading fetches the block's sectors and decodes
 * them as an sges container, which gives a block directory to search by name and type hash. Fault
 * tests patch a valid archive and compare the whole error, numbers included.
 */
#include "kq-assets/archive/wad.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Offsets of the tables in a built archive, read back from its header.
std::uint32_t section_offset(const std::vector<std::uint8_t>& f, int i) {
  // A section record is a tag, an offset at 4 and a count at 8. By index the sections are INDX 0,
  // data 1, CSUM 2, ASET 3 and PTHS 4.
  return peek_u32(f, wad_section_at(i) + 4);
}

// Gives two blocks of one asset each. Tests below depend on the layout: block 0 fills sector 1,
// block 1 starts at sector 2, and type index 0 is model, 1 is texture.
WadBuilder two_assets() {
  WadBuilder w;
  w.add_asset("crate", "model", to_vector("crate model bytes"));
  SgesOptions deflated;
  deflated.mode = SegmentMode::Deflated;
  std::vector<std::uint8_t> big(100000);
  // A period of 251 shifts against bounds that are powers of two, so a misplaced piece would show.
  // At 100000 bytes the asset also exceeds the 65536 that one sges segment can decode to.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251);
  w.add_asset("Levels/Island/Ground", "texture", big, deflated);
  return w;
}

std::expected<WadArchive, WadError> open_bytes(std::vector<std::uint8_t> b) {
  return open_wad_archive(memory_wad_file(std::move(b)));
}

// A file that opens after all fails the EXPECT, and the value then returned, NoSuchBlock{0xDEAD},
// matches no error expected from opening.
WadError open_error(std::vector<std::uint8_t> b) {
  auto r = open_bytes(std::move(b));
  EXPECT_FALSE(r.has_value());
  return r ? WadError{WadError::NoSuchBlock{0xDEAD}} : r.error();
}

TEST(Wad, OpensTablesAndReadsBlocks) {
  auto file = two_assets().build();
  auto archive = open_bytes(file);
  ASSERT_TRUE(archive) << kq::display(archive.error());
  EXPECT_EQ(archive->header.version, 2u);
  EXPECT_EQ(archive->types, (std::vector<std::uint32_t>{hash_name("model"), hash_name("texture")}));
  ASSERT_EQ(archive->blocks.size(), 2u);
  EXPECT_EQ(archive->blocks[0].first_sector, 1u);
  EXPECT_EQ(archive->blocks[1].path, "Levels/Island/Ground");
  // blocks keeps each path as written, while paths is keyed by its normalised form, lower case
  // with backslashes.
  EXPECT_EQ(archive->paths.at("levels\\island\\ground"), 1u);
  ASSERT_EQ(archive->assets.size(), 2u);
  EXPECT_EQ(archive->assets[1].type_index, 1u);

  auto block = read_wad_block(*archive, 1);
  ASSERT_TRUE(block) << kq::display(block.error());
  auto dir = read_block_directory(*block);
  ASSERT_TRUE(dir);
  auto bytes = find_block_entry(*dir, hash_name("levels/island/ground"), hash_name("texture"));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 100000u);
  EXPECT_EQ((*bytes)[1000], 1000 % 251);
  // The archive stays usable after every read, and each read decodes again.
  auto again = read_wad_block(*archive, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(as_text(*find_block_entry(*read_block_directory(*again), hash_name("crate"), hash_name("model"))),
            "crate model bytes");
}

TEST(Wad, OpensAFileOnDisk) {
  const auto path = std::filesystem::temp_directory_path() / ("kq-wad-test-" + std::to_string(::getpid()) + ".wad");
  {
    // This scope closes the stream, so all bytes are written out before the file is opened for
    // reading.
    auto bytes = two_assets().build();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The archive closes before the file is removed: Windows removes no file that is open.
  {
    auto f = open_wad_file(path);
    ASSERT_TRUE(f) << f.error().message;
    auto archive = open_wad_archive(std::move(*f));
    ASSERT_TRUE(archive) << kq::display(archive.error());
    auto block = read_wad_block(*archive, 1);
    ASSERT_TRUE(block) << kq::display(block.error());
    // The decoded block is a directory plus the asset: 4 + 16 + 100000 bytes.
    EXPECT_GT(block->size(), 100000u);
    // The file cut short under an open archive: the block read fails with Io, and the archive
    // still reads the blocks that remain.
    std::filesystem::resize_file(path, 2 * kWadSectorSize);
    // Two sectors remain: 0 with the header and tables, and 1 with block 0. Block 1 starts at
    // sector 2, so none of it is left.
    auto cut = read_wad_block(*archive, 1);
    ASSERT_FALSE(cut);
    ASSERT_TRUE(cut.error().as<WadError::Io>()) << kq::debug(cut.error());
    EXPECT_EQ(kq::display(cut.error()), "unexpected end of file");
    EXPECT_TRUE(read_wad_block(*archive, 0));
  }
  std::filesystem::remove(path);

  auto missing = open_wad_file(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  WadError io{missing.error()};
  EXPECT_EQ(kq::display(io), "No such file or directory");
  EXPECT_EQ(kq::error_messages(io).size(), 2u);  // the I/O error is the cause
}


// An archive past 4 GiB (a sparse file: nothing but its last bytes is written) opens, gives its
// whole length and reads past every 32-bit offset, on a 32-bit build as on a 64-bit one.
TEST(Wad, ReadsPastFourGibibytes) {
  const auto path = std::filesystem::temp_directory_path() / ("kq-wad-large-" + std::to_string(::getpid()) + ".wad");
  // Cut to 32 bits this offset is 0x40000003, a place in the unwritten gap that reads as zeros, so
  // an offset narrowed anywhere on the way would not give the text tail.
  constexpr std::uint64_t kAt = (std::uint64_t{5} << 30) + 3;  // 5 GiB and 3 bytes
  {
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out);
    out.seekp(static_cast<std::streamoff>(kAt));
    out.write("tail", 4);
    ASSERT_TRUE(out) << "the file system takes no sparse file of 5 GiB";
  }
  auto f = open_wad_file(path);
  ASSERT_TRUE(f) << f.error().message;
  auto length = (*f)->length();
  ASSERT_TRUE(length) << length.error().message;
  EXPECT_EQ(*length, kAt + 4);
  std::array<std::uint8_t, 4> got{};
  ASSERT_TRUE((*f)->read_at(kAt, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "tail");
  // Lets go of the file before it is removed; f itself lives until the test ends.
  f->reset();
  std::filesystem::remove(path);
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A store keeps reading the archive it opened while the file is removed, moved away or replaced
// under it, as a patcher does while the game runs; a later open finds what is there now.
TEST(Wad, AnOpenArchiveReadsOnWhenItsFileGoes) {
  const auto base = std::filesystem::temp_directory_path() / ("kq-wad-gone-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base);
  const auto path = base / "vz.wad";
  const auto aside = base / "vz.wad.old";
  // Has one block where the first archive has two, so the block count tells which file a later
  // open found.
  WadBuilder other;
  other.add_asset("barrel", "model", to_vector("barrel model bytes"));
  struct Case {
    const char* what;
    std::function<void()> go;
    std::size_t blocks_after;  // of the file a later open finds there; 0: none is there
  };
  const Case cases[] = {
      {"removed", [&] { std::filesystem::remove(path); }, 0},
      {"moved away", [&] { std::filesystem::rename(path, aside); }, 0},
      // Moved aside first: Windows renames nothing over a file that is open.
      {"replaced", [&] {
         std::filesystem::rename(path, aside);
         write_bytes(path, other.build());
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path, two_assets().build());
    {
      // Everything up to the opened archive happens before go runs and the block reads after it,
      // so these must work through the file already open and not look its path up again.
      auto f = open_wad_file(path);
      ASSERT_TRUE(f) << f.error().message;
      auto archive = open_wad_archive(std::move(*f));
      ASSERT_TRUE(archive) << kq::display(archive.error());
      c.go();
      auto block = read_wad_block(*archive, 1);
      ASSERT_TRUE(block) << kq::display(block.error());
      auto bytes = find_block_entry(*read_block_directory(*block), hash_name("levels/island/ground"),
                                    hash_name("texture"));
      ASSERT_TRUE(bytes);
      EXPECT_EQ(bytes->size(), 100000u);
      EXPECT_TRUE(read_wad_block(*archive, 0));
    }
    auto f = open_wad_file(path);
    if (c.blocks_after == 0) {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().code, std::errc::no_such_file_or_directory);
    } else {
      ASSERT_TRUE(f) << f.error().message;
      auto now = open_wad_archive(std::move(*f));
      ASSERT_TRUE(now) << kq::display(now.error());
      EXPECT_EQ(now->blocks.size(), c.blocks_after);
    }
    // Each round must leave both names gone, or the final removal of the directory would fail
    // because it is not empty. Removing a path that does not exist is no error.
    std::filesystem::remove(path);
    std::filesystem::remove(aside);
  }
  std::filesystem::remove(base);
}

// For each table entry with the given name hash, asset_blocks lists the primary block, then the
// further ones without kNoBlock. The hash ignores case, so a gives 2, 3, 0 and A adds its 2;
// repeats are kept.
TEST(Wad, AssetBlocksInTableOrder) {
  WadBuilder w;
  for (int i = 0; i < 4; ++i) w.add_block(WadBlockSpec{"b" + std::to_string(i), {}, {}, {}, {}, {}});
  // Each asset below has type index 0, and an index outside the type table is refused, so one type
  // must exist.
  w.types = {0};
  w.assets.push_back(WadAssetSpec{hash_name("a"), 0, 2, {3, kNoBlock, 0}});
  w.assets.push_back(WadAssetSpec{hash_name("b"), 0, 1, {kNoBlock, kNoBlock, kNoBlock}});
  w.assets.push_back(WadAssetSpec{hash_name("A"), 0, 2, {kNoBlock, kNoBlock, kNoBlock}});
  auto archive = open_bytes(w.build());
  ASSERT_TRUE(archive) << kq::display(archive.error());
  EXPECT_EQ(asset_blocks(*archive, hash_name("a")), (std::vector<std::uint32_t>{2, 3, 0, 2}));
  EXPECT_EQ(asset_blocks(*archive, hash_name("nothing")), (std::vector<std::uint32_t>{}));
}

// Both paths normalise to the same key. The map keeps the index of the first block, 0, while each
// block keeps its own spelling.
TEST(Wad, PathsThatNormaliseAlikeKeepTheirOwnText) {
  WadBuilder w;
  w.add_block(WadBlockSpec{"Data/Sound", {}, {}, {}, {}, {}});
  w.add_block(WadBlockSpec{"data\\sound", {}, {}, {}, {}, {}});
  auto archive = open_bytes(w.build());
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->blocks[0].path, "Data/Sound");
  EXPECT_EQ(archive->blocks[1].path, "data\\sound");
  EXPECT_EQ(archive->paths.size(), 1u);
  EXPECT_EQ(archive->paths.at("data\\sound"), 0u);
  // Case changes for ASCII letters alone; the bytes 0xC3 0x89 pass through as they are.
  EXPECT_EQ(normalise_wad_path("A/b\\C\xC3\x89"), "a\\b\\c\xC3\x89");
}

TEST(Wad, HeaderAndTableFaults) {
  const auto good = two_assets().build();
  auto with = [&](std::size_t at, std::uint32_t v) {
    auto f = good;
    patch_u32(f, at, v);
    return f;
  };
  auto with16 = [&](std::size_t at, std::uint16_t v) {
    auto f = good;
    patch_u16(f, at, v);
    return f;
  };
  const std::uint32_t indx = section_offset(good, 0);
  const std::uint32_t data_offset = section_offset(good, 1);
  // An ASET entry has 16 bytes: three further block indexes from 4, the primary one at 10 and the
  // type index at 12. A further index may be kNoBlock, but the primary must name an existing
  // block.
  const std::uint32_t aset = section_offset(good, 3);
  const std::uint32_t pths = section_offset(good, 4);
  auto magic = good;
  magic[3] = 'Z';
  auto non_ascii = good;
  non_ascii[pths + 1] = 0xC3;
  auto no_terminator = good;
  // PTHS ends at the data offset, so this byte is the zero that ends the last path. That path
  // starts at pths + 6, after crate and its zero; its 20 characters and the x make 21 bytes, so
  // the error asks for 22.
  no_terminator[data_offset - 1] = 'x';
  using E = WadError;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> f;
    E want;
  };
  // Some counts are chosen so that a table's size wraps in 32 bits: 0x40000000 types of 4 bytes
  // give 0, and 0x10000001 ASET entries of 16 bytes give 16. An INDX entry has 12 bytes, so two of
  // them from data_offset - 23 end one byte too far. The huge INDX count is reported as
  // PathCountMismatch, since it is compared with the path count before the table's size is.
  const Case cases[] = {
      {"magic", magic, {E::BadMagic{{'F', 'F', 'C', 'Z'}}}},
      {"version 3", with(kWadVersionAt, 3), {E::UnsupportedVersion{3}}},
      {"third tag", with(wad_section_at(2), make_tag("CSUX")),
       {E::UnexpectedChunk{2, {'C', 'S', 'U', 'M'}, {'C', 'S', 'U', 'X'}}}},
      {"data offset below the header", with(wad_section_at(1) + 4, 40), {E::TableOutOfBounds{"type", 0x48, 40}}},
      {"data offset too large", with(wad_section_at(1) + 4, 0x4000001), {E::TablesTooLarge{0x4000001}}},
      {"path count", with(wad_section_at(4) + 8, 3), {E::PathCountMismatch{2, 3}}},
      {"types past data offset", with(wad_section_at(1) + 8, 0x40000000u), {E::TableOutOfBounds{"type", 0x48, data_offset}}},
      {"INDX past data offset", with(wad_section_at(0) + 4, data_offset - 23), {E::TableOutOfBounds{"INDX", data_offset - 23, data_offset}}},
      {"INDX count wraps", with(wad_section_at(0) + 8, 0x15555556u), {E::PathCountMismatch{0x15555556u, 2}}},
      {"block inside tables", with(indx, 0), {E::BlockOutOfBounds{0, 0, 1}}},
      {"ASET past data offset", with(wad_section_at(3) + 8, 0x10000001u), {E::TableOutOfBounds{"ASET", aset, data_offset}}},
      {"primary 0xFFFF", with16(aset + 10, 0xFFFF), {E::BadBlockIndex{0, 0xFFFF, 2}}},
      {"further 2", with16(aset + 16 + 6, 2), {E::BadBlockIndex{1, 2, 2}}},
      {"type index", with(aset + 16 + 12, 2), {E::BadTypeIndex{1, 2, 2}}},
      {"PTHS past data offset", with(wad_section_at(4) + 4, data_offset + 1), {E::TableOutOfBounds{"PTHS", data_offset + 1, data_offset}}},
      {"non-ASCII path", non_ascii, {E::NonAsciiPath{0}}},
      {"last path unterminated", no_terminator, {Truncated{pths + 6, 22}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_error(c.f), c.want) << c.what << ": " << kq::debug(open_error(c.f));
  }
}

TEST(Wad, TooLargeTablesAreRefusedBeforeTheyAreRead) {
  // Only the header exists: a 64 MiB read would fail with Io, the limit is checked first.
  auto header = two_assets().build();
  header.resize(72);
  patch_u32(header, wad_section_at(1) + 4, 0x4000001);
  EXPECT_EQ(open_error(header), (WadError{WadError::TablesTooLarge{0x4000001}}));
  auto short_file = header;
  // With one byte less the header itself cannot be read, which is an Io error and comes before any
  // check of its fields.
  short_file.resize(71);
  ASSERT_TRUE(open_error(short_file).as<WadError::Io>());
  // The header check on its own reports the field that does not fit.
  EXPECT_EQ(check_wad_header(Bytes(header).first(30)).error(), (WadError{Truncated{28, 4}}));
  // The error gives the whole field that is cut: 30 bytes end inside the one at 28, and 2 bytes
  // inside the magic at 0.
  EXPECT_EQ(check_wad_header(Bytes(header).first(2)).error(), (WadError{Truncated{0, 4}}));
  // Tables handed over short of the data offset.
  auto tables = two_assets().build();
  const std::uint32_t data_offset = section_offset(tables, 1);
  // 100 bytes leave the 72-byte header whole, so the data offset is known and the error counts the
  // bytes missing up to it.
  tables.resize(100);
  EXPECT_EQ(read_wad_tables(tables).error(), (WadError{Truncated{100, data_offset - 100}}));
}

// A block covers whole sectors, so a file one byte short puts its last block out of bounds.
TEST(Wad, BlocksMustLieInsideTheFile) {
  auto file = two_assets().build();
  file.pop_back();
  // The second INDX entry starts 12 bytes in. Its sector count is the 16-bit field at 8, the low
  // half of the word read here.
  EXPECT_EQ(open_error(file), (WadError{WadError::BlockOutOfBounds{1, 2, static_cast<std::uint16_t>(peek_u32(file, section_offset(file, 0) + 12 + 8) & 0xFFFF)}}));
}

// A block of zero sectors passes the checks on opening and fails when it is read: with no bytes at
// all, the sges decoder lacks its 4-byte magic at offset 0.
TEST(Wad, BlockReadFaults) {
  WadBuilder w;
  WadBlockSpec empty{"empty", {}, {}, {}, std::uint16_t{0}, {}};
  w.add_block(empty);
  auto archive = open_bytes(w.build());
  ASSERT_TRUE(archive) << kq::display(archive.error());
  auto r = read_wad_block(*archive, 0);
  ASSERT_FALSE(r);
  const auto* block = r.error().as<WadError::Block>();
  ASSERT_TRUE(block);
  EXPECT_EQ(*block->source, (SgesError{Truncated{0, 4}}));
  EXPECT_EQ(kq::display(r.error()), "block 0: container truncated: needed 4 bytes at offset 0x0");
  // A Block error includes its cause in its own text and also reports it as the cause, so the sges
  // text appears twice in the list.
  EXPECT_EQ(kq::error_messages(r.error()),
            (std::vector<std::string>{"block 0: container truncated: needed 4 bytes at offset 0x0",
                                      "container truncated: needed 4 bytes at offset 0x0"}));
  auto none = read_wad_block(*archive, 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), (WadError{WadError::NoSuchBlock{1}}));
  EXPECT_EQ(kq::display(none.error()), "block index 1 out of range");
}

// The text may order values differently from the error's fields: UnexpectedChunk holds expected,
// then found, but its text gives the found tag first; PathCountMismatch holds blocks, then paths,
// and prints the paths first. Offsets and sectors print in hex, indexes and counts in decimal.
TEST(Wad, ErrorTexts) {
  using E = WadError;
  struct Case {
    E e;
    const char* text;
  };
  const Case cases[] = {
      {{E::BadMagic{{0x46, 0x46, 0x43, 0x5a}}}, "not an FFCS archive (magic [46, 46, 43, 5a])"},
      {{E::UnsupportedVersion{3}}, "unsupported archive version 3"},
      {{E::UnexpectedChunk{2, {'C', 'S', 'U', 'M'}, {'C', 'S', 'U', 'X'}}},
       "chunk record 2 is [43, 53, 55, 58], expected [43, 53, 55, 4d]"},
      {{Truncated{0x1c, 4}}, "archive tables truncated: needed 4 bytes at offset 0x1c"},
      {{E::TableOutOfBounds{"type", 0x48, 0x28}}, "type table at 0x48 runs past the data offset 0x28"},
      {{E::TablesTooLarge{0x4000001}}, "data offset 0x4000001 exceeds the 0x4000000-byte table limit"},
      {{E::PathCountMismatch{2, 3}}, "3 paths for 2 blocks"},
      {{E::NonAsciiPath{4}}, "path 4 is not ASCII"},
      {{E::BadBlockIndex{0, 65535, 2}}, "asset 0 refers to block 65535, but there are 2 blocks"},
      {{E::BadTypeIndex{1, 2, 2}}, "asset 1 has type index 2, but there are 2 types"},
      {{E::BlockOutOfBounds{1, 0x20, 0x11}}, "block 1 (sectors 0x20+0x11) lies outside the data area"},
      {{E::NoSuchBlock{7}}, "block index 7 out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::display(c.e), c.text);
}

}  // namespace
}  // namespace kq::assets
