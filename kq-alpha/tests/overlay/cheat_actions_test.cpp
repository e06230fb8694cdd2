/*
 * Applies overlay cheats through apply_overlay_action to a fake game and fake mission scripts, and
 * checks the message and flag that come back. The fakes answer by fixed names and record what they
 * were asked to do, so each test compares the outcome first and the record after it. The fixture
 * is new for each test, but within a test the fakes keep their state from one action to the next.
 */
#include "kq-alpha/overlay/cheat_actions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kq::alpha {
namespace {

// Success depends on the name alone: "pistol" can be given and "jeep" has a model, while other
// names take the failure path.
class FakeGame final : public CheatGame {
 public:
  bool give_hero_weapon(std::string_view name) override { return name == "pistol"; }
  std::vector<std::uint32_t> delivery_models(std::string_view name) override {
    return name == "jeep" ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{};
  }
  void start_delivery(std::string_view name) override { deliveries.emplace_back(name); }
  void heal_hero() override { healed = true; }
  std::optional<HeroPlace> hero() override { return place; }
  bool hero_on_foot() override { return on_foot; }
  void raise_arrival_hold() override { held = true; }
  void put_hero_at(const std::array<float, 3>& p) override { moved_to = p; }

  // Position, then heading in radians. An empty place stands for a hero who isn't there.
  std::optional<HeroPlace> place = HeroPlace{{10, 2, 20}, 0};
  bool on_foot = true;
  bool held = false, healed = false;
  std::optional<std::array<float, 3>> moved_to;
  std::vector<std::string> deliveries;
};

class FakeScripts final : public CheatScripts {
 public:
  bool host_running() override { return running; }
  // Records the call before judging it, so a refused request still shows up in calls.
  bool stock_or_call_in_support(std::string_view key, bool call_in) override {
    calls.push_back({std::string(key), call_in});
    return running && key != "refused";
  }
  void give_resources(double cash, double fuel, std::string_view source) override {
    given.push_back({cash, fuel, std::string(source)});
  }
  std::vector<std::array<float, 3>> objective_markers() override { return markers; }

  bool running = true;
  std::vector<std::pair<std::string, bool>> calls;
  struct Given {
    double cash, fuel;
    std::string source;
  };
  std::vector<Given> given;
  std::vector<std::array<float, 3>> markers;
};

struct Actions : ::testing::Test {
  // Without scripts the action gets a null pointer, which is a different case from scripts that
  // exist but have running set to false.
  ActionOutcome apply(const CheatAction& a, bool with_scripts = true) {
    return apply_overlay_action(game, with_scripts ? &scripts : nullptr, switches, a);
  }
  FakeGame game;
  FakeScripts scripts;
  CheatSwitches switches;
};

TEST_F(Actions, MessagesOfEachKind) {
  using namespace cheat;
  // A row that leaves out the outcome's second field expects its default. Here the accepted
  // call-in is the one row that sets it.
  const struct {
    CheatAction action;
    bool scripts;
    ActionOutcome outcome;
  } cases[] = {
      {GiveWeapon{"pistol"}, true, {"Given: pistol."}},
      {GiveWeapon{"rifle"}, true, {"Could not give rifle."}},
      {SpawnVehicle{"tank"}, true, {"No model for tank."}},
      {SpawnVehicle{"jeep"}, true, {"jeep, is on its way: it parks by her once loaded."}},
      {StockSupport{"mortar"}, true, {"Stocked: mortar. Call it in from the support menu."}},
      {StockSupport{"mortar"},
       false,
       {"Could not stock mortar: the mission scripts aren't running."}},
      {CallInSupport{"mortar"}, true, {"mortar called in.", true}},
      {CallInSupport{"refused"},
       true,
       {"refused was not called in (the scripts take calls on foot, on land)."}},
      {CallInSupport{"mortar"},
       false,
       {"mortar was not called in (the scripts take calls on foot, on land)."}},
      {SetInvincible{true}, true, {"God mode on."}},
      {SetEndlessAmmo{false}, true, {"Infinite ammo off."}},
      {GiveMoney{}, false, {"No money until the mission scripts run."}},
      {GiveMoney{}, true, {"Money and fuel given."}},
      {Heal{}, true, {"Healed."}},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.action, c.scripts), c.outcome) << c.outcome.message;
  // "tank" has no models, so its row must stop before start_delivery and leave "jeep" as the
  // single entry.
  EXPECT_EQ(game.deliveries, std::vector<std::string>{"jeep"});
  EXPECT_TRUE(switches.invincible);
  EXPECT_FALSE(switches.endless_ammo);
  // Two rows ask for money, but the one with null scripts must give nothing, so one grant remains.
  // The assertion guards the indexing below.
  ASSERT_EQ(scripts.given.size(), 1u);
  EXPECT_EQ(scripts.given[0].cash, 1'000'000.0);
  EXPECT_EQ(scripts.given[0].fuel, 1000.0);
  EXPECT_EQ(scripts.given[0].source, "[Generic.Pickups]");
  EXPECT_TRUE(game.healed);
}

