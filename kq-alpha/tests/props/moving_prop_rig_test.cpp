// A moving prop's rig from an archive: the model's skeleton, the clip bound to it when it can
// be, the hinges that name bones, and the rig loader the world step hands the moving props.
#include "kq-alpha/props/moving_prop_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <numbers>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::props {
namespace {

namespace at = assets::testing;
using scene::testing::kPelvisId;
using scene::testing::kRootId;

constexpr std::uint32_t kPropModel = 0x6060, kClip = 0x6161, kBrokenClip = 0x6162,
                        kOtherBonesClip = 0x6163;

std::vector<std::uint8_t> clip_file(std::uint32_t second_track) {
  std::vector<at::StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  frames[2].translation = {0, 0, 2};
  frames[3].translation = {0, 1, 0};
  return at::build_ucfx(at::animation_file_sections(
      {kRootId, second_track},
      at::interleaved_packfile({.type = 1, .duration = 1, .tracks = 2}, frames)));
}

std::pair<std::uint32_t, std::uint32_t> hinge(std::uint32_t node, float degrees) {
  return {node, std::bit_cast<std::uint32_t>(degrees)};
}

class MovingPropRigs : public ::testing::Test {
 protected:
  void SetUp() override {
    at::WadBuilder wad;
    const std::uint32_t model_type = wad.type_index("model");
    const std::uint32_t anim = wad.type_index("animation");
    at::ModelFixture model;
    model.nodes = scene::testing::figure_nodes();
    at::WadBlockSpec block;
    block.path = "moving_prop";
    block.entries.push_back({kPropModel, engine::kModelType, 0, model.build()});
    block.entries.push_back({kClip, scene::kAnimationType, 0, clip_file(kPelvisId)});
    block.entries.push_back({kBrokenClip, scene::kAnimationType, 0, {1, 2, 3}});
    // Its second track names a bone the prop's skeleton lacks.
    block.entries.push_back({kOtherBonesClip, scene::kAnimationType, 0, clip_file(0x7777)});
    const std::uint16_t b = wad.add_block(block);
    wad.assets.push_back({kPropModel, model_type, b});
    for (const std::uint32_t clip : {kClip, kBrokenClip, kOtherBonesClip})
      wad.assets.push_back({clip, anim, b});
    std::filesystem::create_directories(dir.path() / "data");
    const auto bytes = wad.build();
    std::ofstream(dir.path() / "data" / "vz.wad", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto opened = engine::open_game_archive(*engine::resolve_data_dir(dir.path()));
    ASSERT_TRUE(opened);
    store = std::make_shared<engine::AssetStore>(std::move(*opened));
  }

  alpha::testing::TempDir dir;
  std::shared_ptr<engine::AssetStore> store;
};

TEST_F(MovingPropRigs, TheClipBindsWhenItCanAndOnlyHingesOnBonesAreKept) {
  struct Case {
    std::optional<std::uint32_t> clip;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hinges;
    bool clip_bound;
    std::vector<std::uint32_t> twisted_bones;
    std::int32_t status;
  };
  const Case cases[] = {
      {kClip, {hinge(kPelvisId, 90), hinge(0xDEAD, 10)}, true, {1}, 1},
      {std::nullopt, {}, false, {}, 0},
      {0x9999, {hinge(kPelvisId, 90), hinge(kPelvisId, 90)}, false, {1, 1}, 2},  // no such member
      {kBrokenClip, {}, false, {}, 0},
      {kOtherBonesClip, {}, false, {}, 0},
      {kClip, {hinge(0xDEAD, 10)}, true, {}, -1},  // the model lacks the hinge's node
  };
  for (const Case& k : cases) {
    const auto rig = load_moving_prop_rig(*store, kPropModel, {k.clip, k.hinges});
    ASSERT_TRUE(rig) << kq::display_chain(rig.error());
    ASSERT_TRUE(rig->rig);
    EXPECT_EQ(rig->status, k.status);
    EXPECT_EQ(rig->rig->skeleton.bone_count(), scene::testing::figure_nodes().size());
    EXPECT_EQ(rig->rig->clip.has_value(), k.clip_bound);
    std::vector<std::uint32_t> bones;
    for (const auto& t : rig->rig->twists) {
      bones.push_back(t.bone);
      EXPECT_FLOAT_EQ(t.angle, std::numbers::pi_v<float> / 2);
    }
    EXPECT_EQ(bones, k.twisted_bones);
  }
  EXPECT_FALSE(load_moving_prop_rig(*store, 0x1234, {}));
}

// The world step's loader: a moving prop is posed from its bound clip and its hinge's twist;
// a model not in the archive is logged once with the store's error; no store, no rig.
TEST_F(MovingPropRigs, TheStoresLoaderPosesTheMovingPropsAndLogsAModelItCannotRead) {
  ScopedLogCapture log;
  MovingProps moving;
  PropsState props;
  engine::StreamWorld stream;
  auto world = std::make_shared<engine::World>();
  world->props.moving[0x10] = {kClip, {hinge(kPelvisId, 90)}};
  world->props.moving[0x11] = {std::nullopt, {}};
  stream.world = world;
  testing::add_placed(props, 0x10, kPropModel, {5, 0, 0});
  testing::add_placed(props, 0x11, 0x1234, {6, 0, 0});
  EXPECT_FALSE(store_rig_loader(nullptr));
  step_moving_props(moving, props, &stream, store_rig_loader(store), {0, 0, 0}, 0.25f);
  ASSERT_EQ(props.poses.size(), 1u);
  const auto& nodes = props.poses.at(0x10);
  ASSERT_EQ(nodes.size(), scene::testing::figure_nodes().size());
  // The hinge turns the pelvis a quarter turn about its x axis: its y axis points along z.
  EXPECT_NEAR(nodes[1][6], 1.0f, 1e-4f);
  const auto& lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "moving prop 00000010: model 00006060, clip Some(00006161), hinges [(000000a1, "
            "42b40000)], posed");
  EXPECT_TRUE(lines[1].starts_with("moving prop 00000011: model 00001234: ")) << lines[1];
  step_moving_props(moving, props, &stream, store_rig_loader(store), {0, 0, 0}, 0.25f);
  EXPECT_EQ(log.lines().size(), 2u);  // each rig is loaded and logged once
}

}  // namespace
}  // namespace kq::alpha::props
