/*
 * Follows damage from a single hit to what it leaves behind, for props and for placed objects of
 * the world. Hits go through destruct_hit, which adds damage up in the DestructionState until the
 * model's health is reached and then breaks the target; some tests call destruct_layer_object or
 * blast_layer_objects directly and skip that or spread it. What is broken shows in three places
 * the fixture shares: the props, the streamed world and the state with its links, wrecks and
 * blasts. The last test stands apart and reads damage factors straight from the tables.
 */
#include "kq-alpha/destruct/destruction.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::destruct {
namespace {

namespace pt = props::testing;

constexpr std::uint32_t kCrate = 0x500;   // a prop's model: health 100
constexpr std::uint32_t kBarrel = 0x501;  // explosive, health 10
constexpr std::uint32_t kHut = 0x600;     // an object with a wrecked look
constexpr std::uint32_t kPost = 0x700;    // an object that can be knocked loose
constexpr std::uint32_t kWall = 0x800;    // an object that breaks where it stands
constexpr std::uint32_t kBullet = 0xB0;

// Two props, 7 a crate and 8 a barrel, and three placed objects. The objects differ in what their
// models offer, and that decides how each one breaks.
struct Destruction : ::testing::Test {
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  engine::StreamWorld stream;
  props::PropsState props;
  DestructionState state;
  props::PropWorkerConfig config;
  pt::FakeWorker worker;
  // Hands out the fake worker whatever the config says, so that tests can count the starts.
  props::WorkerStarter start = [this](const props::PropWorkerConfig&) { return worker.start(); };
  kq::ScopedLogCapture log;

  void SetUp() override {
    auto& t = world->tables;
    for (auto [key, health] : {std::pair{kCrate, 100.0f},
                               {kBarrel, 10.0f},
                               {kHut, 50.0f},
                               {kPost, 50.0f},
                               {kWall, 50.0f}}) {
      t.health_templates[key] = engine::HealthTemplate{std::nullopt, health, 0};
    }
    t.name_by_id[kCrate] = "Crate";
    t.explosive_templates[kBarrel] = engine::ExplosiveTemplate{};
    world->destruction_links[kCrate] = {0xC0};
    world->destruction_links[kWall] = {0xC1};
    world->placed = {engine::PlacedObject{std::nullopt, 1, kHut, {10, 0, 0}},
                     engine::PlacedObject{std::nullopt, 2, kPost, {20, 0, 0}},
                     engine::PlacedObject{std::nullopt, 3, kWall, {30, 0, 0}}};
    stream.world = world;
    // Masks for two states, with different parts shown in each, are what give the hut a wrecked
    // look. The post and the wall get a model without them.
    engine::RenderModel hut;
    hut.state_masks[0] = {0, 1};
    hut.state_masks[1] = {1, 0};
    stream.models[kHut] = hut;
    stream.models[kPost] = engine::RenderModel{};
    stream.models[kWall] = engine::RenderModel{};
    // The post is the one object with collider parts, and it can come loose as bodies of its own.
    // The wall has none and breaks in place.
    engine::ColliderPartSet post;
    post.parts = {pt::box_part({0.2f, 1, 0.2f}, 30)};
    post.total_share = 30;
    stream.model_shared[kPost] = std::make_shared<const engine::ColliderPartSet>(post);

    // A box 2 on each side with its centre 1 above the origin. Both props use it, so half its
    // diagonal, sqrt(12) / 2 or about 1.73, comes back as the blast radius and in the blast
    // distances.
    props::BuiltTemplate crate = pt::box_template({-1, 0, -1}, {1, 2, 1});
    crate.collision->part_shape =
        pt::part_set({pt::box_part({1, 1, 1}, 10, std::nullopt, {0, 1, 0})});
    pt::add_template(props, 0x10, std::move(crate));
    pt::add_placed(props, 7, 0x10, {0, 0, 0}, {0, 0, 0, 1}, kCrate);
    pt::add_placed(props, 8, 0x10, {0, 0, 5}, {0, 0, 0, 1}, kBarrel);
  }
  // A point hit with a config present. Tests that need a push or no config call destruct_hit
  // themselves.
  bool hit(const engine::HitTarget& target, float amount, std::uint32_t damage_class = 0,
           const Vec3& at = {1, 0, 0}, float default_factor = 1.0f) {
    return destruct_hit(state, stream, props, config, target,
                        DestructDamage{amount, damage_class, default_factor},
                        DestructHit{kPointHit, at, 0}, start);
  }
  static engine::HitTarget prop(std::uint32_t id) {
    return engine::HitTarget{engine::HitTarget::Entity{id}};
  }
  // The number is the index into world->placed: 0 is the hut, 1 the post and 2 the wall.
  static engine::HitTarget object(std::uint32_t i) {
    return engine::HitTarget{engine::HitTarget::Object{i}};
  }
};

TEST_F(Destruction, DamageAddsUpToTheHealth) {
  // 60 of 100 is kept and nothing is logged; the next 40 reach the health exactly, and that is
  // enough to break it.
  EXPECT_FALSE(hit(prop(7), 60));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(hit(prop(7), 40));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"destruct: state layer entity 00000007 (Crate) broken at [1.0, "
                                                   "0.0, 0.0]: 100 of 100 health, last 40 (40 of "
                                                   "kind 00000000 x 1)"}));
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{7}));
  // The link stands at the centre of the crate's box, 1 above its position.
  EXPECT_EQ(state.links, (std::vector<DestructionLink>{{{0, 1, 0}, 0xC0}}));
  EXPECT_FALSE(hit(prop(7), 500));  // shattered: in pieces now
}

