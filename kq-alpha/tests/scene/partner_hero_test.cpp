#include "kq-alpha/scene/partner_hero.hpp"

#include "kq-alpha/scene/scene_state.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

class FakeRenderer final : public ModelSceneLoader {
 public:
  bool archive_open() const override { return true; }
  std::expected<SceneModel, Error> load_scene_model(std::uint32_t model) override {
    // Recorded before the check, so a refused model shows up in the list too.
    asked.push_back(model);
    if (model != si::kSoldierModel) return std::unexpected(Error::msg("no such model"));
    return SceneModel{std::make_shared<engine::RenderModel>(), 0};
  }
  // Fails on every call, yet the first test's partner has a figure, so that figure does not come
  // through here.
  std::expected<Figure, Error> load_figure(std::uint32_t, Gait) override {
    return std::unexpected(Error::msg("unused"));
  }
  std::vector<std::uint32_t> asked;
};

class CountingAnimations final : public PartnerAnimations {
 public:
  // Leaves the figure untouched. An empty list afterwards means that no animations were asked for.
  void build(Figure&, Hero hero, const std::optional<engine::HumanAnimationRecord>&) override { heroes.push_back(hero); }
  std::vector<Hero> heroes;
};

struct Game {
  testing::IslandInstall island;
  render::RecordingGpu gpu;
  // Must stay declared after gpu: members are initialised in declaration order, and fresh_scene
  // takes the gpu.
  SceneState game = testing::fresh_scene(gpu);
  Game() {
    auto store = engine::open_game_archive(island.install);
    game.asset_store = std::make_shared<engine::AssetStore>(std::move(*store));
  }
  // A World that names the soldier model for Rosalyn ("Lyn").
  void with_world() {
    auto world = std::make_shared<engine::World>();
    engine::NameEntry entry;
    entry.model_present = 1;
    entry.model_key = si::kSoldierModel;
    // The only name in this World, so another hero gets the fallback model even when the World is
    // there.
    world->tables.entry_by_name["lyn"] = entry;
    engine::StreamWorld stream;
    stream.world = std::move(world);
    game.stream_world = std::move(stream);
  }
};

TEST(LoadPartnerHero, WorldsModelWithAFigureAndItsMoveTables) {
  Game g;
  g.with_world();
  FakeRenderer renderer;
  CountingAnimations anims;
  std::optional<PartnerHero> partner;
  kq::ScopedLogCapture log;
  load_partner_hero(g.game, renderer, anims, partner, Hero::Rosalyn, "friend");
  ASSERT_TRUE(partner);
  EXPECT_EQ(renderer.asked, std::vector<std::uint32_t>{si::kSoldierModel});
  EXPECT_TRUE(partner->model);
  EXPECT_TRUE(partner->figure);
  EXPECT_EQ(anims.heroes, std::vector<Hero>{Hero::Rosalyn});
  EXPECT_EQ(partner->name, "friend");
  EXPECT_FALSE(partner->flag);
  // Stops the test if nothing was logged, since back() on an empty list is undefined.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(), kq::format("coop: friend plays Rosalyn, model {:08x}", si::kSoldierModel));
}

TEST(LoadPartnerHero, FallbackModelAndNoFigureWhenItFails) {
  Game g;  // no world: the fallback model
  FakeRenderer renderer;
  CountingAnimations anims;
  std::optional<PartnerHero> partner;
  kq::ScopedLogCapture log;
  load_partner_hero(g.game, renderer, anims, partner, Hero::Dario, "first");
  ASSERT_TRUE(partner);
  EXPECT_EQ(renderer.asked, std::vector<std::uint32_t>{kPartnerFallbackModel});
  // The model's failure is logged and not passed on: the partner exists with its name and hero,
  // and the animation builder is never called.
  EXPECT_FALSE(partner->figure);
  EXPECT_TRUE(anims.heroes.empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"coop: the other hero's model: no such model",
                                                   "coop: first plays Dario, model 15d89832"}));
  // A second joiner replaces the first.
  g.with_world();
  // The partner still holds the first joiner here, so this also shows that a filled value is
  // overwritten.
  load_partner_hero(g.game, renderer, anims, partner, Hero::Torben, "second");
  EXPECT_EQ(partner->name, "second");
  EXPECT_EQ(partner->hero, Hero::Torben);
  EXPECT_EQ(renderer.asked.back(), kPartnerFallbackModel);  // the World names no model for "torben"
}

TEST(LoadPartnerHero, WithoutTheArchiveNothingChanges) {
  render::RecordingGpu gpu;
  // Unlike Game, this scene is given no asset store, and the load returns before it asks the
  // loader for a model.
  SceneState game = testing::fresh_scene(gpu);
  FakeRenderer renderer;
  CountingAnimations anims;
  std::optional<PartnerHero> partner;
  load_partner_hero(game, renderer, anims, partner, Hero::Dario, "x");
  EXPECT_FALSE(partner);
  EXPECT_TRUE(renderer.asked.empty());
}

}  // namespace
}  // namespace kq::alpha::scene
