// What the world step hands on after the combat and people steps: the combat's cues become the
// tick's effect requests, her reactions and the people's script events go to bounded lists of
// the game, and the combat controls are neutral while the scripts have her weapons put away.
#include "kq-alpha/game/tick_lists.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/scene/streaming_update.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct CueCase {
  std::string name;
  combat::EffectCue cue;
  std::optional<EffectRequest> expected;
};

EffectRequest request(std::uint32_t flags, std::uint32_t owner, std::uint32_t kind,
                      std::variant<EffectByEntity, EffectByName, EffectByHash> effect,
                      std::array<float, 3> at) {
  EffectRequest r;
  r.flags = flags;
  r.owner = owner;
  r.kind = kind;
  r.effect = std::move(effect);
  r.position = at;
  return r;
}

bool same(const EffectRequest& a, const EffectRequest& b) {
  const auto effect_text = [](const EffectRequest& r) {
    if (const auto* e = std::get_if<EffectByEntity>(&r.effect))
      return "id " + std::to_string(e->id);
    if (const auto* n = std::get_if<EffectByName>(&r.effect)) return "name " + n->name;
    return "hash " + std::to_string(std::get<EffectByHash>(r.effect).hash);
  };
  return a.flags == b.flags && a.owner == b.owner && a.kind == b.kind && a.position == b.position &&
         effect_text(a) == effect_text(b);
}

TEST(CombatCues, EachBecomesTheRequestTheEffectsPhaseStarts) {
  const std::vector<CueCase> cases{
      {"named one-shot",
       {std::nullopt, std::string("Explosion (Grenade)"), {1, 2, 3}},
       request(0, 0, 0, EffectByName{"Explosion (Grenade)"}, {1, 2, 3})},
      {"by template id",
       {std::nullopt, combat::EffectId{0x4321}, {4, 5, 6}},
       request(0, 0, 0, EffectByEntity{0x4321}, {4, 5, 6})},
      // A keyed cue refreshes the emitter its two words name, tick after tick.
      {"keyed emitter",
       {combat::CueKey{7, 2}, std::string("RPG Rocket"), {0, 1, 0}},
       request(kKeepAlive, 7, 2, EffectByName{"RPG Rocket"}, {0, 1, 0})},
      {"built-in effect",
       {combat::CueKey{1, 5}, combat::BuiltinEffect{2, 9}, {0, 0, 0}},
       std::nullopt},
      {"NaN point", {std::nullopt, std::string("Explosion (Grenade)"), {kNaN, 0, 0}}, std::nullopt},
      {"infinite point", {std::nullopt, combat::EffectId{1}, {0, 0, -kInf}}, std::nullopt},
  };
  for (const CueCase& c : cases) {
    const auto got = effect_request_of(c.cue);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) EXPECT_TRUE(same(*got, *c.expected)) << c.name;
  }
}

TEST(CombatCues, TheStepTakesThemAllAndLogsEachKindOfDropOnce) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  kq::ScopedLogCapture log;
  auto& cues = game.scene.combat.cues;
  for (int i = 0; i < 2; ++i) {
    cues.push_back({std::nullopt, std::string("Explosion (Grenade)"), {1, 2, 3}});
    cues.push_back({combat::CueKey{1, 5}, combat::BuiltinEffect{2, 9}, {0, 0, 0}});
    cues.push_back({std::nullopt, combat::EffectId{3}, {kNaN, 0, 0}});
  }
  take_combat_cues(game);
  EXPECT_TRUE(cues.empty());
  ASSERT_EQ(game.effect_requests.size(), 2u);
  EXPECT_EQ(game.list_drops.builtin_cues, 2u);
  EXPECT_EQ(game.list_drops.non_finite_cues, 2u);
  EXPECT_EQ(log.lines().size(), 2u) << log.text();

  // Nobody takes them without a world: the effects phase drops the tick's requests, so the
  // list never grows from tick to tick.
  player::HeroControls controls;
  for (int tick = 0; tick < 3; ++tick) {
    cues.push_back({std::nullopt, std::string("Explosion (Grenade)"), {1, 2, 3}});
    step_world(game, controls, 1.0f / 60);
    EXPECT_TRUE(cues.empty());
    EXPECT_TRUE(game.effect_requests.empty());
  }
}