TEST_F(Destruction, FactorsFromTheDamageTable) {
  // One row with two columns but a single cell: kBullet finds 0.5, and 0xB1 points past the end of
  // the cells.
  world->tables.modifiers = engine::ModifierTable{{0x51}, {kBullet, 0xB1}, {0.5f}};
  world->tables.modifier_keys[kCrate] = 0x51;
  EXPECT_FALSE(hit(prop(7), 100, 0xB1));  // a row without the class's cell: factor 0
  // A hit worth nothing leaves no entry behind.
  EXPECT_TRUE(state.prop_damage.empty());
  EXPECT_FALSE(hit(prop(7), 100, kBullet));  // 50
  EXPECT_EQ(state.prop_damage.at(7), 50);
  world->tables.modifier_keys.erase(kCrate);
  // 100 x 0.5 adds 50 to the 50 already kept, which makes the full 100. This step depends on the
  // one before it.
  EXPECT_TRUE(hit(prop(7), 100, kBullet, {1, 0, 0}, 0.5f));  // no row: the default factor
}

// Reasons for which a target is left alone, tried one after another with damage far above the
// crate's health. A reason is taken back before the next one, or the earlier refusal would hide
// the later.
TEST_F(Destruction, RefusedTargets) {
  // An id in the range that wreck props are given, on the same model as the crate that does break.
  pt::add_placed(props, 0xA0000009, 0x10, {0, 0, 0}, {0, 0, 0, 1}, kCrate);
  EXPECT_FALSE(hit(prop(0xA0000009), 1000));
  EXPECT_FALSE(hit(prop(99), 1000));
  EXPECT_FALSE(hit(engine::HitTarget{engine::HitTarget::Cell{1}}, 1000));
  props.unbreakable.insert(7);
  EXPECT_FALSE(hit(prop(7), 1000));
  props.unbreakable.clear();
  world->tables.pickup_tables.pickups[kCrate] = engine::PickupTemplate{};  // she can use it
  EXPECT_FALSE(hit(prop(7), 1000));
  world->tables.pickup_tables.pickups.clear();
  world->tables.name_by_id[kCrate] = "Cash box";
  EXPECT_FALSE(hit(prop(7), 1000));
  world->tables.name_by_id[kCrate] = "Crate";
  world->tables.health_templates[kCrate].invincible = 1;
  EXPECT_FALSE(hit(prop(7), 1000));
  // Replaces the whole template, so the invincible mark goes with it and a health of 0 is what
  // refuses.
  world->tables.health_templates[kCrate] = engine::HealthTemplate{std::nullopt, 0, 0};
  EXPECT_FALSE(hit(prop(7), 1000));
  EXPECT_FALSE(hit(prop(7), -5));
  EXPECT_TRUE(props.destroyed.empty());
}

// The word counts anywhere in the name and with its capital letter, so Cashx passes and cash does
// not.
TEST_F(Destruction, CashNames) {
  const std::pair<const char*, bool> cases[] = {
      {"Cash", true}, {"Cash box", true}, {"PettyCash", true}, {"cash", false},
      {"Cas", false}, {"Cashx", true},    {"Bank", false},     {"", false}};
  for (const auto& [name, cash] : cases) EXPECT_EQ(is_cash_name(name), cash) << name;
}

