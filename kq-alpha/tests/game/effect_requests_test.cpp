/*
 * Checks how queued effect requests become running emitters. A request names its effect by entity,
 * name or hash; the world tables turn that into a list of components, and those found in the
 * effects library are started at the request's position. The cache carries each answer, including
 * a failed search, from one call to the next, so the fixture shares a single cache, particle
 * system and log within a test. Handling the requests empties the queue, so it is filled again
 * before each further call.
 */
#include "kq-alpha/game/effect_requests.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kDust = 0xD0, kSpark = 0xD1;

struct Requests : ::testing::Test {
  engine::WorldTables tables;
  engine::Effects effects;
  engine::ParticleSystem particles;
  EffectCache cache;
  kq::ScopedLogCapture log;
  void SetUp() override {
    tables.name_by_id[0x20] = "fx_dust";
    tables.name_by_id[0x21] = "fx_dust";  // a later id with the same name
    tables.name_by_id[0x22] = "fx_sparks";
    tables.red_effect_components[0x20] = {kDust, 0x999};  // the second is not in the library
    // The two ids called fx_dust lead to different effects, so the effect that starts tells which
    // id was chosen.
    tables.red_effect_components[0x21] = {kSpark};
    tables.red_effect_components[0x22] = {kSpark, kDust};
    engine::EmitterDef plain, textured, glowing;
    textured.frames = {{0, 0, 1, 1}};
    // It differs from the plain emitter by its colour key alone, and that is enough to be counted
    // as glowing in the log.
    glowing.colour_keys = {{0, 0, 0, 0, -1.0f}};
    effects[kDust] = {plain, textured};
    effects[kSpark] = {glowing};
  }
  // Owner and kind are the same in every request, so a kept-alive one can find the emitter started
  // by the one before it.
  EffectRequest at(decltype(EffectRequest::effect) effect, std::uint32_t flags = 0) {
    EffectRequest r;
    r.flags = flags;
    r.owner = 5;
    r.kind = 2;
    r.effect = std::move(effect);
    r.position = {1, 2, 3};
    return r;
  }
};

TEST_F(Requests, ResolvedByEntityNameOrHashAndLoggedOnce) {
  std::vector<EffectRequest> queue = {at(EffectByName{"fx_dust"}), at(EffectByName{"fx_dust"}),
                                      at(EffectByHash{assets::hash_name("fx_sparks")}),
                                      at(EffectByEntity{0x21})};
  spawn_effect_requests(cache, queue, tables, particles, effects);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "particles: fx_dust -> 1 effects, 2 emitters, 1 textured, 0 glowing",
                             kq::format("particles: #{:08x} -> 2 effects, 3 emitters, 1 textured, 1 glowing",
                                        assets::hash_name("fx_sparks")),
                             "particles: 00000021 -> 1 effects, 1 emitters, 0 textured, 1 glowing"}));
  // One entry is made for each effect and not for each emitter definition: 1 + 1 for the two dust
  // requests, 2 for the sparks and 1 for the entity. The repeated dust starts again but is not
  // logged again.
  ASSERT_EQ(particles.emitters.size(), 5u);
  EXPECT_EQ(particles.emitters[0].effect, kDust);  // the lowest id of the name
  EXPECT_EQ(particles.emitters[0].position, (std::array<float, 3>{1, 2, 3}));
}

TEST_F(Requests, UnknownNamesAreCachedAndSilent) {
  std::vector<EffectRequest> queue = {at(EffectByName{"fx_none"})};
  spawn_effect_requests(cache, queue, tables, particles, effects);
  tables.name_by_id[0x30] = "fx_none";  // a search now would find it
  tables.red_effect_components[0x30] = {kDust};
  // The name would now be found, but the failed search is remembered and nothing starts.
  queue = {at(EffectByName{"fx_none"}), at(EffectByHash{0x1234})};
  spawn_effect_requests(cache, queue, tables, particles, effects);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(particles.emitters.empty());
}

TEST_F(Requests, KeepAliveRefreshesTheOwnersEmitter) {
  std::vector<EffectRequest> queue = {at(EffectByEntity{0x21}, kKeepAlive)};
  spawn_effect_requests(cache, queue, tables, particles, effects);
  ASSERT_EQ(particles.emitters.size(), 1u);
  queue = {at(EffectByEntity{0x21}, kKeepAlive)};
  queue[0].position = {7, 7, 7};
  spawn_effect_requests(cache, queue, tables, particles, effects);
  // The second request moves the running emitter. Without the flag it would have added another, as
  // the repeated dust does above.
  ASSERT_EQ(particles.emitters.size(), 1u);
  EXPECT_EQ(particles.emitters[0].position, (std::array<float, 3>{7, 7, 7}));
}

}  // namespace
}  // namespace kq::alpha::game
