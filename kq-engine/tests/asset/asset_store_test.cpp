/*
 * Tests reading assets from an archive through a cache of blocks, from single block lookups up to
 * decoded models and textures. Each test assembles a small archive in memory and opens a store on
 * it, with a counter that shows when the archive was really read. An asset names up to four
 * blocks, which are visited in ascending order, and each block holds rows of name, type, part and
 * bytes. Part 0 marks a main row; other parts carry model pieces or texture tiers. Errors are
 * checked by kind and by the text shown for them.
 */
#include "kq-engine/asset/asset_store.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/tests/asset/counting_wad.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;
using kq::engine::testing::counting_archive;
using kq::engine::testing::ReadCount;

constexpr std::uint32_t kMesh = hash_name("mesh");

// Part 0, the default, makes a main row, the kind that lookups by name and type return.
kt::BlockEntry entry(std::uint32_t name, std::uint32_t type, std::vector<std::uint8_t> bytes,
                     std::uint32_t part = 0) {
  return kt::BlockEntry{name, type, part, std::move(bytes)};
}

// Blocks given in order, and assets naming their blocks (first, then further ones).
struct Archive {
  // The read counter is shared with the archive that store() opens, so a test can compare its
  // value before and after a lookup.
  kt::WadBuilder wad;
  std::shared_ptr<ReadCount> count = std::make_shared<ReadCount>();

  // Returns the block's index, which follows the order of the calls. Tests that pass literal
  // indices such as 0 depend on that order.
  std::uint16_t block(std::string path, std::vector<kt::BlockEntry> entries) {
    kt::WadBlockSpec b;
    b.path = std::move(path);
    b.entries = std::move(entries);
    return wad.add_block(std::move(b));
  }
  void asset(std::uint32_t name, std::string_view type, std::uint16_t first,
             std::array<std::uint16_t, 3> further = {kt::kNoBlock, kt::kNoBlock, kt::kNoBlock}) {
    wad.assets.push_back({name, wad.type_index(type), first, further});
  }
  // Builds the archive from what has been added so far, so blocks and assets have to be added
  // before this call.
  AssetStore store(std::uint64_t budget = kAssetCacheBudget) {
    return AssetStore(counting_archive(wad.build(), count), budget);
  }
};

std::string text(const AssetError& e) { return kq::display(e); }

