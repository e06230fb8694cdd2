/*
 * Checks the vehicle helpers against small inputs whose answers can be worked out by hand: walking
 * entity links, reading archive blocks by index, fitting a plane to ground samples, filtering
 * junction ids and finding an install folder. The tests share no state. Those that need files
 * write them into a temporary folder of their own, and the archive test swaps in a failing file
 * only after its good reads are done.
 */
#include "kq-engine/vehicle/vehicle_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace kq::engine {
namespace {

TEST(LinkedEntityChain, DepthFirstEachOnce) {
  EntityLinks l;
  // From 1 the walk enters 2, then 4, whose link back to 2 is skipped, and only then 3, giving 1,
  // 2, 4, 3.
  l.links = {{1, {2, 3}}, {2, {4, 1}}, {3, {}}, {4, {2}}, {5, {6}}, {6, {5}}, {7, {}}};
  EXPECT_EQ(linked_entity_chain(l, 1), (std::vector<std::uint32_t>{1, 2, 4, 3}));
  EXPECT_EQ(linked_entity_chain(l, 5),
            (std::vector<std::uint32_t>{5, 6}));  // a cycle lists each once
  EXPECT_TRUE(linked_entity_chain(l, 9).empty());
  // Entity 9 has a chain but no links, so the walk starts from the chain's members and 9 itself is
  // not listed.
  l.chains = {{9, {3, 5}}};  // c's subtree before d's
  EXPECT_EQ(linked_entity_chain(l, 9), (std::vector<std::uint32_t>{3, 5, 6}));
  // Without link entries for 3 and 5, even the chain's own members are dropped.
  EXPECT_TRUE(linked_entity_chain(EntityLinks{l.chains, {}}, 9).empty());
}

// An archive file whose reads fail.
class FailingFile final : public assets::WadFile {
 public:
  std::expected<void, assets::IoError> read_at(std::uint64_t, std::span<std::uint8_t>) override {
    return std::unexpected(
        assets::IoError{std::make_error_code(std::errc::io_error), "read failed"});
  }
  std::expected<std::uint64_t, assets::IoError> length() override { return 0; }
};

TEST(WadEntry, BlocksByIndex) {
  testing::TempDir dir;
  assets::testing::WadBuilder wad;
  wad.add_asset("model/one", "model", {1, 2, 3, 4});
  // This becomes block 1, so index 2 below is the first one past the end.
  assets::testing::WadBlockSpec empty;
  empty.path = "empty";
  empty.container = std::vector<std::uint8_t>{};
  empty.sector_count = 0;
  wad.add_block(empty);
  testing::write_file(dir.path / "vz.wad", wad.build());
  auto file = assets::open_wad_file(dir.path / "vz.wad");
  ASSERT_TRUE(file);
  auto archive = assets::open_wad_archive(std::move(*file));
  ASSERT_TRUE(archive) << kq::display(archive.error());

  const auto one = wad_entry(*archive, 0);
  ASSERT_TRUE(one) << kq::display(one.error());
  EXPECT_EQ(*one, assets::read_wad_block(*archive, 0).value());

  const auto past = wad_entry(*archive, 2);
  ASSERT_FALSE(past);
  ASSERT_TRUE(past.error().as<assets::WadError::NoSuchBlock>());
  EXPECT_EQ(past.error().as<assets::WadError::NoSuchBlock>()->index, 2u);

  // Sector count 0: the decoder judges the empty buffer.
  EXPECT_EQ(wad_entry(*archive, 1).has_value(), assets::decode_sges({}).has_value());

  // The archive is already open, so index 0 is still a known block and the failure comes from the
  // read itself, as an Io error rather than NoSuchBlock.
  archive->file = std::make_unique<FailingFile>();
  const auto io = wad_entry(*archive, 0);
  ASSERT_FALSE(io);
  EXPECT_TRUE(io.error().as<assets::WadError::Io>());
}

TEST(GroundPlane, FitsAndRejects) {
  using S = std::array<float, 4>;
  // A sample holds x, an ignored value, z and the height. The 9s must not affect the fit: height =
  // 2x + 0z + 3, so x = 1 gives 5.
  const S plane[] = {{0, 9, 0, 3}, {1, 9, 0, 5}, {0, 9, 1, 3}};
  EXPECT_EQ(fit_ground_plane(plane), (std::array<float, 3>{2, 0, 3}));
  // All three samples lie on x = z, which leaves the slope across that line undetermined.
  const S line[] = {{0, 0, 0, 1}, {1, 0, 1, 2}, {2, 0, 2, 3}};
  EXPECT_FALSE(fit_ground_plane(line));
  EXPECT_FALSE(fit_ground_plane(std::span(plane).first(2)));
  const S bad[] = {{0, 0, 0, std::nanf("")}, {1, 0, 0, 5}, {0, 0, 1, 3}};
  EXPECT_FALSE(fit_ground_plane(bad));
  // Spread samples on a slope of 0.5 along z.
  std::vector<S> many;
  for (int x = -2; x <= 2; ++x)
    for (int z = -2; z <= 2; ++z) many.push_back({float(x), 0, float(z), 0.5f * z + 1});
  const auto fit = fit_ground_plane(many);
  ASSERT_TRUE(fit);
  EXPECT_NEAR((*fit)[0], 0, 1e-5f);
  EXPECT_NEAR((*fit)[1], 0.5f, 1e-5f);
  EXPECT_NEAR((*fit)[2], 1, 1e-5f);
}

TEST(JunctionIds, OnlyKnownIntersectionsAreDropped) {
  // An id is dropped only if the name matches exactly and the id is known. The first call meets
  // both conditions; each of the others fails one.
  const std::unordered_set<std::uint32_t> known = {5};
  std::vector<std::uint32_t> out;
  keep_non_intersection_id(known, out, "RoadIntersection", 5);
  keep_non_intersection_id(known, out, "RoadIntersection", 6);
  keep_non_intersection_id(known, out, "RoadIntersectionX", 5);
  keep_non_intersection_id(known, out, "Road", 5);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{6, 5, 5}));
}

TEST(InstallFolders, ResolvedOrNothing) {
  testing::TempDir dir;
  // A single byte will do, since the search is expected to succeed without a readable archive.
  testing::write_file(dir.path / "game" / "data" / "vz.wad", {1});
  const auto found = search_install_folders(dir.path / "game");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data, dir.path / "game" / "data");
  EXPECT_FALSE(search_install_folders(dir.path / "nothing"));
}

}  // namespace
}  // namespace kq::engine
