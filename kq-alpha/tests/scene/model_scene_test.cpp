// The model scene's row layout, start view, clip choices and gait cycling, over a loader that
// hands out models of set sizes.
#include "kq-alpha/scene/model_scene.hpp"

#include <gtest/gtest.h>

#include <map>

#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::scene {
namespace {

using namespace testing;

// A model `width` wide (x), `depth` deep (z) and `height` tall, its box off-centre.
std::shared_ptr<const engine::RenderModel> box_model(float width, float height, float depth,
                                                     bool skinned) {
  auto m = std::make_shared<engine::RenderModel>();
  // The order is minimum x, y, z, then maximum x, y, z. Starting at (10, -1, 5) keeps the box away
  // from the origin, so a layout that did not recentre it would show.
  m->bounds = {10.0f, -1.0f, 5.0f, 10.0f + width, -1.0f + height, 5.0f + depth};
  engine::MeshPart part;
  part.ranges.resize(2);
  // A non-empty palette marks the part as skinned. Without it the set-up gives the entry no
  // figure.
  if (skinned) part.palette = {0, 1};
  m->parts.push_back(part);
  return m;
}

// Hands out models from a map and counts the figure loads by hash, so a test can see how often a
// figure is really fetched.
class StubLoader final : public ModelSceneLoader {
 public:
  bool open = true;
  std::map<std::uint32_t, SceneModel> models;
  std::map<std::uint32_t, int> figure_loads;

  bool archive_open() const override { return open; }
  std::expected<SceneModel, Error> load_scene_model(std::uint32_t hash) override {
    const auto it = models.find(hash);
    if (it == models.end()) return std::unexpected(Error::msg(kq::format("no model {:08x}", hash)));
    return it->second;
  }
  std::expected<Figure, Error> load_figure(std::uint32_t hash, Gait start) override {
    // Counted before the figure is made. The hash has no other effect, as each model gets the same
    // kind of figure at the gait asked for.
    ++figure_loads[hash];
    return gait_figure(start);
  }
};

// Where the model's bounds' bottom centre lands.
render::Vec4 foot(const ModelSceneEntry& e) {
  // Takes the middle of the box in x and z at its lowest y. With w = 1 the transform's translation
  // applies as well.
  const auto& b = e.model->bounds;
  return render::mul(e.transform, render::Vec4{(b[0] + b[3]) / 2, b[1], (b[2] + b[5]) / 2, 1});
}

TEST(SetUpModelScene, EmptyListLooksAtTheOrigin) {
  StubLoader loader;
  ModelScene scene;
  ASSERT_TRUE(set_up_model_scene(scene, loader, {}));
  EXPECT_TRUE(scene.entries.empty());
  EXPECT_EQ(scene.start_view, (StartView{{0, 1.6f, 3.2f}, {0, 1.0f, 0}}));
}

TEST(SetUpModelScene, LaysTheRowOutByUnturnedWidths) {
  StubLoader loader;
  loader.models[1] = {box_model(4.0f, 2.0f, 1.0f, false), 0};
  loader.models[2] = {box_model(0.5f, 1.0f, 0.5f, false), 3};
  loader.models[3] = {box_model(1.0f, 6.0f, 1.0f, false), 0};
  ModelScene scene;
  kq::ScopedLogCapture log;
  ModelList list;
  list.models = {1, 2, 3};
  // Turned by 90 degrees, the first model is only 1 wide along the row, yet the next one is
  // expected 4 + 3 = 7 further on, so widths are measured before the turn.
  list.turn_degrees = 90.0f;
  ASSERT_TRUE(set_up_model_scene(scene, loader, list));
  ASSERT_EQ(scene.entries.size(), 3u);
  // 4 + 3, then 0.5 raised to 1, + 3.
  const float row[] = {0.0f, 7.0f, 11.0f};
  // After the last model the cursor stands at 11 + 1 + 3 = 15, which the start view below is
  // worked out from.
  for (int i = 0; i < 3; ++i) {
    const render::Vec4 p = foot(scene.entries[i]);
    EXPECT_NEAR(p[0], row[i], 1e-5f) << i;
    EXPECT_NEAR(p[1], 0.0f, 1e-5f) << i;
    EXPECT_NEAR(p[2], 0.0f, 1e-5f) << i;
  }
  // Turned a quarter: the box centre (12, -1, 5.5) lands on the row point, the lowest point on 0.
  const render::Mat4& t = scene.entries[0].transform;
  const render::Vec4 centre = render::mul(t, render::Vec4{12.0f, -1.0f, 5.5f, 1.0f});
  EXPECT_NEAR(centre[0], 0.0f, 1e-5f);
  EXPECT_NEAR(centre[1], 0.0f, 1e-5f);
  EXPECT_NEAR(centre[2], 0.0f, 1e-5f);
  // The middle of the box's +x side at its base. It lies 14 - 12 = 2 from the centre, hence the -2
  // in z after the turn.
  const render::Vec4 corner = render::mul(t, render::Vec4{14.0f, -1.0f, 5.5f, 1.0f});
  EXPECT_NEAR(corner[0], 0.0f, 1e-5f);  // +x turned onto -z
  EXPECT_NEAR(corner[2], -2.0f, 1e-5f);
  // cursor 15, largest extent 6 (the tall one).
  EXPECT_EQ(scene.start_view,
            (StartView{{6.0f, 0.8f * 6.0f, 15.0f / 2.0f + 1.6f * 6.0f}, {6.0f, 0.5f * 6.0f, 0.0f}}));
  // The sizes logged are those of the unturned bounds, and only a model with a non-zero group
  // count gets the remark about vertex formats.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "model 00000001: 2 draws, 4.0 x 2.0 x 1.0 m",
                             "model 00000002: 2 draws, 0.5 x 1.0 x 0.5 m, 3 groups in unsupported "
                             "vertex formats",
                             "model 00000003: 2 draws, 1.0 x 6.0 x 1.0 m"}));
}

