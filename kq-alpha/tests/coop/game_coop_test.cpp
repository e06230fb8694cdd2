// The co-op step over the running game: her state as sent, the other hero loaded from the
// small island's archive, posed from its snapshots and dropped when it goes.
#include "kq-alpha/coop/game_coop.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/coop/coop_step.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;
namespace net = kq::net;

// A scene whose assets come from an archive on disk, which loading a partner's model needs. gpu is
// declared before game because the scene is built with it.
struct IslandGame {
  scene::testing::IslandInstall island;
  kq::render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(scene::testing::fresh_scene(gpu));
  IslandGame() {
    auto store = kq::engine::open_game_archive(island.install);
    EXPECT_TRUE(store);
    game.scene.asset_store = std::make_shared<kq::engine::AssetStore>(std::move(*store));
  }
};

// hero() gives nothing until the scene has a hero, and then reads her afresh at each call, so the
// second reading below sees the changes made after the first.
TEST(GameCoop, HerStateAsTheStepSendsIt) {
  kq::render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(scene::testing::fresh_scene(gpu));
  coop::GameCoop view(game, gpu);
  EXPECT_FALSE(view.hero());
  game.camera_follows_hero = true;
  player::HeroCharacter& h = game.scene.hero.emplace();
  h.body.position = {1, 2, 3};
  // The body keeps its vertical speed in a field apart from x and z; the view puts the three
  // together in x, y, z order.
  h.body.velocity_x = 4;
  h.body.vertical_velocity = 5;
  h.body.velocity_z = 6;
  h.body.grounded = true;
  h.facing = 0.5f;
  auto v = view.hero();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(v->velocity, (std::array<float, 3>{4, 5, 6}));
  EXPECT_EQ(v->facing, 0.5f);
  EXPECT_TRUE(v->grounded);
  EXPECT_FALSE(v->aiming || v->seated || v->swimming || v->free_camera);
  EXPECT_FALSE(v->gait);  // no figure, no animation state
  h.aiming = h.swimming = true;
  h.seat = player::SeatRef{0, 1};
  h.body.grounded = false;
  // free_camera is the opposite of this flag.
  game.camera_follows_hero = false;
  h.figure.emplace();
  // The gait is read from her figure's animation, so it has a value only once there is a figure.
  h.figure->gait = kq::engine::kGaitRun;
  v = view.hero();
  EXPECT_TRUE(v->aiming && v->seated && v->swimming && v->free_camera);
  EXPECT_FALSE(v->grounded);
  EXPECT_EQ(v->gait, net::Gait::Run);
}

// The clipboard is a callback handed in at construction. Without one the call returns false, and
// the text counts as not copied.
TEST(GameCoop, TheClipboardIsTheLaunchsOrNone) {
  kq::render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(scene::testing::fresh_scene(gpu));
  EXPECT_FALSE(coop::GameCoop(game, gpu).set_clipboard_text("x"));
  std::string put;
  coop::GameCoop with(game, gpu, [&](std::string_view t) {
    put = t;
    return true;
  });
  EXPECT_TRUE(with.set_clipboard_text("kqcoop:abc"));
  EXPECT_EQ(put, "kqcoop:abc");
}

// Takes the whole path, from an event in the channel through step_coop and GameCoop to the partner
// in the scene: arrival, walking, hiding and leaving.
TEST(GameCoop, TheOtherHeroJoinsWalksAndGoes) {
  IslandGame g;
  g.game.scene.hero.emplace().body.position = {0, 0, 0};
  auto [session, ends] = net::make_coop_channels();
  double clock = 0;
  coop::CoopState state = coop::make_coop_state(std::move(session), false, [&] { return clock; });
  kq::ScopedLogCapture log;
  const auto step = [&] {
    // The view is made anew for every step, so nothing may be kept in it between steps. The
    // partner lives in the scene, and the track in the CoopState.
    coop::GameCoop view(g.game, g.gpu);
    coop::step_coop(state, view, 1.0f / 60);
  };

  net::send_event(ends.sink, net::CoopEvent{net::CoopEvent::Joined{{1, 1, "Ana"}}});
  step();
  ASSERT_TRUE(g.game.scene.partner);
  ASSERT_TRUE(g.game.scene.partner->model);
  ASSERT_TRUE(g.game.scene.partner->figure);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "coop: Ana plays Rosalyn, model 15d89832"),
            lines.end());

  // Snapshots of her walking along +z at 1.4 m/s, 0.1 s behind.
  for (int k = 0; k < 30; ++k) {
    clock = k / 60.0;
    const float z = static_cast<float>(1.4 * clock);
    // Sequence numbers run from 1 and rise with each snapshot, and the send time equals the
    // arrival time, so the link adds no delay of its own.
    net::HeroState st{.seq = static_cast<uint32_t>(k + 1),
                      .time = clock,
                      .position = {0, 0, z},
                      .velocity = {0, 0, 1.4f},
                      .gait = net::Gait::Walk};
    net::send_event(ends.sink, net::CoopEvent{net::CoopEvent::Snapshot{clock, st}});
    step();
  }
  // A reference into the scene's optional partner. It is good until the partner is dropped at the
  // end, and must not be used after that.
  scene::PartnerHero& p = *g.game.scene.partner;
  EXPECT_EQ(p.figure->gait, kq::engine::kGaitWalk);
  EXPECT_FALSE(p.figure->aim);
  EXPECT_TRUE(p.shown);
  // The last clock is 29/60 s, about 0.483. Less the 0.1 s delay that leaves 0.383 s of walking at
  // 1.4 m/s, so about 0.54 m.
  EXPECT_NEAR(p.position.z, 1.4f * (29 / 60.0f - 0.1f), 0.05f);
  EXPECT_FALSE(state.speeds.empty());
  EXPECT_NEAR(state.speeds.back(), 1.4f, 0.05f);

  // A hidden pose keeps following; then the other player goes and the figure with them.
  net::send_event(ends.sink,
                  net::CoopEvent{net::CoopEvent::Snapshot{
                      0.6, net::HeroState{.seq = 40, .time = 0.6, .position = {0, 0, 2}, .flags = 0x08}}});
  // Far enough on that, even 0.1 s behind, the pose is past the snapshot of 0.6 s and its hidden
  // flag holds.
  clock = 0.8;
  step();
  EXPECT_FALSE(p.shown);
  net::send_event(ends.sink, net::CoopEvent{net::CoopEvent::Gone{"the other player left"}});
  step();
  // The figure goes in the same step that handles the leaving.
  EXPECT_FALSE(g.game.scene.partner);
}

// A partner that cannot be loaded leaves the scene without one instead of half made. partner()
// also asks for a model, so a caller never gets a figure with nothing to show.
TEST(GameCoop, WithoutTheArchiveThereIsNoFigure) {
  kq::render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(scene::testing::fresh_scene(gpu));
  coop::GameCoop view(game, gpu);
  view.load_partner_hero(Hero::Dario, "Bo");
  EXPECT_FALSE(game.scene.partner);
  EXPECT_EQ(view.partner(), nullptr);
  // A partner whose model never loaded is no figure either.
  game.scene.partner.emplace();
  EXPECT_EQ(view.partner(), nullptr);
}

}  // namespace
