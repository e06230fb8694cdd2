// The hero's and the people's templates for the chosen hero on an archive written in code:
// the model chosen and logged, the people's rig shared or built, a model override dropped on a
// change of hero, the gait speeds, and what the hero record receives.
#include "kq-alpha/scene/people_templates.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/scene/hero_anim_table.hpp"
#include "kq-alpha/scene/hero_moves.hpp"
#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

using namespace testing;
namespace at = assets::testing;
constexpr std::uint32_t W = assets::kWildcardHash;
// The aim and ready clips are found without a table, as the fallback log lines show. The pickup
// clip is reached through both tables: the action row for PickupWeapon ends in handle 0x5003, and
// the on-foot row that starts with 0x5003 lists clip 0xaa07.
constexpr std::uint32_t kAim = 0x0163f2aa, kReady = 0x178a5642, kTablePickup = 0xaa07,
                        kPickupHandle = 0x5003;

std::vector<std::uint8_t> standing_clip() {
  // Two samples of two tracks, stored sample by sample: index = sample * 2 + track. Entries 1 and
  // 3 are therefore the pelvis, at the same height in both samples. The track order must match the
  // bone ids passed below.
  std::vector<at::StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  frames[3].translation = {0, 1, 0};
  return at::build_ucfx(at::animation_file_sections(
      {kRootId, kPelvisId},
      at::interleaved_packfile({.type = 1, .duration = 1.0f, .tracks = 2}, frames)));
}

std::vector<std::uint8_t> on_foot_bytes() {
  at::TableBuilder b;
  b.columns = at::character_animation_columns();
  b.rows.push_back(std::vector<std::uint32_t>(8, 0));
  // Eight cells, as in the row above: the handle, six wildcards that accept any value, and a
  // reference to a list stored apart from the row.
  b.rows.push_back({kPickupHandle, W, W, W, W, W, W, b.add_list({kTablePickup})});
  return b.build();
}

std::vector<std::uint8_t> action_bytes() {
  at::TableBuilder b;
  b.columns = hijack::testing::stance_columns();
  b.rows.push_back(std::vector<std::uint32_t>(9, 0));
  b.rows.push_back({assets::hash_name("Upright"), assets::hash_name("PickupWeapon"), W, W, W, W, W,
                    W, kPickupHandle});
  return b.build();
}

class HeroTemplates : public ::testing::Test {
 protected:
  // The default model with three standing clips (aim, ready and the table's pickup), and the
  // two animation tables when asked for.
  void write_archive(bool tables) {
    at::WadBuilder wad;
    const std::uint32_t model_type = wad.type_index("model");
    // The return value is dropped: the call registers the type, and the clips below get no asset
    // entry that would need its index.
    wad.type_index("animation");
    wad.types.push_back(kAnimTableType);
    const auto table_type = static_cast<std::uint32_t>(wad.types.size() - 1);
    at::ModelFixture model;
    model.nodes = figure_nodes();
    at::WadBlockSpec block;
    block.path = "hero_model";
    block.entries.push_back({kDefaultHeroModel, engine::kModelType, 0, model.build()});
    for (const std::uint32_t clip : {kAim, kReady, kTablePickup}) {
      block.entries.push_back({clip, kAnimationType, 0, standing_clip()});
    }
    wad.assets.push_back({kDefaultHeroModel, model_type, wad.add_block(block)});
    if (tables) {
      at::WadBlockSpec t;
      t.path = "anim_tables";
      t.entries.push_back({kOnFootTableKey, kAnimTableType, 0, on_foot_bytes()});
      t.entries.push_back({kActionTableKey, kAnimTableType, 0, action_bytes()});
      const std::uint16_t b = wad.add_block(t);
      wad.assets.push_back({kOnFootTableKey, table_type, b});
      wad.assets.push_back({kActionTableKey, table_type, b});
    }
    std::filesystem::create_directories(dir.path() / "data");
    const auto bytes = wad.build();
    // The stream is a temporary destroyed at the end of this statement, which flushes and closes
    // the file before open_install_archive reads it.
    std::ofstream(dir.path() / "data" / "vz.wad", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(open_install_archive(scene, engine::GameInstall{dir.path(), dir.path() / "data"}));
    scene.hero.emplace();
  }
  std::size_t model_lines(const std::vector<std::string>& lines) {
    // Matches the start of the line, so the "hero: ..., model ..." lines don't count, just the
    // line logged for a model's rig.
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("model "); });
  }

  // Members are built in this order and destroyed in reverse: gpu must exist before fresh_scene
  // takes it, and the scene goes before the directory its archive lies in.
  alpha::testing::TempDir dir;
  render::RecordingGpu gpu;
  SceneState scene = fresh_scene(gpu);
};