TEST(AssetCache, ABlockIsReadOnceWhileCached) {
  Archive a;
  const auto b0 = a.block("one", {entry(1, kMesh, {1, 2, 3})});
  // The asset lists block 0 twice: it is visited once.
  a.asset(1, "mesh", b0, {b0, kt::kNoBlock, kt::kNoBlock});
  auto store = a.store();
  // The index list keeps the duplicate; it is the read that skips it. The clock of 1 below shows
  // this, as each lookup advances it by one.
  EXPECT_EQ(asset_block_indices(store.archive, 1), (std::vector<std::uint32_t>{0, 0}));

  ASSERT_TRUE(read_asset_bytes(store, 1, kMesh));
  EXPECT_EQ(store.clock(), 1u);
  const auto reads = a.count->reads;
  EXPECT_GT(reads, 0u);

  // Two hits advance the clock from 1 to 3 without touching the archive, and the cached size still
  // counts the block once.
  auto first = store.cache_lookup(0);
  auto second = store.cache_lookup(0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(store.clock(), 3u);
  EXPECT_EQ(a.count->reads, reads);
  EXPECT_EQ(first->get(), second->get());  // the same shared bytes
  EXPECT_EQ(store.cached_bytes(), (*first)->size());
}

TEST(AssetCache, LeastRecentlyUsedGoesFirstAboveTheBudget) {
  Archive a;
  for (int i = 0; i < 4; ++i) a.block("b" + std::to_string(i), {entry(10 + i, kMesh, std::vector<std::uint8_t>(1000, i))});
  // A block is a 4-byte row count, 16 bytes for its one row and the 1000-byte payload, 1020 in
  // all. The budget of 2050 therefore holds two blocks but not three.
  const std::uint64_t block_len = 4 + 16 + 1000;
  auto store = a.store(2 * block_len + 10);

  ASSERT_TRUE(store.cache_lookup(0));
  ASSERT_TRUE(store.cache_lookup(1));
  ASSERT_TRUE(store.cache_lookup(0));  // 0 is now newer than 1
  auto held = store.cache_lookup(2);   // over the budget: 1 goes
  ASSERT_TRUE(held);
  EXPECT_TRUE(store.is_cached(0));
  EXPECT_FALSE(store.is_cached(1));
  EXPECT_TRUE(store.is_cached(2));
  EXPECT_EQ(store.cached_bytes(), 2 * block_len);

  // Block 1 is read from the archive again after its eviction; 0 is then the oldest.
  const auto reads = a.count->reads;
  // Block 0 was last used before block 2, so reloading 1 pushes out 0. Block 2 is then older than
  // 1 and goes when 3 arrives.
  ASSERT_TRUE(store.cache_lookup(1));
  EXPECT_GT(a.count->reads, reads);
  EXPECT_FALSE(store.is_cached(0));
  ASSERT_TRUE(store.cache_lookup(3));
  EXPECT_FALSE(store.is_cached(2));
  // A handle kept by a caller outlives the eviction.
  EXPECT_EQ((**held).size(), block_len);
  // The payload starts after the 20 bytes of count and row, and its bytes equal the block's index,
  // so the 2 shows the handle still holds block 2.
  EXPECT_EQ((**held)[4 + 16], 2);
}

TEST(AssetCache, ABlockLargerThanTheBudgetStaysAlone) {
  Archive a;
  a.block("big", {entry(1, kMesh, std::vector<std::uint8_t>(5000, 7))});
  a.block("small", {entry(2, kMesh, {1})});
  // The first block takes 5020 bytes, five times the budget. It is kept all the same, since the
  // entry just loaded has to remain usable.
  auto store = a.store(1000);
  ASSERT_TRUE(store.cache_lookup(0));
  EXPECT_TRUE(store.is_cached(0));
  EXPECT_GT(store.cached_bytes(), store.budget());
  // The newest entry is never the victim while another remains.
  ASSERT_TRUE(store.cache_lookup(1));
  EXPECT_FALSE(store.is_cached(0));
  EXPECT_TRUE(store.is_cached(1));
  EXPECT_EQ(store.cached_blocks(), 1u);
}

TEST(AssetCache, AFailedReadChangesOnlyTheClock) {
  Archive a;
  a.block("one", {entry(1, kMesh, {1})});
  auto store = a.store();
  // The archive has one block, so index 5 fails in the reader. The clock still ticks, but no entry
  // or size may be left behind.
  auto missing = store.cache_lookup(5);
  ASSERT_FALSE(missing);
  ASSERT_TRUE(std::holds_alternative<AssetError::Wad>(missing.error().v));
  EXPECT_EQ(store.clock(), 1u);
  EXPECT_EQ(store.cached_blocks(), 0u);
  EXPECT_EQ(store.cached_bytes(), 0u);
}

TEST(AssetReads, BadBlocksAndDirectories) {
  Archive a;
  kt::WadBlockSpec broken;
  broken.path = "broken";
  broken.container = std::vector<std::uint8_t>(64, 0xEE);  // not an sges container
  const auto b0 = a.wad.add_block(std::move(broken));
  kt::WadBlockSpec bad_dir;
  bad_dir.path = "bad directory";
  bad_dir.container = kt::build_sges(std::vector<std::uint8_t>{9, 0, 0, 0, 1, 2});  // 9 entries in 2 bytes
  const auto b1 = a.wad.add_block(std::move(bad_dir));
  const auto b2 = a.block("good", {entry(1, kMesh, {1}), entry(2, kMesh, {2})});
  // Block 2 alone would satisfy both assets. The bad block has the lower index, though, so it is
  // visited first and its error is returned before the good one is reached.
  a.asset(1, "mesh", b2, {b0, kt::kNoBlock, kt::kNoBlock});
  a.asset(2, "mesh", b2, {b1, kt::kNoBlock, kt::kNoBlock});
  auto store = a.store();

  // The failing block comes first in ascending order and ends the read at once.
  auto r1 = read_asset_bytes(store, 1, kMesh);
  ASSERT_FALSE(r1);
  EXPECT_TRUE(std::holds_alternative<AssetError::Wad>(r1.error().v)) << text(r1.error());
  auto r2 = read_asset_bytes(store, 2, kMesh);
  ASSERT_FALSE(r2);
  EXPECT_TRUE(std::holds_alternative<AssetError::Block>(r2.error().v)) << text(r2.error());
  // All four of these readers go through the same blocks, so a directory that cannot be parsed
  // must fail each of them instead of giving a partial result.
  EXPECT_FALSE(cached_asset_bytes(store, 2, kMesh));
  EXPECT_FALSE(asset_members(store, 2));
  EXPECT_FALSE(read_model_bytes(store, 2));
  EXPECT_FALSE(load_texture(store, 2, 64));
}

TEST(AssetReads, ByNameAndType) {
  Archive a;
  const std::uint32_t other = hash_name("other");
  const auto b0 = a.block("zero", {entry(1, other, {9}), entry(7, kMesh, {7, 7})});
  const auto b1 = a.block("one", {entry(1, kMesh, {1, 0}, 3), entry(1, kMesh, {1, 1}),
                                  entry(7, kMesh, {8}), entry(8, kMesh, {8, 8})});
  const auto b2 = a.block("two", {entry(1, kMesh, {1, 2})});
  // Listed out of order: the blocks are visited ascending.
  a.asset(1, "mesh", b2, {b1, b0, kt::kNoBlock});
  auto store = a.store();

  // Blocks go 0, 1, 2 although the asset lists 2 first. Block 0 has no mesh row named 1, and the
  // {1, 0} row in block 1 is part 3, so the main row {1, 1} wins over {1, 2} in block 2.
  EXPECT_EQ(read_asset_bytes(store, 1, kMesh).value(), (std::vector<std::uint8_t>{1, 1}));
  EXPECT_EQ(read_asset_bytes(store, 1, other).value(), (std::vector<std::uint8_t>{9}));
  auto missing = read_asset_bytes(store, 1, hash_name("none"));
  // Block 0 does hold a row for asset 1, but of another type. The error names the asset's hash and
  // not the type that was not found.
  ASSERT_FALSE(missing);
  EXPECT_EQ(text(missing.error()), kq::format("no asset with hash {:08x}", 1u));
  // An asset the table does not know has no blocks.
  EXPECT_EQ(text(read_asset_bytes(store, 99, kMesh).error()), "no asset with hash 00000063");

  // Every main member of the type, the first of each member name, in block then row order.
  EXPECT_EQ(cached_asset_bytes(store, 1, kMesh).value(),
            (std::vector<std::vector<std::uint8_t>>{{7, 7}, {1, 1}, {8, 8}}));
  // A type without rows is an empty list here and not an error, unlike read_asset_bytes.
  EXPECT_TRUE(cached_asset_bytes(store, 1, hash_name("none")).value().empty());

  // Each entry is type, name and byte length. Repeated names stay in the list, so names 1 and 7
  // appear twice as meshes, but the part 3 row is left out.
  EXPECT_EQ(asset_members(store, 1).value(),
            (std::vector<AssetMember>{{other, 1, 1}, {kMesh, 7, 2}, {kMesh, 1, 2}, {kMesh, 7, 1},
                                      {kMesh, 8, 2}, {kMesh, 1, 2}}));
  EXPECT_TRUE(asset_members(store, 99).value().empty());
}

TEST(AssetReads, ModelBytesTakeTheLastMainRowAndSortTheParts) {
  Archive a;
  // The parts are stored as 7, 2, 5 across two blocks and must come back as 2, 5, 7. The main row
  // is the later {3}, where read_asset_bytes would take the earliest one.
  const auto b0 = a.block("m0", {entry(5, kModelType, {1}), entry(5, kModelType, {7}, 7),
                                 entry(5, kModelType, {2}, 2)});
  const auto b1 = a.block("m1", {entry(5, kModelType, {5}, 5), entry(5, kModelType, {3}),
                                 entry(6, kModelType, {6}), entry(5, kMesh, {4})});
  a.asset(5, "model", b0, {b1, kt::kNoBlock, kt::kNoBlock});
  // Block 1 holds models named 5 and 6 only, so asset 9 finds its block but no row under its own
  // name.
  a.asset(9, "model", b1);
  auto store = a.store();

  auto m = read_model_bytes(store, 5);
  ASSERT_TRUE(m) << text(m.error());
  EXPECT_EQ(m->bytes, (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(m->parts, (std::vector<std::vector<std::uint8_t>>{{2}, {5}, {7}}));
  EXPECT_EQ(m->hash, 5u);
  EXPECT_EQ(text(read_model_bytes(store, 9).error()), "no model with hash 00000009");
}

// The model's own geometry fills slot 0. With `slots` above 1 the others stay empty until a part
// supplies them.
kt::ModelFixture small_model(std::uint32_t slots) {
  kt::ModelFixture m;
  m.nodes = {kt::fixture_node(0x100, std::nullopt)};
  m.segments = {{0, 0, 0x01}};
  m.slot_count = slots;
  m.geometries = {{0, kq::assets::GeometryKind::Mesh,
                   {kt::GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})}}};
  return m;
}

TEST(AssetReads, ModelAssetAppliesItsParts) {
  auto group = kt::GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  // The part carries a geometry for slot 1, so that slot having a value proves that the part was
  // applied on top of the model's own bytes.
  ModelBytes bytes{small_model(2).build(), {kt::build_ucfx({kt::geom_node({{1, kq::assets::GeometryKind::Mesh, {group}}})})}, 0x5B724250};
  auto model = load_model_asset(bytes);
  ASSERT_TRUE(model) << text(model.error());
  ASSERT_EQ(model->slots.size(), 2u);
  EXPECT_TRUE(model->slots[1].has_value());

  // A part whose first section is not GEOM is the model's error, with its hash.
  bytes.parts.push_back(kt::build_ucfx({kt::ucfx_leaf("TINY", {0, 0, 0, 0})}));
  auto bad = load_model_asset(bytes);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(text(bad.error()).starts_with("model 5b724250: ")) << text(bad.error());
  // Three bytes cannot hold a model, so the main data fails with the same kind of error as a bad
  // part.
  bytes.bytes = {1, 2, 3};
  EXPECT_TRUE(std::holds_alternative<AssetError::Model>(load_model_asset(bytes).error().v));
}

TEST(TileSuffix, DigitAfterTheLastQ) {
  // One digit is read, so _Q12 gives 1. The last _Q alone decides: a_Q1_Qz gives nothing instead
  // of falling back to 1. The match is case-sensitive.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"road_Q3_Q7", 7}, {"road_Qx", std::nullopt}, {"road_Q", std::nullopt},
      {"textures\\rock_Q0", 0}, {"rock_Q12", 1}, {"rock", std::nullopt}, {"rock_q2", std::nullopt},
      {"_Q9", 9}, {"a_Q1_Qz", std::nullopt},
  };
  for (const auto& [path, tier] : cases) EXPECT_EQ(parse_tile_suffix(path), tier) << path;
}

