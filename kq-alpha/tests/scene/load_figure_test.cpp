// Loading a figure from an archive: the model's skeleton, the clips that bind to it, a hero
// group's own gait choice, and the summary line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::scene {
namespace {

using namespace testing;
namespace at = assets::testing;

// The key under which `archive` stores its one model. The summary line prints it padded to eight
// hex digits, so the log test expects "00005151".
constexpr std::uint32_t kHeroModel = 0x5151;

// Two frames of the root and pelvis: the root travels `speed` m/s along +z for `length` s.
std::vector<std::uint8_t> clip_file(float speed, float length, std::uint32_t pelvis = kPelvisId) {
  // Frames are stored in turn, both tracks of one frame before the next: 0 and 1 are root and
  // pelvis at the start, 2 and 3 the same at the end. Speed 5 over 1 s puts the root at z = 5 in
  // frame 2, while the pelvis stays 1 up.
  std::vector<at::StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  frames[2].translation = {0, 0, speed * length};
  frames[3].translation = {0, 1, 0};
  return at::build_ucfx(at::animation_file_sections(
      {kRootId, pelvis},
      at::interleaved_packfile({.type = 1, .duration = length, .tracks = 2}, frames)));
}

// One clip to write into the archive. A `pelvis` other than the default gives its second track a
// different bone id, which is how a clip is made that does not fit the figure.
struct ClipEntry {
  const char* name;
  float speed, length;
  std::uint32_t pelvis = kPelvisId;
};

class LoadFigure : public ::testing::Test {
 protected:
  // Writes a one-block archive with the model and the given clips under the temp folder, then
  // opens it by the same install path lookup as a game folder. It also fills `names`, so
  // `lookup()` has answers only for clips written here.
  std::unique_ptr<engine::AssetStore> archive(const std::vector<ClipEntry>& clips) {
    at::WadBuilder wad;
    const std::uint32_t model_type = wad.type_index("model");
    // The index is not needed, since only the model gets an asset row below; the call is made for
    // its effect on the builder.
    wad.type_index("animation");
    at::ModelFixture model;
    model.nodes = figure_nodes();
    at::WadBlockSpec block;
    block.path = "hero_model";
    block.entries.push_back({kHeroModel, engine::kModelType, 0, model.build()});
    for (const ClipEntry& c : clips) {
      block.entries.push_back({assets::hash_name(c.name), kAnimationType, 0,
                               clip_file(c.speed, c.length, c.pelvis)});
      names[assets::hash_name(c.name)] = c.name;
    }
    const std::uint16_t b = wad.add_block(block);
    // The row needs the block's index, so the block is added first.
    wad.assets.push_back({kHeroModel, model_type, b});
    std::filesystem::create_directories(dir.path() / "data");
    const auto bytes = wad.build();
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before the archive is opened.
    std::ofstream(dir.path() / "data" / "vz.wad", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto store = engine::open_game_archive(*engine::resolve_data_dir(dir.path()));
    EXPECT_TRUE(store);
    return std::make_unique<engine::AssetStore>(std::move(*store));
  }
  // The returned function reads `names` through the fixture, so it must not outlive the test. An
  // id that was never written gives no name.
  ClipNameLookup lookup() {
    return [this](std::uint32_t id) -> std::optional<std::string> {
      const auto it = names.find(id);
      if (it == names.end()) return std::nullopt;
      return it->second;
    };
  }

  // Outlives the stores held in a test's body, as those locals go before the fixture's members do.
  alpha::testing::TempDir dir;
  std::map<std::uint32_t, std::string> names;
};

const std::vector<ClipEntry> kGaits = {
    {"Hero_Idle", 0, 2}, {"Hero_Walk", 1.4f, 1}, {"Hero_Run", 5, 1}, {"Hero_Sprint", 7, 1},
    {"Horse_Trot", 3, 1, 0xDEAD},  // animates a bone the skeleton lacks
};

TEST_F(LoadFigure, KeepsTheClipsThatBindAndLogsTheLocomotion) {
  auto store = archive(kGaits);
  // Capture starts once the archive is open, so the single line counted below can only come from
  // the load.
  kq::ScopedLogCapture log;
  auto f = load_figure(*store, kHeroModel, engine::kGaitWalk, std::nullopt);
  ASSERT_TRUE(f) << f.error().report();
  // Five clips were written; Horse_Trot is dropped for its track on 0xDEAD.
  ASSERT_EQ(f->clips->size(), 4u);
  // Ascending by id.
  for (std::size_t i = 1; i < f->clips->size(); ++i) {
    EXPECT_LT((*f->clips)[i - 1].clip_id, (*f->clips)[i].clip_id);
  }
  ASSERT_TRUE(f->gait_table);
  // The gait table holds positions in `clips`, not clip ids, so an id takes a second step. The
  // player's current clip is such a position too.
  const std::uint32_t walk = (*f->clips)[f->gait_table->clips.at(engine::kGaitWalk)].clip_id;
  EXPECT_EQ(walk, assets::hash_name("Hero_Walk"));
  EXPECT_EQ(f->player.current->clip, f->gait_table->clips.at(engine::kGaitWalk));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string want = kq::format(
      "locomotion [Idle {:08x}, Walk {:08x}, Run {:08x}, Sprint {:08x}]",
      assets::hash_name("Hero_Idle"), walk, assets::hash_name("Hero_Run"),
      assets::hash_name("Hero_Sprint"));
  // The seconds vary from run to run, so they are matched by pattern and only the locomotion part
  // is compared exactly.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("model 00005151: 5 bones, 4 clips fit \\(\\d+\\.\\d s\\), .*")))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(want)) << lines[0];
}

// A figure without clips still loads; it only lacks a gait table.
TEST_F(LoadFigure, NoAnimationEntriesMeansNoLocomotion) {
  auto store = archive({});
  kq::ScopedLogCapture log;
  auto f = load_figure(*store, kHeroModel, engine::kGaitIdle, std::nullopt);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->gait_table);
  EXPECT_TRUE(log.lines().at(0).ends_with("locomotion not found")) << log.lines().at(0);
}

TEST_F(LoadFigure, HeroGroupChoosesAmongItsOwnClips) {
  std::vector<ClipEntry> clips = {
      {"Hero_Idle", 0, 2},
      {"CharacterNameAnimGroup_Rosalyn_Walk", 1.2f, 1},
      {"CharacterNameAnimGroup_Torben_Walk", 1.6f, 1},
      {"Hero_Run", 5, 1},
      {"Hero_Sprint", 7, 1},
  };
  auto store = archive(clips);
  kq::ScopedLogCapture log;
  // Rosalyn loads like no group: every clip that fits is a candidate.
  auto plain = load_figure(*store, kHeroModel, engine::kGaitIdle, Hero::Rosalyn, lookup());
  ASSERT_TRUE(plain && plain->gait_table);
  // Empty even though the lookup could name both characters' walks.
  EXPECT_TRUE(plain->character_clips->empty());

  auto torben = load_figure(*store, kHeroModel, engine::kGaitWalk, Hero::Torben, lookup());
  ASSERT_TRUE(torben && torben->gait_table);
  EXPECT_FALSE(torben->character_clips->contains(
      assets::hash_name("CharacterNameAnimGroup_Rosalyn_Walk")));
  // Exact equality also shows that the shared Hero_ clips are not counted as the group's own.
  EXPECT_EQ(*torben->group_clips,
            ClipNameSet{assets::hash_name("CharacterNameAnimGroup_Torben_Walk")});
  // Rosalyn's walk is out of Torben's choice.
  const auto walk_of = [](const Figure& f) {
    return (*f.clips)[f.gait_table->clips.at(engine::kGaitWalk)].clip_id;
  };
  EXPECT_EQ(walk_of(*torben), assets::hash_name("CharacterNameAnimGroup_Torben_Walk"));
  EXPECT_EQ(torben->player.current->clip, torben->gait_table->clips.at(engine::kGaitWalk));

  // Without the names no clip is his: no gaits at all.
  auto unnamed = load_figure(*store, kHeroModel, engine::kGaitIdle, Hero::Dario);
  ASSERT_TRUE(unnamed);
  EXPECT_FALSE(unnamed->gait_table);
}

TEST_F(LoadFigure, TheModelSceneLoadsItsFiguresFromTheArchive) {
  std::shared_ptr<engine::AssetStore> store = archive(kGaits);
  auto skinned = std::make_shared<engine::RenderModel>();
  skinned->parts.resize(1);
  skinned->parts[0].palette = {0};
  // Answers with the prepared model whatever id is asked, so only the figure is read from the
  // archive.
  ArchiveModelSceneLoader loader(store, [&](engine::AssetStore&, std::uint32_t) {
    return std::expected<SceneModel, Error>(SceneModel{skinned, 0});
  });
  ModelScene scene;
  ModelList list;
  list.models = {kHeroModel};
  list.start_gait = engine::kGaitRun;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(set_up_model_scene(scene, loader, list));
  ASSERT_TRUE(scene.entries.at(0).figure);
  EXPECT_EQ(scene.entries[0].figure->clips->size(), 4u);
  // The list's start gait reaches the figure.
  EXPECT_EQ(scene.entries[0].figure->gait, engine::kGaitRun);

  // A loader without a store fails the whole set-up with an error instead of giving a scene
  // without figures.
  ArchiveModelSceneLoader closed(nullptr, {});
  auto none = set_up_model_scene(scene, closed, list);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no install open");
}

// The archive itself is good and only the key is absent from it. The summary line belongs to a
// finished load, so a failed one logs nothing.
TEST_F(LoadFigure, MissingModelIsAnError) {
  auto store = archive(kGaits);
  kq::ScopedLogCapture log;
  EXPECT_FALSE(load_figure(*store, 0x9999, engine::kGaitIdle, std::nullopt));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace kq::alpha::scene
