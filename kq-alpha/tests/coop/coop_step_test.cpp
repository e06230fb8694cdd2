/*
 * Runs step_coop, start_coop and apply_remote_hero_pose against fakes for the game, the partner's
 * figure and its animation. The fixture holds the far ends of a channel pair: a test queues events
 * into the sink, step() lets step_coop act on them through FakeGame, and sent() drains the
 * commands that came out. Time is the fixture's own clock, read by the state through a lambda, so
 * a test sets it before it steps. Log lines are compared word for word, which makes their wording
 * part of what is held fixed here.
 */
#include "kq-alpha/coop/coop_step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "kq-core/log.hpp"

namespace {

using namespace kq::alpha;
using namespace kq::alpha::coop;
namespace net = kq::net;

// Records what the pose code asks of an animation. ground is the answer given for a clip's speed,
// with nullopt for a clip that has none, and advanced adds up over calls, so a test that reuses
// the object must zero it.
struct FakeAnim final : FigureAnim {
  net::Gait current = net::Gait::Idle;
  uint8_t stance = 0;
  std::optional<float> ground;
  float advanced = 0;
  bool aim_cleared = false;
  void set_gait(net::Gait g, uint8_t s) override {
    current = g;
    stance = s;
  }
  void clear_aim_target() override { aim_cleared = true; }
  std::optional<float> clip_ground_speed(net::Gait) override { return ground; }
  void advance(float d) override { advanced += d; }
  net::Gait gait() const override { return current; }
};

struct FakeFigure final : PartnerFigure {
  std::array<float, 3> at{};
  float facing = 0;
  // Starts out true, so a hidden pose shows up as a change.
  bool shown = true;
  std::unique_ptr<FakeAnim> animation;
  std::array<float, 3> position() const override { return at; }
  void place(const std::array<float, 3>& p, float f, bool s) override {
    at = p;
    facing = f;
    shown = s;
  }
  // Null until an animation is made, which is how a figure without animation state is played.
  FigureAnim* anim() override { return animation.get(); }
};

// A game with a hero and no partner at the start. partner() points into the optional below, so the
// pointer is good until the next load or drop.
struct FakeGame final : CoopGame {
  std::optional<HeroView> her = HeroView{};
  std::optional<FakeFigure> figure;
  std::vector<std::pair<Hero, std::string>> loads;
  bool clipboard_works = true;
  std::vector<std::string> clipboard;
  std::optional<HeroView> hero() override { return her; }
  PartnerFigure* partner() override { return figure ? &*figure : nullptr; }
  // Replaces any earlier figure with a fresh one at once, and keeps every request in loads so that
  // tests can count them.
  void load_partner_hero(Hero h, const std::string& name) override {
    loads.emplace_back(h, name);
    figure.emplace();
    figure->animation = std::make_unique<FakeAnim>();
  }
  void drop_partner() override { figure.reset(); }
  // A refusal leaves the list as it was, so its size counts the texts that were taken.
  bool set_clipboard_text(std::string_view t) override {
    if (!clipboard_works) return false;
    clipboard.emplace_back(t);
    return true;
  }
};

class CoopStep : public ::testing::Test {
 protected:
  // The state's clock lambda reads this fixture's member, so the state must not outlive it. Being
  // declared last, state_ is destroyed first.
  CoopStep() {
    auto [session, ends] = net::make_coop_channels();
    ends_.emplace(std::move(ends));
    state_.emplace(make_coop_state(std::move(session), true, [this] { return clock; }));
  }
  void event(net::CoopEvent e) { net::send_event(ends_->sink, std::move(e)); }
  void join(uint8_t hero = 1, std::string name = "Ana") {
    event(net::CoopEvent{net::CoopEvent::Joined{{1, hero, std::move(name)}}});
  }
  void step() { step_coop(*state_, game, 1.0f / 60); }
  // Empties the command queue: a call counts the snapshots since the call before it, and commands
  // of other kinds are dropped uncounted.
  size_t sent() {
    size_t n = 0;
    while (auto c = ends_->commands.try_recv())
      n += std::holds_alternative<net::CoopCommand::Snapshot>(c->v);
    return n;
  }