// One mask of mip levels for each tier, bit k standing for level k. The first three tiers are
// empty and the last, stored in the texture file itself, covers every level.
constexpr std::array<std::uint16_t, 4> kAllResident = {0, 0, 0, 0xFFFF};

kt::TextureSpec tex(std::uint16_t width, std::uint16_t height, std::uint16_t mips,
                    std::array<std::uint16_t, 4> tiers = kAllResident,
                    std::uint32_t format = kt::kTextureA8R8G8B8) {
  kt::TextureSpec s;
  s.width = width;
  s.height = height;
  s.mips = mips;
  s.tiers = tiers;
  s.format = format;
  return s;
}

// An 8 x 8 A8R8G8B8 texture with four mips, every pixel of the given alpha.
std::vector<std::uint8_t> chain_pixels(const kt::TextureSpec& s, std::uint16_t mask, std::uint8_t alpha) {
  // The mask selects the levels to fill, at 4 bytes a pixel. For 8 x 8 and mask 0xF that is 64 +
  // 16 + 4 + 1 = 85 pixels.
  return kt::argb_pixels(kt::texture_mask_bytes(s, mask) / 4, 10, 20, 30, alpha);
}

TEST(LoadTexture, ChoosesTheLevelAndConverts) {
  Archive a;
  const kt::TextureSpec s = tex(8, 8, 4, kAllResident);
  const std::uint32_t name = hash_name("rock");
  a.block("tex\\rock", {entry(name, kTextureType, kt::build_texture_file(s, chain_pixels(s, 0xF, 255)))});
  a.asset(name, "texture", 0);
  auto store = a.store();

  auto full = load_texture(store, name, 512);
  ASSERT_TRUE(full) << text(full.error());
  EXPECT_EQ(full->width, 8u);
  EXPECT_EQ(full->height, 8u);
  ASSERT_EQ(full->mips.size(), 4u);
  EXPECT_EQ(full->mips[3].size(), 4u);
  // The pixel comes out as the three colour values in the order they were given, followed by
  // alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(full->mips[0].begin(), full->mips[0].begin() + 4),
            (std::vector<std::uint8_t>{10, 20, 30, 255}));
  EXPECT_FALSE(full->cutout);
  EXPECT_FALSE(full->premultiplied);

  // The levels are 8, 4, 2 and 1 wide. The first that does not exceed 3 is 2, which leaves two
  // mips.
  auto smaller = load_texture(store, name, 3);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(smaller->width, 2u);
  EXPECT_EQ(smaller->mips.size(), 2u);
  // A size of 0 counts as 1.
  auto smallest = load_texture(store, name, 0);
  ASSERT_TRUE(smallest);
  EXPECT_EQ(smallest->width, 1u);
  EXPECT_EQ(smallest->mips.size(), 1u);

  EXPECT_EQ(text(load_texture(store, hash_name("none"), 8).error()),
            kq::format("no texture with hash {:08x}", hash_name("none")));
}

