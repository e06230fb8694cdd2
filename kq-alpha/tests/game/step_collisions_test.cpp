// Objects falling with destroyed ones along the world's destruction links.
#include "kq-alpha/game/step_collisions.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kA = 0xA01, kB = 0xB02, kC = 0xC03;

// Each test gets its own island game, so links, props and destroyed lists never carry over from
// one test to the next.
struct Links : ::testing::Test {
  testing::IslandGame island;
  Game& game = island.game;

  void link(std::initializer_list<std::pair<std::uint32_t, std::vector<std::uint32_t>>> links) {
    // The stream world's World is shared as const, so the links go into a copy that then replaces
    // it whole. References into the earlier world may dangle after this call, so copy out what you
    // need first.
    engine::World w = *game.scene.stream_world->world;
    for (const auto& [from, to] : links) w.destruction_links[from] = to;
    game.scene.stream_world->world = std::make_shared<const engine::World>(std::move(w));
  }
  void prop(std::uint32_t id, bool wrecked = false) {
    props::PropPlacement p;
    p.wrecked = wrecked;
    game.scene.props.placed[id] = p;
  }
  // A destroyed prop is wrecked, or gone from the props at once.
  bool fell(std::uint32_t id) const {
    const auto it = game.scene.props.placed.find(id);
    return it == game.scene.props.placed.end() || it->second.wrecked;
  }
};

TEST_F(Links, AChainFallsWholeAndALinkBackIsNotFollowedTwice) {
  link({{kA, {kB}}, {kB, {kC}}, {kC, {kA}}});
  prop(kA, true);  // destroyed this tick
  prop(kB);
  prop(kC);
  // The destroyed list is where the walk begins: kA is already wrecked, and only kB and kC are
  // left to fall.
  game.scene.props.destroyed = {kA};
  kq::ScopedLogCapture log;
  follow_destruction_links(game);
  // Each line names the direct cause, so kC falls with kB, not with kA. The link from kC back to
  // kA adds no third line.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"destruct: 0xb02 falls with 0xa01 (DestructionLink)",
                                      "destruct: 0xc03 falls with 0xb02 (DestructionLink)"}));
  EXPECT_TRUE(fell(kB));
  EXPECT_TRUE(fell(kC));
  EXPECT_TRUE(game.scene.props.destroyed.empty());  // taken whole
}

TEST_F(Links, WithoutThePropSourceLinkedLayerObjectsStand) {
  const auto& placed = game.scene.stream_world->world->placed;
  ASSERT_FALSE(placed.empty());
  // The id is taken by value because link() below swaps out the world that `placed` refers into.
  const std::uint32_t object_entity = placed.front().entity;
  link({{kA, {object_entity, kB}}});
  prop(kA, true);
  prop(kB);
  game.scene.props.destroyed = {kA};
  ASSERT_FALSE(game.prop_source);
  kq::ScopedLogCapture log;
  follow_destruction_links(game);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"destruct: 0xb02 falls with 0xa01 (DestructionLink)"});
  // Destroyed objects are kept by their index in `placed`, so 0 stands for placed.front(), the
  // object linked above.
  EXPECT_FALSE(game.destruction.destroyed_objects.contains(0));
}

TEST_F(Links, NewlyGoneObjectsStartTheWorkListOnce) {
  const auto& placed = game.scene.stream_world->world->placed;
  ASSERT_FALSE(placed.empty());
  link({{placed.front().entity, {kB}}});
  prop(kB);
  // No prop is destroyed here: object 0 being gone is the only thing that can bring kB down.
  game.destruction.destroyed_objects.insert(0);
  kq::ScopedLogCapture log;
  follow_destruction_links(game);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(game.linked_objects.contains(0));
  prop(kB);  // standing again: an object handed to the links once is not handed again
  follow_destruction_links(game);
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::game
