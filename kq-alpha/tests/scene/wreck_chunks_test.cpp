/*
 * Checks the debris thrown by a wreck, from creation through movement to the loading of its
 * models. throw_wreck_chunks is compared with a second copy of its random generator, so the number
 * and order of draws are part of what is tested. step_chunks is driven with a counting ground
 * probe, and request_chunk_models with a scene that first lacks a loader context and then has one.
 */
#include "kq-alpha/scene/wreck_chunks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

// Speeds run from 2 to 6 and lifetimes from 3 to 5 in each row, the ranges the expected values
// below are scaled by.
engine::ChunkTemplate row(std::uint32_t lo, std::uint32_t hi,
                          std::optional<std::uint32_t> model = 0x77) {
  engine::ChunkTemplate r;
  r.physics_model = model;
  r.min_chunks = lo;
  r.max_chunks = hi;
  r.min_chunk_vel = 2;
  r.max_chunk_vel = 6;
  r.min_chunk_time = 3;
  r.max_chunk_time = 5;
  return r;
}

// The generator written out by hand: shifts 13 left, 17 right, 5 left; a draw is the top 24 bits.
struct Reference {
  std::uint32_t x;
  // Dividing 24 bits by 2^24 gives a value from 0 up to but not including 1, and a float holds
  // each such value exactly.
  float draw() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) / 16777216.0f;
  }
};

TEST(WreckChunks, DrawsFollowTheSeededGeneratorInOrder) {
  const std::uint32_t index = 2, class_key = 0xC0FFEE;
  // The 3 is the index 2 plus one. Multiplication binds tighter than the or, so the last step sets
  // the lowest bit and the state cannot be zero, a value this generator would never leave.
  Reference r{((3u * 0x9E3779B9u) ^ class_key ^ 0x2545F491u) * 0x9E3779B9u | 1u};
  // The first four draws are thrown away before any value is used.
  for (int i = 0; i < 4; ++i) r.draw();
  const std::vector<engine::ChunkTemplate> rows{row(1, 1, std::nullopt), row(2, 2)};
  const auto chunks = throw_wreck_chunks(index, class_key, rows, {1, 2, 3});
  ASSERT_EQ(chunks.size(), 2u);  // a row whose thrown object has no model throws nothing
  r.draw();                      // the count of the second row
  // Each draw advances the state, so these lines must keep their order: direction, elevation from
  // 0.5 to 1.1 radians, two for the spin axis, speed, then lifetime.
  const float a = r.draw() * 6.2831855f, e = 0.5f + 0.6f * r.draw();
  const float p = r.draw(), q = r.draw(), s = r.draw(), t = r.draw();
  const WreckChunk& c = chunks[0];
  EXPECT_EQ(c.model, 0x77u);
  EXPECT_EQ(c.position, (std::array<float, 3>{1, 2, 3}));
  const float speed = 2 + s * 4;
  EXPECT_FLOAT_EQ(c.velocity[0], speed * (std::cos(a) * std::cos(e)));
  EXPECT_FLOAT_EQ(c.velocity[1], speed * std::sin(e));
  EXPECT_FLOAT_EQ(c.velocity[2], speed * (std::sin(a) * std::cos(e)));
  // The axis has a fixed y of 0.5 before scaling, so its length is at least 0.5 and the division
  // is never by zero.
  const float l = std::sqrt((p - 0.5f) * (p - 0.5f) + 0.25f + (q - 0.5f) * (q - 0.5f));
  EXPECT_FLOAT_EQ(c.spin_axis[1], 0.5f / l);
  EXPECT_FLOAT_EQ(c.lifetime, 3 + t * 2);
  EXPECT_EQ(c.spin_rate, 5.0f);
  EXPECT_EQ(c.age, 0.0f);
}