TEST(LoadTexture, TiersFromTheirBlocks) {
  // Level 0 belongs to tier 0, level 1 to tier 1, and levels 2 and 3 are resident in the file.
  const kt::TextureSpec s = tex(8, 8, 4, {0x1, 0x2, 0, 0xC});
  const std::uint32_t name = hash_name("wall");
  auto archive = [&](std::string tier1_path) {
    auto a = std::make_unique<Archive>();
    // Each source has its own alpha: 255 for the file, 200 for tier 0 and 100 for tier 1. The
    // alpha of a loaded level therefore tells which block it came from. Tier k is stored as part k
    // + 1.
    const auto b0 = a->block("tex\\wall", {entry(name, kTextureType, kt::build_texture_file(s, chain_pixels(s, 0xC, 255)))});
    const auto b1 = a->block("tex\\wall_Q0", {entry(name, kTextureType, kt::build_texture_tier(chain_pixels(s, 0x1, 200)), 1),
                                              entry(name, kTextureType, {1, 2, 3})});  // not a UCFX tree: skipped
    const auto b2 = a->block(std::move(tier1_path), {entry(name, kTextureType, kt::build_texture_tier(chain_pixels(s, 0x2, 100)), 2)});
    a->asset(name, "texture", b0, {b1, b2, kt::kNoBlock});
    return a;
  };

  auto joined = archive("tex\\wall_Q1");
  auto store = joined->store();
  auto t = load_texture(store, name, 100);
  ASSERT_TRUE(t) << text(t.error());
  EXPECT_EQ(t->width, 8u);
  ASSERT_EQ(t->mips.size(), 4u);
  EXPECT_EQ(t->mips[0][3], 200);
  EXPECT_EQ(t->mips[1][3], 100);
  EXPECT_EQ(t->mips[2][3], 255);

  // Tier 1's BODY lies in a block marked _Q3: ignored, so only the resident levels load.
  auto resident = archive("tex\\wall_Q3");
  auto store2 = resident->store();
  auto r = load_texture(store2, name, 100);
  ASSERT_TRUE(r) << text(r.error());
  // Tier 0 is still in place, yet its 8 x 8 level is not used: without level 1 the chain would
  // have a gap, so loading starts at the resident 2 x 2 level.
  EXPECT_EQ(r->width, 2u);
  EXPECT_EQ(r->mips.size(), 2u);
  // No resident level is small enough.
  const kt::TextureSpec big = tex(8, 8, 2, {0x1, 0, 0, 0x2});
  Archive a;
  a.block("t", {entry(name, kTextureType, kt::build_texture_file(big, chain_pixels(big, 0x2, 255)))});
  a.asset(name, "texture", 0);
  auto store3 = a.store();
  // The one resident level is 4 x 4, larger than the 2 asked for, and nothing smaller exists. This
  // error differs from the one for an unknown texture.
  EXPECT_EQ(text(load_texture(store3, name, 2).error()),
            kq::format("no texture mip with hash {:08x}", name));
}

