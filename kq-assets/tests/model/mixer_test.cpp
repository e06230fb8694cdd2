/*
 * Checks read_mixer_data, which reads the bones, matrix and profiles of a MIXR section against a
 * model's nodes, and the two blend mask queries over its result. A test takes the default Mixr,
 * changes its fields or the sections made from it, and passes them to read, which builds and
 * parses a file around them. Malformed sections must give an empty optional, not partial data.
 */
#include "kq-assets/model/mixer.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;

// Nodes: 0 root, 1 spine (0), 2 arm (1), 3 hand (2), 4 leg (0), 5 loose (root).
std::vector<ModelNode> skeleton() {
  return {fixture_node(0x10, std::nullopt), fixture_node(0x11, 0), fixture_node(0x12, 1),
          fixture_node(0x13, 2), fixture_node(0x14, 0), fixture_node(0x15, std::nullopt)};
}

// The defaults hold one bone hash, 0x99, that no node of the skeleton has, and one profile with a
// mask byte for each bone. A test that changes the bones must clear or resize the profiles to
// match.
struct Mixr {
  std::vector<std::uint32_t> bones = {0x11, 0x12, 0x99};
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> profiles = {{0x77, {0, 5, 0}}};
  std::vector<UcfxNode> extra;

  std::vector<UcfxNode> children() const {
    ByteWriter info, name, prof;
    // INFO is six bytes: a free value, then the bone and profile counts that fix how long NAME,
    // EXMX and PROF must be.
    info.u16(0xBEEF).u16(static_cast<std::uint16_t>(bones.size()))
        .u16(static_cast<std::uint16_t>(profiles.size()));
    for (auto b : bones) name.u32(b);
    for (const auto& [key, mask] : profiles) prof.u32(key).raw(mask);
    // A square matrix with a byte for each pair of bones. The single 9 lies in row 0, column 1,
    // and is neither 0 nor 1 so that the test can see it turned into 1.
    std::vector<std::uint8_t> exmx(bones.size() * bones.size(), 0);
    if (!exmx.empty()) exmx[1] = 9;
    // Tests reach these sections by position, INFO first and PROF last, so the order must stay.
    std::vector<UcfxNode> out = {ucfx_leaf("INFO", info.take()), ucfx_leaf("NAME", name.take()),
                                 ucfx_leaf("EXMX", exmx), ucfx_leaf("PROF", prof.take())};
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }
};

std::optional<MixerData> read(std::vector<UcfxNode> children, const std::vector<ModelNode>& nodes) {
  // Static so that the bytes outlive the call. The next call replaces them.
  static std::vector<std::uint8_t> keep;
  keep = build_ucfx({ucfx_node("MIXR", std::move(children))});
  auto tree = parse_ucfx(keep);
  EXPECT_TRUE(tree.has_value());
  return read_mixer_data(*tree, 0, nodes);
}

TEST(ReadMixerData, BonesMatrixAndProfiles) {
  const auto nodes = skeleton();
  auto m = read(Mixr{}.children(), nodes);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->info_value, 0xBEEF);
  // The hash 0x99 is kept but marked as not found, with node 0 as a filler that must not be taken
  // for the root.
  EXPECT_EQ(m->bones, (std::vector<MixerBone>{{true, 1, 0x11}, {true, 2, 0x12}, {false, 0, 0x99}}));
  EXPECT_EQ(m->matrix, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(m->profiles, (std::vector<MixerProfile>{{0x77, {0, 1, 0}}}));
  EXPECT_EQ(blend_mask(*m, 1, 0x77), (std::vector<std::uint8_t>{0, 1, 0}));
  // A first argument of 0, like the unknown key 0x78 below, ignores the profile and gives every
  // bone a 1.
  EXPECT_EQ(blend_mask(*m, 0, 0x77), (std::vector<std::uint8_t>{1, 1, 1}));
  EXPECT_EQ(blend_mask(*m, 1, 0x78), (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST(ReadMixerData, MalformedIsAbsent) {
  const auto nodes = skeleton();
  auto short_info = Mixr{}.children();
  short_info[0].payload.resize(5);
  EXPECT_FALSE(read(short_info, nodes).has_value());
  auto short_name = Mixr{}.children();
  // Eight bytes hold two hashes where INFO announces three bones.
  short_name[1].payload.resize(8);
  EXPECT_FALSE(read(short_name, nodes).has_value());
  auto no_prof = Mixr{}.children();
  no_prof.pop_back();
  EXPECT_FALSE(read(no_prof, nodes).has_value());
  // A later child of a tag wins; one with children counts as absent.
  Mixr later;
  later.extra = {ucfx_node("PROF", {ucfx_leaf("abcd", {})})};
  EXPECT_FALSE(read(later.children(), nodes).has_value());
  // No bones at all.
  Mixr empty;
  // Without bones the sections other than INFO are empty. That is valid, and the mask is empty
  // too.
  empty.bones.clear();
  empty.profiles.clear();
  auto m = read(empty.children(), nodes);
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(blend_mask(*m, 1, 0).empty());
}

TEST(BlendMaskFromRoots, NearestBoneDecides) {
  const auto nodes = skeleton();
  Mixr mixr;
  mixr.bones = {0x11, 0x12, 0x99, 0x14};
  mixr.profiles.clear();
  auto m = read(mixr.children(), nodes);
  ASSERT_TRUE(m.has_value());
  // Bone 1 (arm) listed: the arm and hand get 0; the spine's bone 0 and the leg's bone 3 are
  // not listed; the root and the loose node have no bone above them.
  const std::vector<std::uint32_t> listed = {1};
  EXPECT_EQ(blend_mask_from_roots(*m, 6, listed, nodes), (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 0}));
  // Two bones on one node: the later decides.
  m->bones[3] = {true, 2, 0x12};
  // Node 2 now has bones 1 and 3. Bone 3 is not listed, so the arm gets 1 and the hand takes it
  // over, while the leg has lost its bone and falls to 0.
  EXPECT_EQ(blend_mask_from_roots(*m, 6, listed, nodes), (std::vector<std::uint8_t>{0, 1, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace kq::assets
