// A hostile contract on the fixture kit's small island: its boot script calls the natives with
// tables whose reads raise, thousands of arguments, lists longer than the stack takes and NaN,
// leaves pending calls that spread 10,000 items on the next update, and then completes the
// contract. The mission run and the window play on through all of it: each refusal comes back
// to the script as the native's error, which it writes to the mission log with Debug.Printf
// (Lua's own print writes to standard output, not to the mission log), and the host's own
// errors reach the mission log as they are. It also asks what the game tells the scripts each
// tick (what she controls, whether she swims, grapples, is disguised or flies). Two mission runs
// at once, and two windows started at once from one folder, log the same lines, each in a
// mission log and a HUD log of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// Each call is made under pcall; its outcome is written as "hostile: <call>: ran" or
// "hostile: <call>: refused: <the native's error>".
constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
local function raising(what)
  return setmetatable({}, {
    __index = function(_, k) error(what .. ' ' .. tostring(k), 0) end,
    __tostring = function() error('tostring raised', 0) end,
  })
end
local Bad = raising('index')
local function list(n) local t = {} for i = 1, n do t[i] = i end return t end
local Extra, Many, Big = list(5000), list(1000), list(10000)
local Endless = setmetatable({}, {__index = function() return 1 end})
local spread = function(...) Debug.Printf('hostile: a callback got ', select('#', ...), ' values') end
Event.CreatePersistent('Hostile', {}, spread)
-- She starts 14 m from the flag: the comparison is read as lower-cased text, ">" for beyond.
Event.Create('ObjectProximity', {'hero', 32, '>Beyond', 5}, function()
  Debug.Printf('hostile: she is beyond 5 m of the flag')
end)
local calls = {
  {'Ai.Role(Bad)', function() return Ai.Role(Bad) end},
  {'Ai.Role(Bad, 5000 more)', function() return Ai.Role(Bad, unpack(Extra)) end},
  {'Ai.Deploy(Bad, 5000 more)', function() return Ai.Deploy(Bad, unpack(Extra)) end},
  {'Ai.Goal(Bad)', function() return Ai.Goal(Bad) end},
  {'Ai.TestDropZone(Bad, 5000 more)', function() return Ai.TestDropZone(Bad, unpack(Extra)) end},
  {'Marker.AddDisc(Bad, 5000 more)', function() return Marker.AddDisc(Bad, unpack(Extra)) end},
  {'Tq.LoadLayer(name, f, Bad)', function() return Tq.LoadLayer('bad', spread, Bad) end},
  {'Tq.LoadLayer(name, f, Endless)', function() return Tq.LoadLayer('endless', spread, Endless) end},
  {'Event.Create(5, {})', function() return Event.Create(5, {}) end},
  {'Event.__kq_fire(Hostile, 5000 more)', function() return Event.__kq_fire('Hostile', unpack(Extra)) end},
  {'Object.SetPosition(1, NaN, 0, 0)', function() return Object.SetPosition(1, 0/0, 0, 0) end},
  {'Player.AddFuel(NaN)', function() return Player.AddFuel(0/0) end},
  {'Object.SetYaw(1, inf)', function() return Object.SetYaw(1, math.huge) end},
  {'Tq.Spawn(truck, 1, 2, 3, NaN)', function() return Tq.Spawn('truck', 1, 2, 3, 0/0) end},
  {'Camera.Shake(nil, nil, nil, NaN)', function() return Camera.Shake(nil, nil, nil, 0/0) end},
  {'Ai.Goal(Haste NaN)', function() return Ai.Goal({AIGuid = 7, Haste = 0/0}) end},
  {'Sound.FadeCategoryDown(Music, NaN)', function() return Sound.FadeCategoryDown('Music', 0/0) end},
}
for _, c in ipairs(calls) do
  local ok, err = pcall(c[2])
  Debug.Printf('hostile: ', c[1], ok and ': ran' or (': refused: ' .. tostring(err)))
end
-- Left for the next update, which used to end the process on them.
Tq.LoadAsset(nil, nil, spread, Big)
Tq.LoadAsset(nil, nil, spread, Many)
Ai.Goal({AIGuid = 7, Callback = spread, CallbackData = Big})
Tq.LoadLayer('layers_many', spread, Many)
local function later()
  print('lua print: still playing')
  Debug.Printf('hostile: still playing; her fuel ', Player.GetFuel())
  -- What the game tells the scripts each tick: what she controls, whether she swims or grapples.
  local hx, hy, hz = Object.GetPosition(1)
  local px, py, pz = Tq.FindPointFromCamera(10, 2)
  Debug.Printf(string.format('hostile: the point before her camera %.2f m off, %.2f up',
                             math.sqrt((px - hx)^2 + (pz - hz)^2), py - hy))
  local spawned = Tq.SpawnFromCamera('truck', 5)
  if spawned then
    local sx, sy, sz = Object.GetPosition(spawned)
    Debug.Printf(string.format('hostile: a truck spawned %.2f m before her', math.sqrt((sx - hx)^2 + (sz - hz)^2)))
  end
  Debug.Printf('hostile: she swims ', tostring(Human.IsSwimming(1)), ', grapples ', tostring(Human.IsGrappling(1)),
               ', is disguised ', tostring(Object.IsDisguised(1)), ', flies ', tostring(Vehicle.IsFlying(1)))
  Tq.ContractCompleted()
