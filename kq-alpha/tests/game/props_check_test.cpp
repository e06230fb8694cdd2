// The props check's questions about a hit target: the parts still standing, its pose and what
// it did, over a streamed world built in code without bodies.
#include "kq-alpha/game/props_check.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {
namespace {

using Target = engine::HitTarget;

// The keys all differ, so a model, a crate, a bomb and a template can't be mistaken for one
// another in the tables below.
constexpr std::uint32_t kModel = 0x40, kBombCrate = 0x41, kBomb = 0x42, kTemplate = 0x50;

// Two placed objects (0 a plain model, 1 a crate holding a bomb) and a prop template of three
// parts.
struct PropsWorld {
  // The game is built over this gpu, and members are initialised in the order they are declared,
  // so gpu has to stay above game.
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  // Held as a non-const pointer and shared with the stream, so a test can still change the tables
  // after the constructor has run, as the breaking prop's case does.
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();

  PropsWorld() {
    engine::PlacedObject plain;
    plain.model_key = kModel;
    plain.position = {1, 2, 3};
    engine::PlacedObject crate;
    crate.model_key = kBombCrate;
    world->placed = {plain, crate};
    // The crate counts as holding a bomb through two records together: its spawn list names kBomb,
    // and kBomb has an entry among the explosive templates. The plain object has neither, which is
    // what sets the two removed cases in Reactions apart.
    world->tables.pickup_tables.spawn_lists[kBombCrate] = {kBomb};
    world->tables.explosive_templates[kBomb] = {};
    engine::StreamWorld stream;
    stream.world = world;
    game.scene.stream_world = std::move(stream);

    props::BuiltTemplate built;
    built.box_min = {-1, 0, -1};
    built.box_max = {1, 2, 1};
    auto parts = std::make_shared<props::PropModelParts>();
    // The number of entries is the number of parts, so this template has three, the total in the
    // answers of PartsLeft.
    parts->part_kinds = {1, 0, 0};
    built.model = parts;
    game.scene.props.templates[kTemplate] = props::PropTemplate{kTemplate, built};
  }
  // Dereferences the optional, so it must not be called once a test has reset stream_world.
  engine::StreamWorld& stream() { return *game.scene.stream_world; }
  // Places a prop of the three-part template under the given key, replacing one already there. Its
  // part record is separate, in part_states, and tests add it themselves.
  void place_prop(std::uint32_t key, bool wrecked = false) {
    props::PropPlacement p;
    p.template_key = kTemplate;
    p.position = {4, 0, 4};
    p.wrecked = wrecked;
    game.scene.props.placed[key] = p;
  }
};
// PropsWorld is a plain struct beside the fixture so that Reactions can also build a new one for
// each of its cases.
struct PropsCheck : ::testing::Test, PropsWorld {};

// An answer is the parts still standing, then the parts in all. The steps build on each other's
// state, so their order matters.
TEST_F(PropsCheck, PartsLeft) {
  const Target object{Target::Object{0}}, prop{Target::Entity{7}}, cell{Target::Cell{3}};
  using Answer = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(target_parts_left(game, object, kTemplate), (Answer{{3, 3}}));
  EXPECT_EQ(target_parts_left(game, cell, kTemplate), (Answer{{3, 3}}));
  EXPECT_EQ(target_parts_left(game, prop, kTemplate), (Answer{{3, 3}}));  // no part record
  place_prop(7);
  // One flag per part, non-zero for broken: one of three is gone, which leaves 2 of 3.
  game.scene.props.part_states[7].broken_parts = {0, 1, 0};
  EXPECT_EQ(target_parts_left(game, prop, kTemplate), (Answer{{2, 3}}));
  // The object's wreck prop carries its part record.
  place_prop(0xA0000000);
  // 0xA0000000 is the key of object 0's wreck prop. Two broken flags here take the object from 3
  // parts to 1, though the object itself has no record.
  game.scene.props.part_states[0xA0000000].broken_parts = {0, 1, 1};
  EXPECT_EQ(target_parts_left(game, object, kTemplate), (Answer{{1, 3}}));
  // Being in the wrecked set outweighs the part record: that still has one part standing, yet the
  // answer is 0 of 3.
  stream().wrecked.insert(0);
  EXPECT_EQ(target_parts_left(game, object, kTemplate), (Answer{{0, 3}}));
  // Unknown templates, one-part templates and a scene without a world: none.
  EXPECT_EQ(target_parts_left(game, object, 0x99), std::nullopt);
  auto one = std::make_shared<props::PropModelParts>();
  one->part_kinds = {1};
  game.scene.props.templates[kTemplate].built->model = one;
  EXPECT_EQ(target_parts_left(game, object, kTemplate), std::nullopt);
  game.scene.stream_world.reset();
  EXPECT_EQ(target_parts_left(game, prop, kTemplate), std::nullopt);
}

TEST_F(PropsCheck, Pose) {
  const Target object{Target::Object{0}};
  EXPECT_EQ(target_pose(game, object), std::nullopt);  // no stream record yet
  engine::RenderModel record;
  // Smallest x, y, z first, then the largest, the same layout the prop's bounds are compared in
  // below.
  record.bounds = {-1, -2, -3, 1, 2, 3};
  stream().models[kModel] = record;
  const auto pose = target_pose(game, object);
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->bounds, record.bounds);
  // Elements 12 to 14 of the column-major matrix are the translation, here the plain object's
  // position 1, 2, 3.
  EXPECT_EQ(pose->transform[12], 1.0f);
  EXPECT_EQ(pose->transform[13], 2.0f);
  EXPECT_EQ(pose->transform[14], 3.0f);
  // Only objects 0 and 1 are placed, so index 5 has to give no pose instead of reading past the
  // list.
  EXPECT_EQ(target_pose(game, Target{Target::Object{5}}), std::nullopt);