// give_resources returns nothing, so a grant can't report failure. The action has to learn from
// host_running that the scripts are idle.
TEST_F(Actions, MoneyWithScriptsThatDidNotStart) {
  scripts.running = false;
  EXPECT_EQ(apply(cheat::GiveMoney{}).message, "No money until the mission scripts run.");
  EXPECT_TRUE(scripts.given.empty());
}

TEST_F(Actions, TeleportAheadAndUp) {
  // The jump is 100 ahead and 50 up: from x 10 to 110 and from y 2 to 52, with z unchanged.
  game.place = HeroPlace{{10, 2, 20}, std::numbers::pi_v<float> / 2};  // facing +x
  const ActionOutcome out = apply(cheat::TeleportAhead{});
  EXPECT_EQ(out,
            (ActionOutcome{"Teleported from [10.0, 2.0, 20.0] to [110.0, 52.0, 20.0].", true}));
  EXPECT_FALSE(game.held);  // 111.8 m
  ASSERT_TRUE(game.moved_to);
  EXPECT_NEAR((*game.moved_to)[0], 110, 1e-4);
  // The cosine of a float pi/2 is not exactly zero, so z may be off by a few millionths and is
  // compared with a tolerance.
  EXPECT_NEAR((*game.moved_to)[2], 20, 1e-4);
}

// Each step removes one obstacle and meets the next. Being off foot is reported even when a marker
// exists, and null scripts count as having no marker.
TEST_F(Actions, TeleportRefusals) {
  game.on_foot = false;
  EXPECT_EQ(apply(cheat::TeleportAhead{}), (ActionOutcome{"Teleports work on foot only."}));
  scripts.markers = {{0, 0, 0}};
  EXPECT_EQ(apply(cheat::TeleportToObjective{}), (ActionOutcome{"Teleports work on foot only."}));
  game.on_foot = true;
  scripts.markers.clear();
  EXPECT_EQ(apply(cheat::TeleportToObjective{}), (ActionOutcome{"No objective marker to go to."}));
  scripts.markers = {{0, 0, 0}};
  EXPECT_EQ(apply(cheat::TeleportToObjective{}, false),
            (ActionOutcome{"No objective marker to go to."}));
  // On foot and with a marker set, the missing hero is the only reason left to refuse.
  game.place.reset();
  EXPECT_EQ(apply(cheat::TeleportAhead{}), (ActionOutcome{"No one to move."}));
  EXPECT_EQ(apply(cheat::TeleportToObjective{}), (ActionOutcome{"No one to move."}));
  EXPECT_FALSE(game.moved_to);
}

TEST_F(Actions, TeleportToTheNearestMarkerOnTheGround) {
  // The marker at {50, 900, 0} is 50 away on the ground but about 901 in a straight line.
  // Measuring in three dimensions would pick one at 400 instead.
  game.place = HeroPlace{{0, 0, 0}, 0};
  // Ground distance only: the high marker is nearest; the two at 400 m tie and the first wins.
  scripts.markers = {{400, 0, 0}, {0, 0, 400}, {50, 900, 0}};
  EXPECT_EQ(apply(cheat::TeleportToObjective{}).message,
            "Teleported from [0.0, 0.0, 0.0] to [50.0, 900.0, 0.0].");
  EXPECT_TRUE(game.held);
  // Lowered again so that the check below proves the 400 m jump raises the hold by itself.
  game.held = false;
  scripts.markers = {{400, 0, 0}, {0, 0, 400}};
  EXPECT_EQ(apply(cheat::TeleportToObjective{}).message,
            "Teleported from [0.0, 0.0, 0.0] to [400.0, 0.0, 0.0].");
  EXPECT_TRUE(game.held);
}

}  // namespace
}  // namespace kq::alpha
