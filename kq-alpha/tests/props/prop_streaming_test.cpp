/*
 * Checks the step that turns placed props into built templates with physics bodies. Placing a prop
 * leaves its template key pending; the step sends keys within range to the worker, nearest first,
 * and keeps them in flight until answered. A finished build fills the template and gives its props
 * bodies, while an error moves the key to the failed set. A fake worker holds the far ends of both
 * channels, so each test decides when and in what order answers arrive.
 */
#include "kq-alpha/props/prop_streaming.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_template_build.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::props {
namespace {

using testing::FakeWorker;

// The smallest successful answer: a box collision marked as the template's own shape, so that
// taking it in logs no note.
BuiltProp box_build(const Vec3& half = {1, 1, 1}) {
  BuiltProp b;
  PropCollision c;
  c.body_shape = std::make_shared<const engine::ModelCollision>(engine::box_shape(to_glm(half)));
  c.shape_kind = kOwnShape;
  b.collision = std::move(c);
  return b;
}

// The start function hands out the fake worker's link, and the channel ends the test reads and
// writes exist only after it has run. A prop must therefore be placed before worker.sent() or
// answer() is used, as both dereference those ends.
struct Streaming : ::testing::Test {
  engine::World world;
  PropsState props;
  PropWorkerConfig config;
  FakeWorker worker;
  WorkerStarter start = [this](const PropWorkerConfig&) { return worker.start(); };
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  engine::StreamWorld stream;
  kq::ScopedLogCapture log;

  void place(std::uint32_t id, std::uint32_t key, const Vec3& at, std::uint32_t model = 0) {
    // The world record has to be in place first, because place_prop is given only the id and looks
    // the object up there.
    world.placed_by_id[id] = testing::layer_object(key, at, model);
    ASSERT_TRUE(place_prop(props, config, world, id, start));
  }
  render::RenderResult<void> step(const Vec3& focus = {0, 0, 0}, float range = 1000,
                                  const engine::StreamClock& clock = {}) {
    return stream_props(props, gpu, cache, stream, focus, range, clock);
  }
  void answer(std::uint32_t key, std::expected<BuiltProp, std::string> built) {
    // The answer only waits in the channel; nothing in the props state changes until the next
    // step.
    ASSERT_TRUE(worker.results->send(PropBuild{key, std::move(built)}));
  }
  bool has_body(std::uint32_t id) {
    return engine::find_object_body(stream.physics, prop_owner(id)).has_value();
  }
};

TEST_F(Streaming, NothingToDoLeavesTheSnapshotAlone) {
  EXPECT_TRUE(step({0, 0, 0}, 250));
  EXPECT_EQ(props.range, 250);
  place(1, 0x10, {0, 0, 0});
  // Emptying the pending set by hand leaves a placed prop but no key to request, so the step has
  // no reason to make a snapshot.
  props.pending.clear();
  EXPECT_TRUE(step());
  EXPECT_FALSE(props.snapshot);
}

TEST_F(Streaming, RequestsNearestFirstWithinRangeAtMostEightInFlight) {
  for (std::uint32_t k = 1; k <= 7; ++k) place(k, 0x100 + k, {static_cast<float>(100 * k), 0, 0});
  place(8, 0x200, {5000, 0, 0});  // beyond range
  // Five made-up keys take up five of the eight places, so only the three nearest of the seven
  // keys at 100 to 700 m can be sent.
  for (std::uint32_t k = 0; k < 5; ++k) props.in_flight.insert(0x900 + k);
  ASSERT_TRUE(step({0, 0, 0}, 1000));
  EXPECT_EQ(worker.sent(), (std::vector<std::uint32_t>{0x101, 0x102, 0x103}));
  EXPECT_EQ(props.in_flight.size(), 8u);
  EXPECT_TRUE(props.pending.contains(0x200));
  // With all eight places taken, a further step sends nothing, and the other keys stay pending.
  ASSERT_TRUE(step({0, 0, 0}, 1000));
  EXPECT_TRUE(worker.sent().empty());
  // Coming within range, the far key is asked for once there is room.
  for (std::uint32_t k = 0; k < 5; ++k) props.in_flight.erase(0x900 + k);
  // From x 4900 the far key is 100 m away, while the keys near the origin are at least 4200 m off
  // and out of range.
  ASSERT_TRUE(step({4900, 0, 0}, 1000));
  const auto sent = worker.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), 0x200u);
}

TEST_F(Streaming, AnOrphanKeyIsForgottenWithoutARequest) {
  place(1, 0x10, {0, 0, 0});
  // The key stays pending with no prop using it, so the step drops it and its template instead of
  // spending a request.
  props.placed.erase(1);
  ASSERT_TRUE(step());
  EXPECT_TRUE(worker.sent().empty());
  EXPECT_FALSE(props.pending.contains(0x10));
  EXPECT_FALSE(props.templates.contains(0x10));
}