  place_prop(7);
  const auto prop = target_pose(game, Target{Target::Entity{7}});
  ASSERT_TRUE(prop);
  // The template's own box, not moved to the prop's place: the position 4, 0, 4 shows only in the
  // transform.
  EXPECT_EQ(prop->bounds, (std::array<float, 6>{-1, 0, -1, 1, 2, 1}));
  EXPECT_EQ(prop->transform[12], 4.0f);
  EXPECT_EQ(target_pose(game, Target{Target::Member{0, 1}}), std::nullopt);
}

TEST_F(PropsCheck, Reactions) {
  using R = PropReaction;
  struct Case {
    const char* what;
    // Takes the world to change as an argument, since each case runs on its own and not on the
    // fixture's.
    std::function<void(PropsWorld&)> arrange;
    Target target;
    R reaction;
  };
  const auto none = [](PropsWorld&) {};
  const Case cases[] = {
      {"an untouched object without a body", none, Target{Target::Object{0}}, R::None},
      {"a cell without a body", none, Target{Target::Cell{1}}, R::None},
      {"knocked loose, no switched parts", [](PropsWorld& t) { t.stream().loose[0] = {}; },
       Target{Target::Object{0}}, R::Move},
      {"removed with one look", [](PropsWorld& t) { t.stream().removed.insert(0); },
       Target{Target::Object{0}}, R::Vanish},
      {"a removed crate of bombs", [](PropsWorld& t) { t.stream().removed.insert(1); },
       Target{Target::Object{1}}, R::Break},
      {"removed with a wrecked look",
       [](PropsWorld& t) {
         engine::RenderModel record;
         // A mask for state 1 gives the model a second look to change to, so the object breaks
         // where one with a single look vanishes.
         record.state_masks[1] = {1};
         t.stream().models[kModel] = record;
         t.stream().wrecked.insert(0);
       },
       Target{Target::Object{0}}, R::Break},
      {"its wreck prop lost a part",
       [](PropsWorld& t) {
         // The part record alone is enough; no prop is placed under the key.
         t.game.scene.props.part_states[0xA0000000].broken_parts = {0, 1};
       },
       Target{Target::Object{0}}, R::Break},
      {"a prop that moves",
       [](PropsWorld& t) {
         t.game.placed.registry[7] = {kTemplate, 0};
       },
       Target{Target::Entity{7}}, R::Move},
      {"a prop that breaks",
       [](PropsWorld& t) {
         t.game.placed.registry[7] = {kTemplate, 0};
         // The one difference from the moving prop above, so this physics record is what turns
         // Move into Break.
         t.world->tables.prop_physics_templates[kTemplate] = {std::nullopt, 1};
       },
       Target{Target::Entity{7}}, R::Break},
      {"an unregistered prop standing", [](PropsWorld& t) { t.place_prop(7); },
       Target{Target::Entity{7}}, R::None},
      {"an unregistered prop gone", [](PropsWorld& t) { t.place_prop(7, true); },
       Target{Target::Entity{7}}, R::Break},
      {"no prop at all", none, Target{Target::Entity{7}}, R::Vanish},
  };
  for (const Case& k : cases) {
    // A new world for each case, so no removed, loose or wrecked entry carries over to the next.
    PropsWorld t;
    k.arrange(t);
    EXPECT_EQ(target_reaction(t.game, k.target), k.reaction) << k.what;
  }
  // Without a streamed world the answer is None, not Vanish, so a missing world isn't taken for a
  // destroyed target.
  game.scene.stream_world.reset();
  EXPECT_EQ(target_reaction(game, Target{Target::Object{0}}), R::None);
}

}  // namespace
}  // namespace kq::alpha::game