TEST_F(Destruction, AnExplosivePropBlowsUp) {
  EXPECT_TRUE(hit(prop(8), 10));
  EXPECT_FALSE(props.placed.contains(8));
  ASSERT_EQ(state.blasts.size(), 1u);
  // The centre of the barrel's box: its position (0, 0, 5) and 1 up.
  EXPECT_EQ(state.blasts[0].centre, (Vec3{0, 1, 5}));
  EXPECT_FLOAT_EQ(state.blasts[0].radius, std::sqrt(12.0f) / 2);
  EXPECT_EQ(log.lines().back(), "destruct: state layer entity 00000008 blows up at [0.0, 1.0, 5.0]");
}

TEST_F(Destruction, APushToppleTheProp) {
  // For a push the vector is a direction and not a place, so it cannot serve as the spot in the
  // log.
  EXPECT_TRUE(destruct_hit(state, stream, props, config, prop(7), DestructDamage{100, 0, 1},
                           DestructHit{kPushHit, {1, 0, 0}, 5000}, start));
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{7}));
  // The log names the prop's centre for a push.
  EXPECT_NE(log.lines()[0].find("broken at [0.0, 1.0, 0.0]"), std::string::npos) << log.lines()[0];
}

TEST_F(Destruction, AnObjectWithAWreckedLookBecomesAWreckProp) {
  EXPECT_TRUE(hit(object(0), 50));
  // The wreck prop's id is 0xA0000000 for the object at index 0.
  EXPECT_TRUE(props.placed.contains(0xA0000000));
  EXPECT_EQ(props.placed.at(0xA0000000).position, (Vec3{10, 0, 0}));
  EXPECT_EQ(state.wrecks, (std::vector<WreckEntry>{{0, DestructHit{kPointHit, {1, 0, 0}, 0}}}));
  // The object gives up its own body, since the wreck prop now stands in the same place.
  EXPECT_TRUE(stream.bodiless.contains(0));
  EXPECT_EQ(worker.started, 1);
  EXPECT_FALSE(hit(object(0), 50));  // destroyed this step
}

// Without a config the hit still reports a break, but no wreck prop is made: the two props of the
// fixture stay the only ones.
TEST_F(Destruction, WithoutAConfigAnObjectIsOnlyCounted) {
  EXPECT_TRUE(destruct_hit(state, stream, props, std::nullopt, object(0), DestructDamage{50, 0, 1},
                           DestructHit{kPointHit, {1, 0, 0}, 0}, start));
  EXPECT_TRUE(props.placed.size() == 2 && state.wrecks.empty());
}

TEST_F(Destruction, AStraightPushKnocksAnObjectLooseWithoutSpin) {
  // Called directly, so no health has to be used up first.
  destruct_layer_object(stream, state, props, config, 1, DestructHit{kPushHit, {0, -1, 0}, 30},
                        start);
  ASSERT_EQ(stream.loose.at(1).size(), 1u);
  const auto v = engine::prop_body_velocity(stream.physics, stream.loose.at(1)[0]);
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->first.x, 0);
  // -0.55 from the push and 1 added upwards give 0.45: even an object pushed straight down hops a
  // little.
  EXPECT_FLOAT_EQ(v->first.y, 1.1f * 0.5f * -1 + 1);
  EXPECT_FLOAT_EQ(v->first.z, 0);
  EXPECT_EQ(v->second, engine::Vec3(0, 0, 0));
  EXPECT_TRUE(state.destroyed_objects.contains(1));
}

TEST_F(Destruction, AnObjectThatCannotComeLooseBreaksWhereItStands) {
  destruct_layer_object(stream, state, props, config, 2, DestructHit{kPointHit, {0, 0, 0}, 0},
                        start);
  EXPECT_TRUE(stream.wrecked.contains(2));
  // An object's link stands at its position, unlike a prop's, which stands at the centre of its
  // box.
  EXPECT_EQ(state.links, (std::vector<DestructionLink>{{{30, 0, 0}, 0xC1}}));
  world->tables.health_templates[kWall].collapse = engine::CollapseAnim{};
  // Emptied so that the check below sees just what the second call adds.
  state.links.clear();
  destruct_layer_object(stream, state, props, config, 2, DestructHit{kPointHit, {0, 0, 0}, 0},
                        start);
  EXPECT_TRUE(state.links.empty());
}