end
Event.Create('TimerRelative', {1}, later)
)";

std::vector<std::string> hostile_lines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("hostile: ") != std::string::npos || line.find("callback: ") != std::string::npos)
      out.push_back(line);
  }
  return out;
}

// Whether one line holds both parts.
bool has(const std::vector<std::string>& lines, const std::string& part, const std::string& and_part = "") {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos && l.find(and_part) != std::string::npos;
  });
}

// What every run of the contract logs to the mission log, in play: the call and its error
// (after the calling line's chunk and line).
void expect_the_refusals(const std::vector<std::string>& lines, const std::string& log) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"hostile: Ai.Role(Bad): refused: ", ": index AIGuid"},
      {"hostile: Ai.Role(Bad, 5000 more): refused: ", ": index AIGuid"},
      {"hostile: Ai.Deploy(Bad, 5000 more): refused: ", ": index Vehicle"},
      {"hostile: Ai.Goal(Bad): refused: ", ": index AIGuid"},
      {"hostile: Ai.TestDropZone(Bad, 5000 more): refused: ", ": index Location"},
      {"hostile: Marker.AddDisc(Bad, 5000 more): refused: ", ": index x"},
      {"hostile: Tq.LoadLayer(name, f, Bad): refused: ", ": index 1"},
      {"hostile: Tq.LoadLayer(name, f, Endless): refused: ", ": stack overflow (too many arguments)"},
      {"hostile: Event.Create(5, {}): refused: ", ": Event.Create: unknown event kind Some(Integer(5))"},
      {"hostile: a callback got Integer(5000) values", ""},
      {"hostile: Event.__kq_fire(Hostile, 5000 more): ran", ""},
      {"hostile: Object.SetPosition(1, NaN, 0, 0): refused: ", ": bad argument #2 (a finite number expected)"},
      {"hostile: Player.AddFuel(NaN): refused: ", ": bad argument #1 (a finite number expected)"},
      {"hostile: Object.SetYaw(1, inf): refused: ", ": bad argument #2 (a finite number expected)"},
      {"hostile: Tq.Spawn(truck, 1, 2, 3, NaN): refused: ", ": bad argument #5 (a finite number expected)"},
      {"hostile: Camera.Shake(nil, nil, nil, NaN): refused: ", ": bad argument #4 (a finite number expected)"},
      {"hostile: Ai.Goal(Haste NaN): refused: ", ": bad field Haste (a finite number expected)"},
      {"hostile: Sound.FadeCategoryDown(Music, NaN): refused: ", ": bad argument #2 (a finite number expected)"},
      // The pending calls on the next updates: the long list is the call's error, the others
      // run with every item (the layer's callback also gets the name, nil and true).
      {"asset load callback: stack overflow (too many arguments)", ""},
      {"hostile: a callback got Integer(1000) values", ""},
      {"hostile: a callback got Integer(1003) values", ""},
      // AddFuel(NaN) left the tank as it was.
      {"hostile: still playing; her fuel Integer(100)", ""},
      // She is what she controls; on the sand she neither swims nor grapples.
      {"hostile: the point before her camera 10.00 m off, 2.00 up", ""},
      {"hostile: a truck spawned 5.00 m before her", ""},
      {"hostile: she swims false, grapples false, is disguised false, flies false", ""},
      // The proximity event, through the event pump's handler calls.
      {"hostile: she is beyond 5 m of the flag", ""},
  };
  for (const auto& [part, and_part] : want) EXPECT_TRUE(has(lines, part, and_part)) << part << and_part << "\n" << log;
}

TEST(HostileScript, TheMissionRunPlaysOnAndLogsEachRefusalTwiceAlike) {
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--contracts", "1", "--after-contract", "2",
                             "--mission-seconds", "60"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "autoplay: contract 1 completed after ").empty()) << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    const std::string log = read_all(run.dir / "kq-alpha-mission.log");
    const auto lines = hostile_lines(log);
    expect_the_refusals(lines, log);
    // Lua's own print writes to standard output; the mission log has what the host printed.
    EXPECT_NE(run.out.find("lua print: still playing\n"), std::string::npos) << run.out;
    EXPECT_EQ(log.find("lua print"), std::string::npos) << log;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_pictures(runs));
}

// The parked car's hijack script reads the node point the hijack host recorded for the car it
// spawned, and puts her there.
constexpr const char* kHardpointHijack = R"(
local function away(what, x, y, z)
  local cx, cy, cz = Object.GetPosition(Car)
  Debug.Printf(string.format('%s %.2f m from the car, %.2f above it',
                             what, math.sqrt((x - cx)^2 + (y - cy)^2 + (z - cz)^2), y - cy))