TEST_F(HeroTemplates, RosalynWithoutAWorldTakesTheDefaultModelAndSharesHerRig) {
  write_archive(false);
  // The reader's own error text is taken before the capture starts, so the expected lines follow
  // its wording and this extra read adds nothing to the captured log.
  const std::string no_table =
      kq::format("{:#}", read_anim_table(*scene.asset_store, kOnFootTableKey).error());
  kq::ScopedLogCapture log;
  load_people_templates(scene, gpu, Hero::Rosalyn);
  auto lines = log.lines();
  ASSERT_GE(lines.size(), 2u);
  // The tail of this line is left open, so it is matched by pattern and then removed; the rest can
  // be compared whole, order included. The size check above keeps the index and the erase in
  // range.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("model 15d89832: 5 bones, 3 clips fit .*")))
      << lines[1];
  lines.erase(lines.begin() + 1);
  std::vector<std::string> expected = {
      "hero: Rosalyn, model 15d89832 (no template: Rosalyn's)",
      "hero clips: Rosalyn: no on-foot table e00b080c: " + no_table,
      "hero clips: Rosalyn: aim 0163f2aa from fallback (by name)",
      "hero clips: Rosalyn: ready 178a5642 from fallback (by name)",
  };
  // Moves 0 and 1 are aim and ready, which the fallback found. The archive has no clip for the
  // others, so each logs a line, in the order of kHeroMoves.
  for (std::size_t i = 2; i < kHeroMoves.size(); ++i) {
    expected.push_back(kq::format("hero clips: Rosalyn: {} none", kHeroMoves[i].name));
  }
  expected.push_back(
      "hero: Rosalyn clips: aim 0163f2aa, ready 178a5642, run none, jump none, take-off none/none, "
      "land none/none, "
      "throw none, bash none/none, die none");
  expected.push_back("player bash clips: high none, low none");
  expected.push_back("hero: Rosalyn walks 1.40, runs 5.00, sprints 7.20 m/s");
  // The hand-weapon models are held at her skeleton's bones: of them it names only the hand.
  expected.push_back(
      "weapons: held by a 5-node skeleton: hand Some(2), attach None, back None, spine None, neck None");
  // The weapon in her hands is drawn at her right hand; this skeleton has no grip bone.
  expected.push_back("hero: items held at bones Some(2) and None");
  expected.push_back("hero moves: Rosalyn: no animation tables: " + no_table);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(scene.item_grip_bones, (std::array<std::optional<std::uint32_t>, 2>{2u, std::nullopt}));

  ASSERT_TRUE(scene.people_rig);
  ASSERT_TRUE(scene.hero->figure);
  // The clips are held by pointer, so equality means one clip set shared by both rigs, not two
  // sets with equal contents.
  EXPECT_EQ(scene.people_rig->clips, scene.hero->figure->clips);  // her rig, copied
  EXPECT_TRUE(scene.hero->model);
  ASSERT_TRUE(scene.hero->moves.aim);
  EXPECT_EQ((*scene.hero->figure->clips)[*scene.hero->moves.aim].clip_id, kAim);
  EXPECT_TRUE(scene.hero->weapon_poses.empty());
  EXPECT_FALSE(scene.hero->pickup_clip);
}

TEST_F(HeroTemplates, TorbenGetsThePeoplesRigBuiltApartAndItIsKept) {
  write_archive(true);
  kq::ScopedLogCapture log;
  load_people_templates(scene, gpu, Hero::Torben);
  EXPECT_EQ(log.lines().front(), "hero: Torben, model 15d89832 (no template: Rosalyn's)");
  EXPECT_EQ(model_lines(log.lines()), 2u);  // hers, then the people's
  ASSERT_TRUE(scene.people_rig && scene.hero->figure);
  // Both rigs come from the same default model, yet their clip sets are separate objects.
  EXPECT_NE(scene.people_rig->clips, scene.hero->figure->clips);
  EXPECT_EQ(scene.hero_choice, Hero::Torben);
  // With both tables she gets three weapon sets and the pickup clip of the table's row.
  ASSERT_EQ(scene.hero->weapon_poses.size(), 3u);
  EXPECT_EQ(scene.hero->weapon_poses[0].weapon, kRifleClass);
  ASSERT_TRUE(scene.hero->pickup_clip);
  EXPECT_EQ((*scene.hero->figure->clips)[*scene.hero->pickup_clip].clip_id, kTablePickup);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "hero moves: Torben: pickup 0000aa07"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "hero moves: Torben: pistol: aim 0163f2aa, ready 178a5642, run none, gaits ; "
                      "stow ; take up "),
            lines.end());

  kq::ScopedLogCapture again;
  // The new capture is read for this load alone: with the people's rig already in the scene, the
  // one model line is the hero's.
  load_people_templates(scene, gpu, Hero::Dario);
  EXPECT_EQ(model_lines(again.lines()), 1u);  // the people's rig stays
}