  double clock = 0;
  FakeGame game;
  kq::ScopedLogCapture log;
  std::optional<net::SessionEnds> ends_;
  std::optional<CoopState> state_;
};

// Round 0 copies the link, round 1 has copying switched off, and in round 2 the clipboard refuses.
// The link and the code are logged in all three, so the invite can still be passed on by hand.
TEST_F(CoopStep, InviteIsLoggedAndPutOnTheClipboard) {
  net::Invite inv;
  inv.id[0] = 0xab;
  inv.addrs = {*net::parse_socket_addr("127.0.0.1:9")};
  // The id is written as 64 hex digits, ab and then 62 zeros, followed by a plus sign and the
  // address.
  const std::string code = "ab" + std::string(62, '0') + "+127.0.0.1:9";
  for (int c = 0; c < 3; ++c) {
    // A capture for this round alone, so that the lines compared below hold nothing from earlier
    // rounds.
    kq::ScopedLogCapture here;
    state_->copy_link = c != 1;
    game.clipboard_works = c != 2;
    event(net::CoopEvent{net::CoopEvent::Invite{inv}});
    step();
    std::vector<std::string> want{"coop: invite link " + std::string(net::invite_page) + "#" + code,
                                  "coop: invite code " + code};
    if (c == 0) want.push_back("coop: the invite link is on the clipboard");
    EXPECT_EQ(here.lines(), want) << c;
  }
  // One entry after three rounds: rounds 1 and 2 put nothing there.
  EXPECT_EQ(game.clipboard.size(), 1u);
  EXPECT_EQ(sent(), 0u);  // nothing is sent before anyone joined
}

TEST_F(CoopStep, JoinedLoadsTheHeroAndAnUnknownByteIsRosalyn) {
  clock = 0.5;
  join(7);
  step();
  EXPECT_EQ(log.lines().at(0), "coop: Ana joined as Rosalyn after 0.50 s");
  ASSERT_EQ(game.loads.size(), 1u);
  EXPECT_EQ(game.loads[0].first, Hero::Rosalyn);
  // The snapshot is queued ahead of the leaving and both are handled in the same step, so it still
  // counts as received although the figure is gone when the step ends.
  event(net::CoopEvent{net::CoopEvent::Snapshot{0.6, net::HeroState{.seq = 4, .time = 0.2}}});
  event(net::CoopEvent{net::CoopEvent::Gone{"the other player left"}});
  clock = 2.0;
  step();
  EXPECT_FALSE(game.figure);
  EXPECT_FALSE(state_->peer);
  // A second friend: the first join time stays, the track starts empty.
  join(0, "Bo");
  clock = 3.25;
  step();
  // The log gives Bo's own 3.25 s, but the state keeps the 0.5 s of the first join. The received
  // count also runs on across partners, while the track does not.
  EXPECT_EQ(state_->joined_after, 0.5);
  EXPECT_TRUE(state_->track.ring.empty());
  EXPECT_EQ(state_->received, 1u);
  EXPECT_EQ(game.loads.back().first, Hero::Torben);
  auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "coop: the other player is gone: the other player left"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "coop: Bo joined as Torben after 3.25 s"),
            lines.end());
}

// Ticks come at 60 a second and slots at 30, so a steady run sends on every other tick. A late
// sender may make up one slot, never a whole backlog.
TEST_F(CoopStep, SendingIsPacedAtThirtyASecondWithOneCatchUp) {
  join();
  std::vector<int> sends;
  for (int k = 0; k < 120; ++k) {
    clock = k / 60.0;
    step();
    sends.push_back(static_cast<int>(sent()));
  }
  // The first slot and its catch-up; the slot after lies 1/30 s after the catch-up's, then every
  // other tick.
  EXPECT_EQ(sends[0], 1);
  EXPECT_EQ(sends[1], 1);
  EXPECT_EQ(sends[2], 1);
  // Starts at 1 for tick 2. Ticks 0 and 1 are added as the 2u in the sum at the end.
  int total = 1;
  for (int k = 3; k < 120; ++k) {
    // For k = 3 this also takes in tick 2, which sent, so tick 3 has to be silent.
    EXPECT_LE(sends[k] + sends[k - 1], 1) << k;
    total += sends[k];
  }
  // Every other tick from 2 to 118 makes 59 sends; 58 leaves room for one slot lost to rounding.
  EXPECT_GE(total, 58);

  // After a stall of 2 s: one now, one catch-up on the next tick, then paced again.
  clock += 2.0;
  step();
  EXPECT_EQ(sent(), 1u);
  clock += 1.0 / 60;
  step();
  EXPECT_EQ(sent(), 1u);
  for (int k = 0; k < 6; ++k) {
    clock += 1.0 / 60;
    step();
    // Even k sends and odd k rests, three sends in six ticks.
    EXPECT_EQ(sent(), k % 2 == 0 ? 1u : 0u) << k;
  }
  // The last 5 are one after the stall, one catch-up and the three paced ones. The state's own
  // count must agree with what came out of the channel.
  EXPECT_EQ(state_->sent, 2u + static_cast<uint32_t>(total) + 5u);
}