TEST(SetUpModelScene, ClipEntriesLoopHoldOrMiss) {
  StubLoader loader;
  loader.models[7] = {box_model(1, 1, 1, true), 0};
  loader.models[8] = {box_model(1, 1, 1, false), 0};
  ModelScene scene;
  kq::ScopedLogCapture log;
  ModelList list;
  list.models = {7, 7, 7, 8, 7};
  // Entries pair with the models by position. One without a time loops and one with a time is held
  // there; 0x99 is a clip the figure does not have, and the fifth model has no entry left.
  list.clips = {{kRunId, std::nullopt}, {kWalkId, 0.25f}, {0x99, std::nullopt}, {kRunId, 0.5f}};
  list.start_gait = engine::kGaitWalk;
  ASSERT_TRUE(set_up_model_scene(scene, loader, list));
  ASSERT_EQ(scene.entries.size(), 5u);
  EXPECT_EQ(loader.figure_loads[7], 1);  // one figure for the model listed four times
  // The figure is loaded once, but each entry has a player of its own: entry 0 plays clip 2 while
  // entry 1 stands on clip 1.
  EXPECT_EQ(scene.entries[0].figure->clips, scene.entries[4].figure->clips);
  // This is an index into the figure's clips, not a clip id: 1 is the walk and 2 the run.
  EXPECT_EQ(scene.entries[0].figure->player.current->clip, 2u);
  EXPECT_FALSE(scene.entries[0].held);
  const auto& held = scene.entries[1].figure->player;
  EXPECT_EQ(held.current->clip, 1u);
  EXPECT_FLOAT_EQ(held.current->time, 0.25f);
  EXPECT_FALSE(held.fading);
  EXPECT_TRUE(scene.entries[1].held);
  // Not skinned: no figure, the clip entry is passed by; past the clip entries: the start gait.
  EXPECT_FALSE(scene.entries[3].figure);
  EXPECT_EQ(scene.entries[4].figure->player.current->clip, 1u);
  const std::vector<std::string> lines = log.lines();
  // Stops the test before the indexing below could run past the end. The lines between the three
  // clip lines are not checked here.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "model 0: clip 00000012");
  EXPECT_EQ(lines[2], "model 1: clip 00000011 held 0.25 s in (of 1.00)");
  EXPECT_EQ(lines[4], "model 2: no clip 00000099 fits");
}

TEST(SetUpModelScene, ErrorsKeepTheEntriesBeforeThemAndTheView) {
  StubLoader loader;
  ModelScene scene;
  // A view that no set-up would work out, so an overwrite on a failing path shows.
  scene.start_view = {{1, 2, 3}, {4, 5, 6}};
  loader.open = false;
  // An empty list succeeds when the archive is open, so this error can only come from the archive
  // check.
  auto none = set_up_model_scene(scene, loader, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no install open");

  loader.open = true;
  loader.models[1] = {box_model(1, 1, 1, false), 0};
  ModelList list;
  list.models = {1, 2};
  auto failed = set_up_model_scene(scene, loader, list);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no model 00000002");
  // Model 1 was already in place when model 2 failed. The caller is left with a partly filled
  // scene beside the error, and the view changes only once the whole list has loaded.
  EXPECT_EQ(scene.entries.size(), 1u);
  EXPECT_EQ(scene.start_view, (StartView{{1, 2, 3}, {4, 5, 6}}));
}

TEST(CycleModelGait, MovesEachFigureToItsNextGait) {
  StubLoader loader;
  loader.models[7] = {box_model(1, 1, 1, true), 0};
  loader.models[8] = {box_model(1, 1, 1, false), 0};
  ModelScene scene;
  ModelList list;
  // The unskinned model comes first and has no figure, so the cycling must pass over it to reach
  // the second entry.
  list.models = {8, 7};
  // Starting at Sprint makes the first step wrap round to Idle; the second then moves to Walk.
  list.start_gait = engine::kGaitSprint;
  ASSERT_TRUE(set_up_model_scene(scene, loader, list));
  // Opened after the set-up to keep its lines out. Each cycle then logs one line for the scene.
  kq::ScopedLogCapture log;
  cycle_model_gait(scene);
  EXPECT_EQ(scene.entries[1].figure->gait, engine::kGaitIdle);
  EXPECT_EQ(scene.entries[1].figure->player.current->clip, 0u);
  cycle_model_gait(scene);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"gait: Idle", "gait: Walk"}));
}

}  // namespace
}  // namespace kq::alpha::scene