// Damage runs in a straight line from 30 at the centre to 10 at the radius, measured to the near
// side of a sphere around the target's box.
TEST_F(Destruction, BlastDamageFallsFromCentreToEdge) {
  // The crate's box sphere reaches 0 m from a centre inside it; the barrel lies 5 m off.
  blast_layer_objects(state, stream, props, config, LayerBlast{{0, 1, 0}, 10, 30, 10, 0}, start);
  EXPECT_EQ(state.prop_damage.at(7), 30);
  const float barrel_distance = 5 - std::sqrt(12.0f) / 2;
  // 5 - 1.73 is 3.27, about a third of the way out, so 30 - 0.327 x 20 gives about 23.5. The entry
  // can still be read although that is more than the barrel's health of 10.
  EXPECT_FLOAT_EQ(state.prop_damage.at(8), 30 + barrel_distance / 10 * (10 - 30));
  state.prop_damage.clear();
  // With a radius of 1 the near side of the barrel, 3.27 away, is out of reach.
  blast_layer_objects(state, stream, props, config, LayerBlast{{0, 1, 0}, 1, 30, 10, 0}, start);
  EXPECT_FALSE(state.prop_damage.contains(8));  // beyond the radius
}

TEST_F(Destruction, TheRerunReplacesTheTicksHitsAndEmptiesThem) {
  std::vector<RerunHit> hits{{object(0), {}, 1}};
  std::vector<Vec3> points{{1, 1, 1}};
  std::size_t seen_hits = 0, seen_points = 0;
  // The sizes are noted inside the phase, because both lists are empty again once the call
  // returns.
  const WorldHitPhase phase = [&](std::vector<RerunHit>& h, std::vector<Vec3>& p) {
    seen_hits = h.size();
    seen_points = p.size();
  };
  props_check_rerun_hits(&stream, hits, points, {{prop(7), {}, 5}, {prop(8), {}, 5}}, {}, phase);
  EXPECT_EQ(seen_hits, 2u);
  EXPECT_EQ(seen_points, 0u);
  EXPECT_TRUE(hits.empty() && points.empty());
  // A value the phase could not write for one hit: still finding 9 shows that it was not run
  // without a stream.
  seen_hits = 9;
  props_check_rerun_hits(nullptr, hits, points, {{prop(7), {}, 5}}, {}, phase);
  EXPECT_EQ(seen_hits, 9u);
}

TEST(TemplateDamageFactors, FromTheTemplatesTablesAndItsDamageRow) {
  // The columns of the table are found by the hash of the damage kind's name.
  const std::uint32_t bullet = assets::hash_name("Bullet"), explosion = assets::hash_name("Explosion"),
                      car = assets::hash_name("Car");
  engine::WorldTables t;
  // Row 0x52 is cut short after its "Bullet" cell; row 0x99 is not in the table.
  t.modifiers = engine::ModifierTable{{0x51, 0x52}, {bullet, explosion, car}, {0.5f, 2.0f, 3.0f, 0.25f}};
  // Cells lie row after row, three to a row: 0x51 has 0.5, 2 and 3, and 0x52 begins at the fourth
  // cell with 0.25 and has no more, so its other two factors read as 0.
  t.modifier_keys = {{1, 0x51}, {2, 0x52}, {3, 0x99}};
  t.health_values = {{1, 80.0f}, {2, 0.0f}};
  t.prop_physics_templates[1] = engine::PropPhysicsTemplate{12.0f, 1};
  t.crashable_set[2] = engine::CrashableValue{4.0f, 2};
  struct Case {
    std::uint32_t key;
    TemplateDamage expected;
  };
  const Case cases[] = {
      {1, {80.0f, engine::PropPhysicsTemplate{12.0f, 1}, std::nullopt, 0.5f, 2.0f, 3.0f}},
      {2, {std::nullopt, std::nullopt, engine::CrashableValue{4.0f, 2}, 0.25f, 0.0f, 0.0f}},  // health 0
      {3, {}},  // a row the table lacks
      {4, {}},  // nothing of it anywhere
  };
  for (const Case& k : cases) EXPECT_EQ(template_damage_factors(t, k.key), k.expected) << k.key;
  t.modifiers.reset();  // without the table every factor is 0
  EXPECT_EQ(template_damage_factors(t, 1).bullet, 0.0f);
  // Health comes from a table of its own and does not depend on the modifiers.
  EXPECT_EQ(template_damage_factors(t, 1).health, 80.0f);
}

}  // namespace
}  // namespace kq::alpha::destruct