end
function StartHijack(her, crewman, direction, car)
  Car = car
  away('hardpoint_door', Object.GetHardpointPosition(car, 'hardpoint_door'))
  away('no_such_node', Object.GetHardpointPosition(car, 'no_such_node'))
  Object.SetTransformToObject(her, car, 'hardpoint_door')
  away('she is put', Object.GetPosition(her))
  Debug.Printf('the car flies ', tostring(Vehicle.IsFlying(car)))
  Object.SetVisible(her, true)
  Vehicle.HijackComplete(her)
  return true
end
)";

TEST(HostileScript, AHijackScriptReadsTheCarsHardpointTwiceAlike) {
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_hijack_script = kHardpointHijack;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture, {"--drive", "--hijack", "--hijack-crew", "civ_driver"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_starting(run.err, "hijack:   print ");
    // The node stands 1 m aside, 0.9 m up and 0.5 m along from the car's origin.
    const std::vector<std::string> want = {
        "hijack:   print hardpoint_door 1.44 m from the car, 0.90 above it",
        "hijack:   print no_such_node 0.00 m from the car, 0.00 above it",
        "hijack:   print she is put 1.44 m from the car, 0.90 above it",
        "hijack:   print the car flies false",
    };
    EXPECT_EQ(lines, want) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "hijack: done").empty()) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// One window launch on its own display, for 300 ticks, started in a settings folder it may
// share with another launch; its island, display and output are in a folder of its own there.
class WindowLaunch {
 public:
  WindowLaunch(const fs::path& settings, const std::string& name) : dir_(settings / name) {
    fs::create_directories(dir_);
    kq::assets::testing::SmallIslandOptions island;
    island.extra_blocks = flag_contract_blocks(kContract);
    kq::assets::testing::write_small_island(dir_ / "island", island);
    // The mission log is written beside the settings file.
    std::ofstream(settings / "kq-alpha.toml") << "";
    std::vector<std::string> env = window_environment();
    display_ = std::make_unique<VirtualDisplay>(dir_, env);
    if (!display_->up()) return;
    env.push_back(display_->variable());
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("KQ_TEST_TICKS=300");
    game_ = spawn_logged({alpha_exe(), "--install", (dir_ / "island").string(), "--size", "160x120", "--spawn",
                          "200,200", "--mission"},
                         env, settings, dir_ / "game.log");
  }
  // Its status (-2 when it did not start) and its log.
  std::pair<int, std::string> finish() {
    if (!display_->up()) return {-2, display_->log()};
    const int status = game_ > 0 ? wait_for(game_, kHungAfter) : -2;
    return {status, read_file(dir_ / "game.log")};
  }

 private:
  fs::path dir_;
  std::unique_ptr<VirtualDisplay> display_;
  pid_t game_ = -1;
};

// The log a run names in its one line starting with `head` ("mission log: ", "HUD log: "),
// as given.
std::string log_named(const std::string& run_log, const std::string& head) {
  const auto lines = lines_starting(run_log, head);
  return lines.size() == 1 ? lines[0].substr(head.size()) : std::string();
}

// A HUD log's lines before its first turn on the scripts' clock ("t=..."): the turns come by
// frames, which the two windows draw at their own pace.
std::string hud_set_up(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line) && !line.starts_with("t=");) out += line + "\n";
  return out;
}

// Two windows at once from one settings folder: each keeps a mission log and a HUD log of its
// own beside the settings file, and both log the same lines.
TEST(HostileScript, TheWindowPlaysOnAndLogsEachRefusalTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  WindowLaunch first(dir.path(), "first"), second(dir.path(), "second");
  std::vector<std::vector<std::string>> seen;
  std::set<std::string> logs, hud_logs;
  std::vector<std::string> hud_texts;
  for (auto* launch : {&first, &second}) {
    const auto [status, run_log] = launch->finish();
    ASSERT_EQ(status, 0) << run_log;
    EXPECT_EQ(run_log.find("error: "), std::string::npos) << run_log;
    const std::string named = log_named(run_log, "mission log: ");
    logs.insert(named);
    // The HUD's log likewise: each window writes one of its own beside the settings file.
    const fs::path hud = dir / log_named(run_log, "HUD log: ");
    hud_logs.insert(hud.filename().string());
    EXPECT_TRUE(fs::exists(hud)) << run_log;
    hud_texts.push_back(hud_set_up(read_all(hud)));
    const std::string log = read_all(dir / named);
    const auto lines = hostile_lines(log);
    expect_the_refusals(lines, log + "\n" + run_log);
    seen.push_back(lines);
  }
  EXPECT_EQ(logs, (std::set<std::string>{"kq-alpha-mission.log", "kq-alpha-mission-2.log"}));
  EXPECT_EQ(hud_logs, (std::set<std::string>{"kq-alpha-hud.log", "kq-alpha-hud-2.log"}));
  EXPECT_EQ(seen[0], seen[1]);
  // Neither window truncated the other's: both keep what their HUD wrote as it set up, the
  // same lines.
  EXPECT_NE(hud_texts[0].find("game HUD: she plays Rosalyn"), std::string::npos) << hud_texts[0];
  EXPECT_EQ(hud_texts[0], hud_texts[1]);
}

}  // namespace