TEST(CombatCues, TheRequestsListIsBounded) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  kq::ScopedLogCapture log;
  game.scene.combat.cues.assign(kEffectRequestsCap + 3,
                                {std::nullopt, std::string("Explosion (Grenade)"), {1, 2, 3}});
  take_combat_cues(game);
  EXPECT_EQ(game.effect_requests.size(), kEffectRequestsCap);
  EXPECT_EQ(game.list_drops.effect_requests, 3u);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "game: the effect requests full at 1024; later ones are dropped and counted"});
}

TEST(StepEvents, HerReactionsAndThePeoplesEventsWaitBoundedForWhoeverTakesThem) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  kq::ScopedLogCapture log;
  player::HeroControls controls;
  game.scene.combat.game_events = {engine::VoiceReaction::Kill, engine::VoiceReaction::Hurt};
  const npc::PersonEvent hurt{0x3100, {}, "DamagePerson", {1, 2, 3}};
  game.scene.people.events = {hurt};
  step_world(game, controls, 1.0f / 60);
  EXPECT_TRUE(game.scene.combat.game_events.empty());
  EXPECT_TRUE(game.scene.people.events.empty());
  EXPECT_EQ(game.hero_reactions, (std::vector<std::uint8_t>{0, 2}));
  EXPECT_EQ(game.person_events, std::vector<npc::PersonEvent>{hurt});

  // Untaken, they stop at their caps; the drops are counted and logged once a list.
  for (int tick = 0; tick < 100; ++tick) {
    game.scene.combat.game_events.assign(3, engine::VoiceReaction::Wreck);
    game.scene.people.events.assign(3, hurt);
    step_world(game, controls, 1.0f / 60);
  }
  EXPECT_EQ(game.hero_reactions.size(), kHeroReactionsCap);
  EXPECT_EQ(game.person_events.size(), kPersonEventsCap);
  EXPECT_EQ(game.list_drops.hero_reactions, 2u + 300u - kHeroReactionsCap);
  EXPECT_EQ(game.list_drops.person_events, 1u + 300u - kPersonEventsCap);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "game: her reactions full at 64; later ones are dropped and counted",
                "game: the people's events full at 256; later ones are dropped and counted"}));
}

// She stands on the small island with her rifle and holds fire: with her weapons put away by
// the scripts no shot leaves, with them out the rifle fires.
TEST(StepWorld, WithHerWeaponsPutAwayTheCombatStepGetsNeutralControls) {
  for (const bool put_away : {true, false}) {
    testing::IslandGame island;
    Game& game = island.game;
    kq::ScopedLogCapture quiet;
    // The frame's streaming between the ticks brings the ground she lands on. Only ticks with
    // no load in flight count: how long the loader thread takes is the machine's (under qemu
    // beside a full test run 600 ticks passed before the ground came).
    for (int idle = 0, step = 0; idle < 600 && step < 1'000'000 && !(game.scene.hero && game.scene.hero->placed);
         ++step) {
      player::HeroControls controls;
      step_world(game, controls, 1.0f / 60);
      const engine::Vec3 focus = focus_point(game);
      ASSERT_TRUE(scene::update_streaming(game.scene, island.gpu, {focus.x, focus.y, focus.z}));
      if (game.scene.stream_world && game.scene.stream_world->stats.pending > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      else
        ++idle;
    }
    ASSERT_TRUE(game.scene.hero && game.scene.hero->placed);
    game.scene.hero->weapons_put_away = put_away;
    for (int tick = 0; tick < 30; ++tick) {
      player::HeroControls controls;
      controls.fire = true;
      step_world(game, controls, 1.0f / 60);
    }
    if (put_away)
      EXPECT_EQ(game.scene.combat.rifle_shots, 0u);
    else
      EXPECT_GT(game.scene.combat.rifle_shots, 0u);
  }
}

}  // namespace
}  // namespace kq::alpha::game