TEST_F(Streaming, ABuildGivesEveryPropOfItsTemplateABodyButWrecks) {
  place(1, 0x10, {0, 0, 0});
  place(2, 0x10, {5, 0, 0});
  place(3, 0x10, {9, 0, 0});
  props.placed.at(3).wrecked = true;
  // This id names a wreck by itself: it gets no body although its wrecked flag is not set here.
  ASSERT_TRUE(ensure_prop_placed(props, config, 0xA0000004,
                                 engine::PropObject{0x10, {}, {0, 0, 0, 1}, 0, 0}, start));
  ASSERT_TRUE(step());
  // Four props share the template, yet its key is requested once.
  EXPECT_EQ(worker.sent(), (std::vector<std::uint32_t>{0x10}));
  answer(0x10, box_build());
  ASSERT_TRUE(step());
  ASSERT_TRUE(props.templates.at(0x10).built);
  EXPECT_TRUE(props.in_flight.empty());
  EXPECT_TRUE(has_body(1));
  EXPECT_TRUE(has_body(2));
  EXPECT_FALSE(has_body(3));
  EXPECT_FALSE(has_body(0xA0000004));
  // A prop placed again once the template is built gets its body on the next call.
  place(5, 0x10, {20, 0, 0});
  // The template is already built, so the prop waits in the ready set and needs no new request.
  EXPECT_TRUE(props.ready.contains(5));
  ASSERT_TRUE(step());
  EXPECT_TRUE(has_body(5));
  EXPECT_TRUE(props.ready.empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Streaming, AFailedBuildIsLoggedAndNeverAskedAgain) {
  place(1, 0x0ABC, {0, 0, 0});
  ASSERT_TRUE(step());
  answer(0x0ABC, std::unexpected(std::string("no such model")));
  ASSERT_TRUE(step());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"state layer model 00000abc: no such model"}));
  // The key must leave the in-flight set as well, or it would hold one of the eight places for
  // good.
  EXPECT_TRUE(props.failed.contains(0x0ABC));
  EXPECT_FALSE(props.in_flight.contains(0x0ABC));
  // The first count is the placed props and the last the failed keys; the zeros between show that
  // no build is still awaited.
  EXPECT_EQ(props_status(props), (PropsStatus{1, 0, 0, 0, 0, 1}));
}

TEST_F(Streaming, ABuildThatThrowsIsAnsweredAsFailedAndLeavesNothingInFlight) {
  place(1, 0x0ABC, {0, 0, 0});
  place(2, 0x0ABD, {5, 0, 0});
  ASSERT_TRUE(step());
  ASSERT_EQ(props.in_flight.size(), 2u);
  // guarded_prop_build turns a throw into an error answer, which keeps the rule of one answer per
  // request. A standard exception adds its message to the text, while a thrown int has none to
  // add.
  ASSERT_TRUE(worker.results->send(guarded_prop_build(
      0x0ABC,
      []() -> std::expected<BuiltProp, std::string> { throw std::runtime_error("out of room"); })));
  ASSERT_TRUE(worker.results->send(
      guarded_prop_build(0x0ABD, []() -> std::expected<BuiltProp, std::string> { throw 7; })));
  // Taken in nearest first, over two calls should the budget run out after the first.
  ASSERT_TRUE(step());
  ASSERT_TRUE(step());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"state layer model 00000abc: its build stopped: out of room",
                                      "state layer model 00000abd: its build stopped"}));
  EXPECT_TRUE(props.failed.contains(0x0ABC));
  EXPECT_TRUE(props.failed.contains(0x0ABD));
  EXPECT_TRUE(props.in_flight.empty());
}

TEST_F(Streaming, AClosedRequestChannelFailsTheKey) {
  place(1, 0x10, {0, 0, 0});
  // Dropping the receiver makes the step's send fail. The key then counts as failed at once, since
  // no answer could ever clear it from flight.
  worker.requests.reset();
  ASSERT_TRUE(step());
  EXPECT_TRUE(props.failed.contains(0x10));
  EXPECT_TRUE(props.in_flight.empty());
}

// Three props asked for and their builds finished, the nearest two at one distance and the
// later of them answered first; every reading of the clock given back is 5 ms on.
engine::StreamClock three_finished_builds(Streaming& s, std::chrono::steady_clock::time_point& t) {
  s.place(1, 0x10, {50, 0, 0});
  s.place(2, 0x20, {10, 0, 0});
  s.place(3, 0x30, {10, 0, 0});
  EXPECT_TRUE(s.step());
  // Empties the request channel; the keys themselves are of no interest here.
  s.worker.sent();
  s.answer(0x10, box_build());
  s.answer(0x30, box_build());
  s.answer(0x20, box_build());
  // The clock holds t by reference, so the caller's time point must outlive it.
  return [&t] { return t += std::chrono::milliseconds(5); };
}