TEST_F(CoopStep, SentStateCarriesHerFlags) {
  game.her->grounded = false;
  game.her->aiming = true;
  game.her->seated = true;
  game.her->swimming = true;
  game.her->gait = net::Gait::Sprint;
  game.her->position = {1, 2, 3};
  join();
  clock = 1;
  step();
  auto c = ends_->commands.try_recv();
  ASSERT_TRUE(c);
  const auto& st = std::get<net::CoopCommand::Snapshot>(c->v).state;
  // An exact comparison, so a bit set by mistake fails as much as a missing one: 0x02 has to stay
  // clear here. 0x08 is the bit that hides the figure on the receiving side.
  EXPECT_EQ(st.flags, 0x01 | 0x04 | 0x08 | 0x10);
  EXPECT_EQ(st.gait, net::Gait::Sprint);
  EXPECT_EQ(st.time, 1.0);
  // Numbering starts at 0 with the first state sent.
  EXPECT_EQ(st.seq, 0u);
  // Without her, slots pass and nothing goes out.
  game.her.reset();
  clock = 2;
  step();
  EXPECT_EQ(sent(), 0u);
}

// The step at 0.5 s sends a snapshot but writes no status, so at 1 s there are two lines, the join
// and the first status, and two snapshots sent. Until a link report and a snapshot arrive, the
// line has a dash, an unknown path and a figure standing idle at the origin.
TEST_F(CoopStep, StatusLineOncePerSecondWhileConnected) {
  join();
  clock = 0.5;
  step();
  clock = 1.0;
  step();
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "coop: t 1 s, sent 2, received 0 (0 stale), rtt -, path unknown; other hero at "
            "0.0,0.0,0.0 (Idle), 0.0 m from her");
  // 1,260,000 ns are 1.26 ms: the log rounds that to 1.3, while rtts_ms keeps the full value.
  event(net::CoopEvent{net::CoopEvent::Link{std::chrono::nanoseconds(1'260'000), false}});
  event(net::CoopEvent{net::CoopEvent::Snapshot{
      1.5, net::HeroState{.seq = 1, .time = 1.0, .position = {3, 0, 4}, .gait = net::Gait::Walk}}});
  // From the origin to (3, 0, 4) is the 5.0 m in the line.
  game.her->position = {0, 0, 0};
  clock = 2.5;
  step();
  EXPECT_EQ(log.lines().back(),
            "coop: t 2.5 s, sent 3, received 1 (0 stale), rtt 1.3 ms, direct; other hero at "
            "3.0,0.0,4.0 (Walk), 5.0 m from her");
  EXPECT_EQ(state_->rtts_ms, std::vector<double>{1.26});
}

TEST_F(CoopStep, FailedIsLoggedAndEndsThePartnership) {
  join();
  step();
  event(net::CoopEvent{net::CoopEvent::Failed{"network runtime: no poller"}});
  clock = 5;
  step();
  EXPECT_EQ(log.lines().back(), "coop: network runtime: no poller");
  // A failure drops the figure just as a leaving does, and snapshots stop with it.
  EXPECT_FALSE(game.figure);
  EXPECT_EQ(sent(), 1u);  // only the one from before
}