// A row may ask for up to 0xFFFFFFFF chunks, but at most 64 are thrown; the size of that range, hi
// - lo + 1, would wrap to 0 in 32 bits. When the minimum is above the maximum, as in 5 and 1, the
// maximum still holds.
TEST(WreckChunks, CountsStayWithinTheRowAndTheCap) {
  struct Case {
    std::uint32_t lo, hi;
    std::size_t at_least, at_most;
  };
  for (const Case c :
       {Case{3, 3, 3, 3}, Case{0, 2, 0, 2}, Case{0, 0xFFFFFFFFu, 0, 64}, Case{5, 1, 0, 1}}) {
    const std::vector<engine::ChunkTemplate> rows{row(c.lo, c.hi)};
    const auto n = throw_wreck_chunks(0, 0, rows, {0, 0, 0}).size();
    EXPECT_GE(n, c.at_least) << c.lo << ".." << c.hi;
    EXPECT_LE(n, c.at_most) << c.lo << ".." << c.hi;
  }
}

TEST(WreckChunks, StepLandsFallingChunksAndKeepsTheLast64) {
  int probes = 0;
  const GroundProbe ground = [&](const std::array<float, 3>& from,
                                 float reach) -> std::optional<float> {
    ++probes;
    EXPECT_GT(reach, 0.05f);
    return from[1] <= 1.0f ? std::optional<float>(0.5f) : std::nullopt;
  };
  WreckChunk resting{.model = 1, .position = {0, 0.5f, 0}, .lifetime = 10};
  WreckChunk rising{.model = 1, .position = {0, 5, 0}, .velocity = {0, 20, 0}, .lifetime = 10};
  WreckChunk falling{.model = 1, .position = {0, 1, 0}, .velocity = {1, 0, 0}, .lifetime = 10};
  // A lifetime of 0.01 is shorter than the step of 1/60, about 0.0167, so this chunk is gone after
  // one step.
  WreckChunk expiring{.model = 1, .position = {0, 9, 0}, .lifetime = 0.01f};
  std::vector<WreckChunk> chunks{resting, rising, falling, expiring};
  step_chunks(chunks, 1.0f / 60.0f, ground, {});
  EXPECT_EQ(probes, 1);  // only the falling one: never a resting or a rising one
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].position, resting.position);
  EXPECT_FLOAT_EQ(chunks[0].age, 1.0f / 60.0f);
  EXPECT_GT(chunks[1].spin_angle, 0.0f);
  EXPECT_FLOAT_EQ(chunks[2].position[1], 0.5f);  // landed: dropped by the hit distance
  EXPECT_FLOAT_EQ(chunks[2].position[0], 1.0f / 60.0f);
  // A landed chunk has no velocity left, like the resting one, which is not probed.
  EXPECT_EQ(chunks[2].velocity, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(chunks[2].spin_angle, 0.0f);

  std::vector<WreckChunk> many(66, resting);
  // The models number the chunks by age, so the first one left shows how many were dropped.
  for (std::size_t i = 0; i < many.size(); ++i) many[i].model = static_cast<std::uint32_t>(i);
  std::vector<WreckChunk> thrown(4, resting);
  step_chunks(many, 0.1f, ground, thrown);
  ASSERT_EQ(many.size(), 64u);
  EXPECT_EQ(many.front().model, 6u);  // 70 after appending: the first 6 go
}

TEST(WreckChunks, MissingModelsAreMarkedAndLoadedOnce) {
  render::RecordingGpu gpu;
  auto scene = new_scene_state(gpu);
  ASSERT_TRUE(scene);
  scene->chunks = {WreckChunk{.model = si::kRockModel}, WreckChunk{.model = si::kRockModel}};
  request_chunk_models(*scene);  // no loader context: marked, nothing started
  EXPECT_TRUE(scene->chunk_models.contains(si::kRockModel));
  EXPECT_FALSE(scene->scene_rx.try_recv());
  testing::IslandInstall island;
  // The mark alone counts as a request already made, so it has to be cleared before the model can
  // be loaded with a context.
  scene->chunk_models.clear();
  scene->loader_context = island.install;
  request_chunk_models(*scene);
  request_chunk_models(*scene);
  auto got = scene->scene_rx.recv_timeout(std::chrono::seconds(60));
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<ChunkModelLoaded>(*got));
  EXPECT_EQ(std::get<ChunkModelLoaded>(*got).key, si::kRockModel);
  // Two chunks share the model and the request was made twice, yet no second message may follow
  // within 200 ms.
  EXPECT_FALSE(scene->scene_rx.recv_timeout(std::chrono::milliseconds(200)));  // one thread only
}

}  // namespace
}  // namespace kq::alpha::scene