TEST_F(HeroTemplates, AnOverrideHoldsForItsHeroOnly) {
  write_archive(false);
  // Marks Rosalyn as already chosen, so the first load is no change of hero and keeps the
  // override.
  scene.hero_choice = Hero::Rosalyn;
  scene.model_override = 0x999;  // no such model
  {
    kq::ScopedLogCapture log;
    load_people_templates(scene, gpu, Hero::Rosalyn);
    EXPECT_EQ(log.lines().at(0), "hero: Rosalyn, model 00000999");
    EXPECT_TRUE(log.lines().at(1).starts_with("player model: ")) << log.lines().at(1);
    // A model that can't be loaded leaves the hero record in place but without figure, model or
    // moves, and the load goes on to the people.
    EXPECT_FALSE(scene.hero->figure);
    EXPECT_FALSE(scene.hero->model);
    EXPECT_FALSE(scene.hero->moves.aim);
    ASSERT_TRUE(scene.people_rig);  // from the default model, as she has none
    EXPECT_EQ(scene.model_override, 0x999u);
  }
  kq::ScopedLogCapture log;
  load_people_templates(scene, gpu, Hero::Torben);
  EXPECT_FALSE(scene.model_override);
  EXPECT_EQ(log.lines().at(0), "hero: Torben, model 15d89832 (no template: Rosalyn's)");
  EXPECT_TRUE(scene.hero->figure);
}

TEST(HeroTemplateSpeeds, TheHerosPointOverRosalynsScalesTheDefaults) {
  const auto speeds = scaled_gait_speeds({2, 10, 14}, {1, 5, 7});
  // Each default is multiplied by the hero's value over Rosalyn's: 1.4 * 2 / 1 = 2.8, 5.0 * 10 / 5
  // = 10 and 7.2 * 14 / 7 = 14.4.
  EXPECT_FLOAT_EQ(speeds.walk, 2.8f);
  EXPECT_FLOAT_EQ(speeds.run, 10.0f);
  EXPECT_FLOAT_EQ(speeds.sprint, 14.4f);
  // Where Rosalyn's value is zero or negative there is no usable ratio, so that gait keeps its
  // default (1.4 and 7.2) while the run is still scaled.
  EXPECT_EQ(scaled_gait_speeds({2, 10, 14}, {0, 5, -1}), (GaitSpeeds{1.4f, 10.0f, 7.2f}));
}

TEST(HeroTemplateEdges, NoArchiveDoesNothingButNoteTheChoice) {
  render::RecordingGpu gpu;
  SceneState scene = fresh_scene(gpu);
  scene.hero_choice = Hero::Rosalyn;
  scene.model_override = 0x1;
  kq::ScopedLogCapture log;
  // The change from Rosalyn to Dario takes effect without an archive: the choice is stored and the
  // override cleared, though nothing is loaded or logged.
  load_people_templates(scene, gpu, Hero::Dario);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(scene.hero_choice, Hero::Dario);
  EXPECT_FALSE(scene.model_override);
}

TEST(HeroTemplateEdges, AnIslandWithoutTheDefaultModelLeavesEveryoneWithoutARig) {
  alpha::testing::TempDir dir;
  at::write_small_island(dir.path(), {.hero_model = false});
  const engine::GameInstall install{dir.path(), dir.path() / "data"};
  render::RecordingGpu gpu;
  SceneState scene = fresh_scene(gpu);
  ASSERT_TRUE(open_install_archive(scene, install));
  scene.hero.emplace();
  kq::ScopedLogCapture log;
  load_people_templates(scene, gpu, Hero::Rosalyn);
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "hero: Rosalyn, model 15d89832 (no template: Rosalyn's)");
  EXPECT_TRUE(lines[1].starts_with("player model: ")) << lines[1];
  // The people's rig fails on the same absent model and falls back to the hero's, which is absent
  // too, so people_rig stays empty.
  EXPECT_TRUE(lines[2].starts_with("people's rig: ") && lines[2].ends_with("; the hero's instead"))
      << lines[2];
  EXPECT_EQ(lines[3], "hero: Rosalyn walks 1.40, runs 5.00, sprints 7.20 m/s");
  // Without a figure there are no clip, weapon or move lines; the speeds are logged all the same.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_FALSE(scene.people_rig);
  EXPECT_FALSE(scene.hero->figure);
}

}  // namespace
}  // namespace kq::alpha::scene
