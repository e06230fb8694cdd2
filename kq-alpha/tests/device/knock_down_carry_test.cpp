// A knock-down followed by a carry in the mission run, on the fixture kit's small island: the
// contract's scripts know the barracks' soldier and offer her the subdue action on him once he
// lies knocked down, and the carry action once he lies subdued. The run knocks him over as the
// bash does, she takes the two actions, and each of his states reaches the scripts. Before it a
// short scene of the scripts holds him in a clip, and its end lets go of it, said once. Two
// runs at once log the same lines and draw the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// The soldier (0x3100) is the scripts' own to watch: each state he reaches is written into
// her outfit line, and the actions follow his states. Early on a short scene of theirs plays
// on him the clip of her model he stands on.
constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('barracks')
local soldier = 12544
Marker.AddBlip(soldier, 'objective')
Event.Create('TimerRelative', {1}, function() Tq.ContractCompleted() end)
Event.Create('TimerRelative', {6}, function()
  Player.SetCinematicMode(true)
  Human.PlayRawAnimation(soldier, 'hero_idle')
  Event.Create('TimerRelative', {1}, function() Player.SetCinematicMode(false) end)
end)
local function seen(state, after)
  Event.Create('HumanStateTransition', {soldier, '*', state}, function()
    Player.SetOutfit(1, 'soldier ' .. state)
    if after then Tq.AddContextAction(soldier, after, 3) end
  end)
end
seen('KnockedDown.Idle', '[ContextAction.Subdue]')
seen('KnockedDown.SubdueDefender', nil)
seen('Subdued.Idle', '[ContextAction.Carry]')
seen('Carried.Idle', nil)
)";

TEST(KnockDownAndCarry, TheSoldierIsKnockedDownSubduedAndCarriedTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract, {212, 7, 200});
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--contracts", "1", "--after-contract", "36",
                             "--bash-target", "11k", "--context",
                             "[ContextAction.Subdue],[ContextAction.Carry]", "--mission-seconds", "60"});
  });
  // His states in the order they come, each told to the scripts once.
  const std::vector<std::string> expected{
      "verify-check: Some(12544) is knocked down",
      "outfit: rosalyn dressed as soldier KnockedDown.Idle",
      "context-check: the prompt reads \"Subdue\"; she takes it",
      "mission: she subdues 0x3100",
      "outfit: rosalyn dressed as soldier KnockedDown.SubdueDefender",
      "people: 00003100 lies subdued",
      "outfit: rosalyn dressed as soldier Subdued.Idle",
      "context-check: the prompt reads \"Carry\"; she takes it",
      "mission: she picks 0x3100 up",
      "outfit: rosalyn dressed as soldier Carried.Idle"};
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> states;
    for (const auto& l : kq::alpha::testing::lines_starting(run.err, ""))
      if (std::find(expected.begin(), expected.end(), l) != expected.end()) states.push_back(l);
    EXPECT_EQ(states, expected) << run.err;
    // Before that a scene of the scripts holds him in a clip of their own, and its end lets go
    // of it, said once.
    EXPECT_EQ(lines_starting(run.err, "raw-clip: "),
              (std::vector<std::string>{"raw-clip: 0x3100 plays hero_idle (0.00 s)",
                                        "raw-clip: the scene ends; 1 let go of their clips"}))
        << run.err;
    // The actions are offered on him where the scripts know him, and she is put there.
    std::vector<std::string> lines;
    for (const char* word : {"context-check: ", "context: ", "mission: she ", "outfit: ", "raw-clip: "})
      for (const auto& l : lines_starting(run.err, word)) lines.push_back(l);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "context-check: \"[ContextAction.Carry]\" offered at 0x3100 ([240.0, 7.0, 200.0]): "
                        "she is put by it"),
              lines.end())
        << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    seen.push_back(lines);
  }
  // His model comes in at the same tick in both runs, so everything after is the same.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs));
}

}  // namespace