TEST(LoadTexture, ReaderFaultsAreTheTexturesError) {
  Archive a;
  const kt::TextureSpec s = tex(4, 4, 1, kAllResident);
  const std::uint32_t name = hash_name("bad");
  // A 4 x 4 level at 4 bytes a pixel needs 64 bytes, and only 10 are given.
  a.block("t", {entry(name, kTextureType, kt::build_texture_file(s, std::vector<std::uint8_t>(10)))});
  a.asset(name, "texture", 0);
  auto store = a.store();
  auto r = load_texture(store, name, 64);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<AssetError::Texture>(r.error().v));
  EXPECT_TRUE(text(r.error()).starts_with(kq::format("texture {:08x}: ", name))) << text(r.error());
}

TEST(LoadTexture, Cutout) {
  struct Case {
    const char* name;
    std::uint32_t format;
    int zero_alpha, half_alpha;  // pixels of 100 with alpha 0 and alpha 128; the rest 255
    bool cutout;
  };
  // One hole in a hundred pixels is enough for a cutout, and without holes partial alpha never
  // makes one. With holes present, partial pixels may reach 35 in a hundred, while 36 turn the
  // texture into an ordinary translucent one.
  const Case cases[] = {
      {"opaque", kt::kTextureA8R8G8B8, 0, 0, false},
      {"10 % holes", kt::kTextureA8R8G8B8, 10, 0, true},
      {"one hole in a hundred", kt::kTextureA8R8G8B8, 1, 0, true},
      {"half partial", kt::kTextureA8R8G8B8, 0, 50, false},
      {"holes and 35 % partial", kt::kTextureA8R8G8B8, 10, 35, true},
      {"holes and 36 % partial", kt::kTextureA8R8G8B8, 10, 36, false},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 100; ++i) {
      // The first pixels are holes, the next are half transparent and the remainder opaque, so the
      // two counts together must not exceed 100.
      const std::uint8_t alpha = i < c.zero_alpha ? 0 : i < c.zero_alpha + c.half_alpha ? 128 : 255;
      auto p = kt::argb_pixels(1, 1, 2, 3, alpha);
      pixels.insert(pixels.end(), p.begin(), p.end());
    }
    Archive a;
    const kt::TextureSpec s = tex(10, 10, 1, kAllResident, c.format);
    a.block("t", {entry(7, kTextureType, kt::build_texture_file(s, pixels))});
    a.asset(7, "texture", 0);
    auto store = a.store();
    auto t = load_texture(store, 7, 64);
    ASSERT_TRUE(t) << c.name << ": " << text(t.error());
    EXPECT_EQ(t->cutout, c.cutout) << c.name;
  }
  // DXT1 is never a cutout, whatever its alpha.
  Archive a;
  const kt::TextureSpec s = tex(4, 4, 1, kAllResident, kt::kTextureDxt1);
  std::vector<std::uint8_t> block = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // colour 0 <= colour 1: index 3 is clear
  a.block("t", {entry(8, kTextureType, kt::build_texture_file(s, block))});
  a.asset(8, "texture", 0);
  auto store = a.store();
  auto t = load_texture(store, 8, 64);
  ASSERT_TRUE(t) << text(t.error());
  // The first pixel is fully transparent after decoding, so the false below comes from the format
  // and not from a lack of holes.
  EXPECT_EQ(t->mips[0][3], 0);
  EXPECT_FALSE(t->cutout);
  // Three bytes do not make up one 4-byte pixel, so there is nothing to count and the answer is
  // no.
  EXPECT_FALSE(is_cutout_level(std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
