#include "kq-alpha/destruct/run_into.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/model/model_pieces.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"

namespace kq::alpha::destruct {
namespace {

namespace pt = props::testing;
namespace et = engine::testing;
using engine::HitTarget;

// The town's templates, one object of each 100 m apart along x.
constexpr std::uint32_t kFence = 0x100;  // flattened by anything
constexpr std::uint32_t kPost = 0x101;   // knocked over by 1000 kg, 300 kg loose
constexpr std::uint32_t kWall = 0x102;   // breaks under 2000 kg
constexpr std::uint32_t kBin = 0x103;    // no crash entry, 1000 kg loose
constexpr std::uint32_t kRock = 0x104;   // no crash entry, fixed
constexpr std::uint32_t kHut = 0x105;    // breakable parts
constexpr std::uint32_t kSign = 0x106;   // knocked over, not loose

HitTarget object(std::uint32_t i) { return HitTarget{HitTarget::Object{i}}; }
HitTarget entity(std::uint32_t id) { return HitTarget{HitTarget::Entity{id}}; }

std::shared_ptr<const engine::ColliderPartSet> loose_parts(float mass) {
  engine::ColliderPartSet set;
  set.parts.push_back(pt::box_part({0.5f, 0.5f, 0.5f}, mass));
  set.total_share = mass;
  return std::make_shared<const engine::ColliderPartSet>(set);
}

// A hut with two walls (nodes 1 and 2, switch groups 0 and 1) along z and a roof (node 3).
std::shared_ptr<const engine::ModelPieces> hut_pieces() {
  auto p = std::make_shared<engine::ModelPieces>();
  p->node_hashes = {0x10, 0x11, 0x12, 0x13};
  for (std::uint16_t node : {1, 2, 3}) {
    assets::SwitchGroup g;
    g.has_node = 1;
    g.node = node;
    p->switches.groups.push_back(g);
  }
  p->group_bounds = {{1, {-2, 0, -2}, {2, 2, -1.8f}}, {1, {-2, 0, 1.8f}, {2, 2, 2}},
                     {1, {-2, 2, -2}, {2, 2.2f, 2}}};
  return p;
}

struct RunInto : ::testing::Test {
  std::shared_ptr<engine::World> world = make_world();
  engine::StreamWorld stream = et::hand_world(world);
  props::PropsState props;
  DestructionState state;
  std::optional<props::PropWorkerConfig> source = props::PropWorkerConfig{};
  pt::FakeWorker worker;
  props::WorkerStarter start = [this](const props::PropWorkerConfig&) { return worker.start(); };
  kq::ScopedLogCapture log;
  std::size_t mark = 0;

  void clear_log() { mark = log.lines().size(); }
  std::vector<std::string> logged() const {
    const auto all = log.lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }

  static std::shared_ptr<engine::World> make_world() {
    std::vector<engine::PlacedObject> placed;
    for (std::uint32_t k = 0; k < 7; ++k)
      placed.push_back(et::placed_at(0x40 + k, kFence + k, {100.0f * k, 0, 0}));
    auto w = et::placed_world(std::move(placed));
    auto& t = w->tables;
    t.crashable_set[kFence] = {0, 2};
    t.crashable_set[kPost] = {1000, 1};
    t.crashable_set[kWall] = {2000, 0};
    t.crashable_set[kSign] = {0, 1};
    t.crashable_properties[kHut] = {{0x11, 5000, 0}, {0x12, 500, 0}, {0x13, 9000, 1}};
    t.name_by_id[kFence] = "Fence";
    t.name_by_id[kWall] = "Wall";
    t.sound_keys[kHut] = 0x5A5A;
    t.health_templates[kWall] = engine::HealthTemplate{std::nullopt, 50.0f, 0};
    return w;
  }
  void SetUp() override {
    stream.physics = engine::new_physics_world();
    for (std::uint32_t k = 0; k < 7; ++k)
      stream.models[kFence + k] = et::box_model({-0.5f, 0, -0.5f, 0.5f, 1, 0.5f});
    stream.model_shared[kPost] = loose_parts(300);
    stream.model_shared[kBin] = loose_parts(1000);
    engine::RenderModel hut = et::box_model({-2, 0, -2, 2, 2.2f, 2});
    hut.shared[0] = hut_pieces();
    stream.models[kHut] = hut;
  }
  // A 4 m car at object i's place driving along +x.
  RammingVehicle car(std::uint32_t i, float mass, float speed = 5.0f, float dz = 0.0f,
                     float yaw = 0.0f) const {
    RammingVehicle v;
    v.transform = render::rotation_y_matrix(yaw);
    v.transform[12] = 100.0f * i;
    v.transform[14] = dz;
    v.box_min = {-1, 0, -2};
    v.box_max = {1, 1.5f, 2};
    v.velocity = {speed, 0, 0};
    v.mass = mass;
    return v;
  }
  RunIntoOutcome run(const RammingVehicle& v, std::vector<HitTarget>& contacts, float speed = 5.0f,
                     bool with_source = true) {
    RunIntoOutcome out;
    step_layer_objects(stream, out, props, state, with_source ? source : std::nullopt, v, contacts,
                       "test car", speed, start);
    return out;
  }
};

TEST_F(RunInto, CrashRules) {
  enum class Result { Destroyed, Loose, Held };
  struct Case {
    std::uint32_t object;
    float mass;
    Result result;
  };
  // An object is destroyed only by the last case that names it.
  const Case cases[] = {
      {0, 100, Result::Destroyed},   // flattened by anything
      {6, 100, Result::Destroyed},   // knocked over, nothing to come loose
      {1, 999, Result::Held},
      {1, 1000, Result::Loose},      // knocked over by its mass
      {2, 1999, Result::Held},
      {2, 2000, Result::Destroyed},  // breaks by its mass
      {3, 100, Result::Loose},       // no entry, loose mass
      {4, 90000, Result::Held},      // no entry, fixed
  };
  for (const Case& c : cases) {
    state = DestructionState{};
    std::vector<HitTarget> contacts{object(c.object)};
    // Below 1 m/s nothing is knocked loose in the same call and a hold deals no damage.
    const RunIntoOutcome out = run(car(c.object, c.mass, 0.5f), contacts, 0.0f);
    const bool destroyed = state.destroyed_objects.contains(c.object);
    EXPECT_EQ(destroyed, c.result == Result::Destroyed) << c.object << " " << c.mass;
    EXPECT_EQ(out.contact_destroyed, destroyed ? 1 : 0) << c.object;
    EXPECT_EQ(contacts.empty(), destroyed) << c.object;
    EXPECT_EQ(state.held.contains(object(c.object)), c.result == Result::Held) << c.object;
    EXPECT_EQ(out.shoved_mass, 0.0f);
  }
}

TEST_F(RunInto, LinesOfACrashAndOfAHoldLoggedOnce) {
  std::vector<HitTarget> contacts{object(0)};
  run(car(0, 1500), contacts);
  EXPECT_EQ(logged(),
            (std::vector<std::string>{
                "destruct: object 0 (00000040) at [0.0, 0.0, 0.0] run into (Some(Flattened)) by a "
                "1500 kg vehicle at 5.0 m/s; template 00000100 Fence has no SoundKey: none played"}));
  clear_log();
  for (int tick = 0; tick < 3; ++tick) {
    contacts = {object(2)};
    run(car(2, 1500), contacts);
  }
  EXPECT_EQ(logged(),
            (std::vector<std::string>{
                "destruct: a 1500 kg vehicle at 5.0 m/s held by Object(2) (00000042), template "
                "00000102 Wall, crashable Some(Crash { how: Breaks, takes: 2000.0 })"}));
  EXPECT_EQ(contacts, (std::vector<HitTarget>{object(2)}));
}

TEST_F(RunInto, AHeldObjectNotTouchedIsLeftAlone) {
  std::vector<HitTarget> contacts;
  run(car(2, 100), contacts);
  EXPECT_TRUE(state.held.empty());
  EXPECT_TRUE(logged().empty());
}

TEST_F(RunInto, MomentumKnocksLoose) {
  // L = 1000 kg, M = 1500 kg: 2 m/s gives 3000 < 4000, 3 m/s gives 4500.
  std::vector<HitTarget> contacts{object(3)};
  EXPECT_EQ(run(car(3, 1500, 2.0f), contacts, 2.0f).shoved_mass, 0.0f);
  EXPECT_FALSE(stream.loose.contains(3));
  const RunIntoOutcome out = run(car(3, 1500, 3.0f), contacts, 3.0f);
  EXPECT_EQ(out.shoved_mass, 1000.0f);
  ASSERT_TRUE(stream.loose.contains(3));
  const auto v = engine::prop_body_velocity(stream.physics, stream.loose.at(3)[0]);
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->first.x, 3.0f * 0.6f * 1.1f);
  EXPECT_FLOAT_EQ(v->first.y, 1.0f);
  EXPECT_FLOAT_EQ(v->second.z, -0.9f);
  EXPECT_EQ(logged().back(), "knocked loose: Object(3) (1000 kg) by the test car at 3.0 m/s");
}

TEST_F(RunInto, ALooseMarkBecomesAContactAndComesLooseAtOnce) {
  std::vector<HitTarget> contacts;  // reached by the box test alone
  const RunIntoOutcome out = run(car(1, 1200, 2.0f), contacts, 2.0f);
  EXPECT_EQ(contacts, (std::vector<HitTarget>{object(1)}));
  EXPECT_EQ(out.shoved_mass, 300.0f);
}

TEST_F(RunInto, ABreakingTemplateBlocksKnockingLoose) {
  world->tables.crashable_set[kBin] = {5000, 0};
  std::vector<HitTarget> contacts{object(3)};
  EXPECT_EQ(run(car(3, 1500, 9.0f), contacts, 9.0f, false).shoved_mass, 0.0f);
  world->tables.crashable_set[kBin] = {1000, 0};
  EXPECT_EQ(run(car(3, 1500, 9.0f), contacts, 9.0f, false).shoved_mass, 1000.0f);
}

TEST_F(RunInto, ContactsMappedAndDeduplicated) {
  stream.layer_pairs[{7, 8}] = 4;
  const HitTarget cell{HitTarget::Cell{3}};
  std::vector<HitTarget> contacts{cell, HitTarget{HitTarget::Member{7, 8}}, object(4), cell,
                                  HitTarget{HitTarget::Member{7, 9}}};
  run(car(4, 100, 0.5f), contacts, 0.5f, false);
  EXPECT_EQ(contacts, (std::vector<HitTarget>{cell, object(4), HitTarget{HitTarget::Member{7, 9}}}));
}

TEST_F(RunInto, PartsGiveWayByMassAndAlways) {
  // The car's front reaches the hut's south wall (group 0, 5000 kg) only; the roof always breaks
  // but the car does not reach it.
  std::vector<HitTarget> contacts{object(5)};
  run(car(5, 1500, 5.0f, -3.5f), contacts);
  EXPECT_TRUE(state.part_breaks.empty());
  EXPECT_TRUE(props.placed.empty());
  // Heavy enough: the wall breaks, the wreck prop is queued, the object waits for it.
  run(car(5, 6000, 5.0f, -3.5f), contacts);
  ASSERT_EQ(state.part_breaks.size(), 1u);
  EXPECT_EQ(state.part_breaks[0], (PartBreak{{0}, 5, {5, 0, 0}, 6000}));
  EXPECT_TRUE(props.placed.contains(5 | 0xA0000000));
  EXPECT_EQ(state.sound_cues, (std::vector<SoundCue>{{{500, 1, -1.9f}, 0x5A5A}}));
  EXPECT_EQ(logged().back(),
            "destruct: object 5 (00000045) at [500.0, 0.0, 0.0]: parts [0] of 3 run into by a "
            "6000 kg vehicle at 5.0 m/s; template 00000105 ? heard by its SoundKey 00005a5a");
  EXPECT_TRUE(contacts.empty());
  // While the wreck prop is built, a second vehicle does nothing to it.
  contacts = {object(5)};
  run(car(5, 90000, 5.0f, 3.5f), contacts);
  EXPECT_EQ(state.part_breaks.size(), 1u);
}

TEST_F(RunInto, ATouchedObjectMissedByEveryPartBoxBreaksItsNearestPart) {
  // A light car standing across the hut, touching it but overlapping no part box: the north
  // wall (500 kg) is nearest to its centre.
  std::vector<HitTarget> contacts{object(5)};
  run(car(5, 600, 5.0f, 0.7f, 1.5707964f), contacts);
  ASSERT_EQ(state.part_breaks.size(), 1u);
  EXPECT_EQ(state.part_breaks[0].parts, (std::vector<std::uint32_t>{1}));
}

TEST_F(RunInto, PropsCrashAndBreakParts) {
  props::BuiltTemplate t = pt::box_template({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
  t.collision->part_shape = pt::part_set({pt::box_part({0.5f, 0.5f, 0.5f}, 20)});
  pt::add_template(props, 0x10, std::move(t));
  pt::add_placed(props, 7, 0x10, {0, 0, 1}, {0, 0, 0, 1}, kFence);
  props.names[7] = std::make_shared<const std::string>("layer_town");
  props.max_radius = 1.0f;
  std::vector<HitTarget> contacts;
  const RunIntoOutcome out = run(car(0, 1500), contacts);
  EXPECT_EQ(out.contact_destroyed, 0);
  EXPECT_EQ(logged().back(),
            "destruct: prop 0x7 (00000100, of layer_town) at [0.0, 0.0, 1.0] run into "
            "(Some(Flattened)) by a 1500 kg vehicle at 5.0 m/s; template 00000100 Fence has no "
            "SoundKey: none played");
}

TEST_F(RunInto, WithoutASourceOnlyContactsComeLoose) {
  std::vector<HitTarget> contacts{object(0), object(3)};
  const RunIntoOutcome out = run(car(3, 1500, 3.0f), contacts, 3.0f, false);
  EXPECT_FALSE(state.destroyed_objects.contains(0));
  EXPECT_EQ(out.shoved_mass, 1000.0f);
}

}  // namespace
}  // namespace kq::alpha::destruct