TEST(StartCoop, LogsTheWayAndReportsARuntimeFailure) {
  // Stands in for the network start and always fails, so no socket is needed and the second log
  // line is known beforehand.
  auto no_runtime = [](std::shared_ptr<net::Waker>) {
    return std::expected<std::unique_ptr<net::NetRuntime>, std::string>(
        std::unexpected(std::string("no poller")));
  };
  net::Invite inv;
  // The log shows the first five bytes of the id as ten hex digits, 58666601ff.
  inv.id = {0x58, 0x66, 0x66, 0x01, 0xff};
  const struct {
    CoopOptions options;
    const char* line;
  } cases[] = {
      {CoopOptions{"Ana", CoopOptions::Host{}, true, true}, "coop: hosting (over the internet)"},
      {CoopOptions{"Ana", CoopOptions::Host{}, false, true}, "coop: hosting (this network only)"},
      {CoopOptions{"Ana", CoopOptions::Join{inv}, true, false},
       "coop: joining 58666601ff (over the internet)"},
  };
  for (const auto& c : cases) {
    // Taken before start_coop, so that the first line cannot slip past it.
    kq::ScopedLogCapture log;
    CoopState s = start_coop(c.options, Hero::Dario, no_runtime);
    // Copying the link follows the windowed option and not the internet one: the second case is
    // local and still copies.
    EXPECT_EQ(s.copy_link, c.options.windowed);
    FakeGame game;
    // The thread reports its failure soon; bounded so a fault cannot hang the run.
    for (int i = 0; i < 20000 && log.lines().size() < 2; ++i) {
      // The failure comes from another thread and reaches the log through a step, so the loop
      // steps until both lines are there, for at most 20000 rounds of 1 ms or a little more.
      step_coop(s, game, 1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line, "coop: network runtime: no poller"}));
  }
}

TEST(ApplyRemoteHeroPose, PosesTheFigure) {
  FakeFigure fig;
  fig.animation = std::make_unique<FakeAnim>();
  FakeAnim& a = *fig.animation;
  // The rate is the speed over the ground divided by the clip's own, held between 0.6 and 1.4: 2.4
  // / 2.0 gives 1.2, while 3.0 / 2.0 would be 1.5 and stops at 1.4. Without a usable clip speed,
  // or when idle, it is 1.
  const struct {
    net::Gait gait;
    float speed;
    std::optional<float> ground;
    float rate;
  } cases[] = {
      {net::Gait::Walk, 1.0f, 2.0f, 0.6f},  // 0.5 clamps up
      {net::Gait::Run, 3.0f, 2.0f, 1.4f},   // 1.5 clamps down
      {net::Gait::Run, 2.4f, 2.0f, 1.2f},
      {net::Gait::Walk, 1.0f, 0.05f, 1.0f},  // a clip that barely moves keeps the rate
      {net::Gait::Walk, 1.0f, std::nullopt, 1.0f},
      {net::Gait::Idle, 1.0f, 2.0f, 1.0f},
  };
  for (const auto& c : cases) {
    a.ground = c.ground;
    a.advanced = 0;
    // 0.6 and 0.8 of the speed along x and z make a horizontal length of exactly the speed. The 9
    // upwards would spoil the rate if height were counted. Bit 0x08 hides the figure.
    net::RemotePose pose{{1, 2, 3}, {c.speed * 0.6f, 9, c.speed * 0.8f}, 0.5f, 0x08 | 0x04, c.gait};
    apply_remote_hero_pose(fig, pose, 0.5f);
    EXPECT_NEAR(a.advanced, 0.5f * c.rate, 1e-5) << int(c.gait) << " " << c.speed;
    EXPECT_FALSE(fig.shown);
    EXPECT_EQ(fig.at, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(a.stance, 2);
    EXPECT_TRUE(a.aim_cleared);
  }

  // Without an animation state only the place, facing and shown flag change.
  FakeFigure bare;
  // anim() is null here, so the pose code has to place the figure without touching an animation.
  apply_remote_hero_pose(bare, net::RemotePose{{4, 5, 6}, {}, 1.0f, 0, net::Gait::Run}, 0.5f);
  EXPECT_TRUE(bare.shown);
  EXPECT_EQ(bare.facing, 1.0f);
}

}  // namespace