TEST_F(Streaming, TakeInIsNearestFirstAndStopsOnceTheBudgetIsSpent) {
  auto t = std::chrono::steady_clock::time_point{};
  const engine::StreamClock clock = three_finished_builds(*this, t);  // one take-in per call
  // The 5 ms step uses up the budget after one build, but one is still taken in, so each call
  // makes progress. The order is 0x30, 0x20, then 0x10, by distances of 10, 10 and 50 m.
  ASSERT_TRUE(step({0, 0, 0}, 1000, clock));
  EXPECT_TRUE(props.templates.at(0x30).built);  // equal to 0x20, earlier in the list
  EXPECT_FALSE(props.templates.at(0x20).built);
  ASSERT_TRUE(step({0, 0, 0}, 1000, clock));
  EXPECT_TRUE(props.templates.at(0x20).built);
  EXPECT_FALSE(props.templates.at(0x10).built);
  ASSERT_TRUE(step({0, 0, 0}, 1000, clock));
  EXPECT_TRUE(props.templates.at(0x10).built);
}

TEST_F(Streaming, APictureRunTakesInEveryFinishedBuildWhateverTheClock) {
  // This flag sets the time budget aside, so the same clock that allowed one build per call now
  // lets all three in.
  props.take_in_all = true;
  auto t = std::chrono::steady_clock::time_point{};
  const engine::StreamClock clock = three_finished_builds(*this, t);
  ASSERT_TRUE(step({0, 0, 0}, 1000, clock));
  for (const std::uint32_t key : {0x10u, 0x20u, 0x30u}) EXPECT_TRUE(props.templates.at(key).built) << key;
}

TEST_F(Streaming, PartMassesAreScaledToTheFirstPropWithAMass) {
  // The first prop's model yields no mass, so the search goes on to the second, whose heavy
  // default gives 2000.
  props.masses[0x501] = engine::PropMassEntry{2, 9, 0};  // gives none
  props.masses[0x502] = engine::PropMassEntry{0, 0, 1};  // heavy default
  place(1, 0x10, {0, 0, 0}, 0x501);
  place(2, 0x10, {1, 0, 0}, 0x502);
  ASSERT_TRUE(step());
  BuiltProp b = box_build();
  // The answer carries raw shares, and the scaled part_shape is made when the build is taken in,
  // because the mass depends on the props placed.
  b.collision->raw_part_shape =
      testing::part_set({testing::box_part({1, 1, 1}, 1), testing::box_part({1, 1, 1}, 3)});
  answer(0x10, std::move(b));
  ASSERT_TRUE(step());
  const auto& shape = props.templates.at(0x10).built->collision->part_shape;
  ASSERT_TRUE(shape);
  // Raw shares of 1 and 3 add up to 4, so scaling to 2000 multiplies by 500 and gives 500 and
  // 1500.
  EXPECT_EQ(shape->parts.total_share, 2000);
  EXPECT_EQ(shape->parts.parts[1].share, 1500);
}

TEST_F(Streaming, NotesOfSubstituteShapesAndMergedBatchesAreWrittenWhole) {
  // Written out by hand because place() has no way to set the name flag, which the collision note
  // counts.
  world.placed_by_id[0x21] = testing::layer_object(0x10, {}, 0, true);
  ASSERT_TRUE(place_prop(props, config, world, 0x21, start));
  world.placed_by_id[0x22] = testing::layer_object(0x10, {}, 0, true);
  ASSERT_TRUE(place_prop(props, config, world, 0x22, start));
  place(0x31, 0x40, {});
  ASSERT_TRUE(step());
  BuiltProp b = box_build();
  b.collision->shape_kind = kSubstituteShape;
  // Only 0x31 is placed on its own and 0x32 is not, so the note lists both as members but just the
  // first as shown.
  b.batch_members = {0x31, 0x32};
  answer(0x10, std::move(b));
  ASSERT_TRUE(step());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "props: 00000010 has no collision of its own (no PHY2): 2 placed by name kept in "
                "the way, though the "
                "island's are in nobody's way: 0x21 (template 00000010), 0x22 (template 00000010)",
                "props: 00000010 (put up as 0x21, 0x22) is a merged batch of 2 [0x31, 0x32]; shown "
                "on their own: "
                "[0x31]; not drawn while any is"}));
}

// An error about a single texture, buffer or format lets the frame go on; a lost device or a call
// outside a frame does not.
TEST(FrameErrors, OnlyDeviceAndFrameStateErrorsEndTheFrame) {
  using E = render::RenderError;
  EXPECT_TRUE(ends_frame(E{E::Device{"lost"}}));
  EXPECT_TRUE(ends_frame(E{E::NotInFrame{"draw"}}));
  EXPECT_FALSE(ends_frame(E{E::Texture{"bad mip"}}));
  EXPECT_FALSE(ends_frame(E{E::InitialDataSize{4, 2}}));
  EXPECT_FALSE(ends_frame(E{E::Unsupported{"format"}}));
}

TEST(TemplateRadius, BoxCentreAndHalfDiagonal) {
  EXPECT_FLOAT_EQ(template_radius({-1, -1, -1}, {1, 1, 1}), std::sqrt(3.0f));
  // The radius is measured from the prop's origin: the box centre is 3 away and the half diagonal
  // is 1, which makes 4. A flat box is fine.
  EXPECT_FLOAT_EQ(template_radius({2, 0, 0}, {4, 0, 0}), 4.0f);
}

}  // namespace
}  // namespace kq::alpha::props
