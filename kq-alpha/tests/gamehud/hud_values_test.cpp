// The player's values pushed into stand-ins of the GUI scripts that write down every event and
// script call they receive.
#include "kq-alpha/gamehud/hud_values.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/host/host_context.hpp"
#include "kq-game/host/object_record.hpp"

namespace kq::alpha::gamehud {
namespace {

// `note` writes one line per call. It walks its arguments by `select("#", ...)` so that nils in
// the middle or at the end are still written, and `text` sorts a table's parts because `pairs`
// gives no fixed order. Pointers lose their leading zeros, so the same guid reads alike on each
// platform. `GetGuidByName` returns nil for "unknown", which gives the region test a name that
// does not resolve.
const std::string kScripts = R"(
__seen = {}
local function text(v)
  if type(v) == "table" then
    local parts = {}
    for k, x in pairs(v) do parts[#parts + 1] = tostring(k) .. "=" .. text(x) end
    table.sort(parts)
    return "{" .. table.concat(parts, ",") .. "}"
  elseif type(v) == "userdata" then
    -- The pointer as the C library prints it ("0x1" here, "0000000000000001" on Windows),
    -- in one form.
    local digits = string.gsub(string.gsub(tostring(v), "userdata: ", ""), "^0x", "")
    digits = string.gsub(string.lower(digits), "^0+", "")
    return "guid 0x" .. (digits == "" and "0" or digits)
  end
  return tostring(v)
end
local function note(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = text((select(i, ...))) end
  __seen[#__seen + 1] = table.concat(parts, " ")
end
Event.__kq_fire = function(...) note(...) return 1 end
Sys.StringToGuid = function(s) return s end
Tq.GetGuidByName = function(n) if n == "unknown" then return nil end return n end
Hud = { Radar = {
  AddLineRegion = function(self, t) note("add", t.uGuid, t.nAlpha, t.bInvert) end,
  RemoveLineRegion = function(self, t) note("remove", t.uGuid) end } }
ZuvGui = { SendEvent = function(t) note("send", t) end }
ZuvUtil = { GetInlineIconNameByIndex = function(i) return "[icon" .. i .. "]" end }
ZuvPmc = { GetFuelCapacity = function() return 250 end }
ZuvGuiInterface = {
  _GetWidgetsForPlayers = function(_, kind)
    return { { SetValue = function(w, v) note("fuel", v) end,
               SetAppendedString = function(w, s) note("fuel cap", s) end } }
  end,
  tObjectiveMessageConfigs = { [1] = { sColor = "<g>", sPrefix = "main.", sStatus = "done", nPriority = 3 } } }
)";

// Holds one request for a whole test. A test changes a single field and pushes again, so the lines
// returned are just what that change caused compared with the values already sent.
struct ValuesFixture {
  std::unique_ptr<testing::Fixture> f = testing::make_fixture(0, kScripts);
  HudRequest request = testing::plain_request();

  ValuesFixture() {
    // The HUD thread's weapon display objects.
    for (std::uint32_t guid = 0x60000000; guid <= 0x60000005; ++guid) {
      // The records start without a name, so a name found on one later was put there by a push.
      game::insert_script_object(*f->state.host->context, guid, game::new_object_record("", {0, 0, 0}));
    }
    // The key is in lower case, and its two label hashes, 4 and 5, are what the vehicle proxy is
    // expected to take over.
    f->state.host->context->mission.labels_by_name["jeep"] = {4, 5};
  }

  // The events and calls of one pass.
  std::vector<std::string> push() {
    auto r = push_hud_values(f->state, request);
    EXPECT_TRUE(r) << r.error();
    // Damage and messages are events and not standing values: left in the request, they would be
    // sent again by the next push. The other fields stay, as the game repeats them.
    request.values.damage.clear();
    request.values.messages.clear();
    return take();
  }
  // Reads `__seen` from index 1 up to the first nil and then replaces it, so each call returns
  // only what came since the last one.
  std::vector<std::string> take() {
    lua_State* L = f->L();
    std::vector<std::string> out;
    lua_getglobal(L, "__seen");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      // The text is copied before the pop, since Lua may free the string once it has left the
      // stack.
      out.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    testing::run_lua(L, "__seen = {}");
    return out;
  }
  // A first pass with what every test starts from.
  void settle() {
    // Uses up the events of the first pass, which sends everything because nothing has been sent
    // yet.
    push();
  }
};

bool has(const std::vector<std::string>& seen, std::string_view line) {
  return std::find(seen.begin(), seen.end(), line) != seen.end();
}
std::size_t count_prefix(const std::vector<std::string>& seen, std::string_view prefix) {
  return static_cast<std::size_t>(
      std::count_if(seen.begin(), seen.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
}

TEST(HudValues, FirstPassStartsTheScriptsFromNothing) {
  ValuesFixture x;
  const auto seen = x.push();
  // The lines below are read by index, so a shorter list has to stop the test here.
  ASSERT_GE(seen.size(), 5u);
  // The first four lines are checked by position, as cash, fuel, fuel capacity and reticle come in
  // this order. The rest may stand anywhere.
  EXPECT_EQ(seen[0], "PlayerCashChanged {nValue=0,uGuid=guid 0x1}");
  EXPECT_EQ(seen[1], "fuel 0");
  EXPECT_EQ(seen[2], "fuel cap /250");
  EXPECT_EQ(seen[3], "GuiReticlePositionChange {nX=0,nY=0}");
  EXPECT_TRUE(has(seen, "GuiHealthUpdate 0 100 false"));
  EXPECT_TRUE(has(seen, "GuiVehicleNameUpdate false nil"));
  // On foot, with no display name and class 0.
  EXPECT_TRUE(has(seen, "GuiWeaponEquippedUpdate {bReticleCrosshair=true,sReticleType=Normal,uNewCurrentGun=weapons_m4,"
                        "uNewCurrentGunGuid=guid 0x60000000,uReticleTexture=reticle_bullets}"))
      << kq::debug(seen);
  EXPECT_EQ(count_prefix(seen, "GuiAmmoUpdate "), 1u);
  EXPECT_EQ(count_prefix(seen, "GuiReticleUpdate 0 nil nil 0 0 nil nil"), 1u);
  // A steady second pass sends nothing.
  EXPECT_EQ(x.push(), std::vector<std::string>{});
}

TEST(HudValues, CashRoundsAndIsSentOnChange) {
  ValuesFixture x;
  x.settle();
  struct Case {
    double cash;
    std::optional<std::string> sent;
  };
  // The cases run on one fixture, each against the value the one before left. 1234.5 rounds away
  // from zero to 1235, so 1234.6, also 1235, sends nothing; -2.5 gives -3. NaN counts as 0, and
  // 1e300 is held to the largest 64-bit integer, which Lua prints as 9.2233720368548e+18.
  const Case cases[] = {
      {1234.5, "PlayerCashChanged {nValue=1235,uGuid=guid 0x1}"},
      {1234.6, std::nullopt},
      {-2.5, "PlayerCashChanged {nValue=-3,uGuid=guid 0x1}"},
      {std::nan(""), "PlayerCashChanged {nValue=0,uGuid=guid 0x1}"},
      {1e300, "PlayerCashChanged {nValue=9.2233720368548e+18,uGuid=guid 0x1}"},
  };
  for (const auto& c : cases) {
    x.request.values.cash = c.cash;
    const auto seen = x.push();
    if (c.sent) {
      EXPECT_EQ(seen, std::vector<std::string>{*c.sent}) << c.cash;
    } else {
      EXPECT_TRUE(seen.empty()) << c.cash;
    }
  }
  // The global the scripts read must hold the same limited value as the event.
  EXPECT_EQ(testing::lua_text(x.f->L(), "return tostring(__kq_cash)"), "9.2233720368548e+18");
}

TEST(HudValues, HealthAndTheVehicleFlag) {
  ValuesFixture x;
  x.settle();
  // Health is sent as a whole number: 99.6 rounds to 100.
  x.request.values.health = 99.6f;
  EXPECT_EQ(x.push(), std::vector<std::string>{"GuiHealthUpdate 100 100 false"});
  x.request.in_vehicle = true;
  EXPECT_EQ(x.push(), std::vector<std::string>{"GuiHealthUpdate 100 100 true"}) << "the vehicle flag alone resends it";
  // Getting into a jeep: the player rides the vehicle proxy, which takes the kind's values.
  x.request.values.vehicle_kinds = {"Truck", "JEEP"};
  EXPECT_EQ(x.push(), std::vector<std::string>{"GuiHealthUpdate 100 100 true"});
  const auto& objects = x.f->state.host->context->objects;
  // Object 1 is the player and 0x60000005 the proxy.
  EXPECT_EQ(objects.at(1).rides, std::optional<std::uint32_t>(0x60000005));
  EXPECT_EQ(objects.at(0x60000005).label_hashes, (std::vector<std::uint32_t>{4, 5}));
}

TEST(HudValues, ReticleMovesAddUpPastTheThreshold) {
  ValuesFixture x;
  x.request.reticle = std::array<float, 2>{0.5f, 0.25f};
  x.settle();
  // A move of 0.001 from the sent 0.5 is too small to send.
  x.request.reticle = std::array<float, 2>{0.501f, 0.251f};
  EXPECT_TRUE(x.push().empty());
  // This step is only 0.0005 from the last request, but 0.0015 from the position last sent. It
  // goes out because the comparison is with the sent position, so slow movement is not lost.
  x.request.reticle = std::array<float, 2>{0.5015f, 0.2515f};
  const auto seen = x.push();
  ASSERT_EQ(seen.size(), 1u);
  // Only the start of the number is compared, since the float 0.5015 has further digits once
  // widened to a double.
  EXPECT_TRUE(seen[0].starts_with("GuiReticlePositionChange {nX=0.501")) << seen[0];
  EXPECT_FLOAT_EQ(game::gui::gui_runtime_of(x.f->L())->reticle[0], 0.5015f);
}

TEST(HudValues, ReticleTargetComesAndGoes) {
  ValuesFixture x;
  x.request.reticle = std::array<float, 2>{0.5f, 0.25f};
  x.settle();
  // The first number becomes the event's first argument and the other two its last, with the
  // reticle's position between them.
  x.request.values.reticle_target = std::array<std::int32_t, 3>{7, 8, 9};
  EXPECT_EQ(x.push(), std::vector<std::string>{"GuiReticleUpdate 7 0.5 0.25 0 0 8 9"});
  x.request.reticle = std::array<float, 2>{0.7f, 0.25f};
  EXPECT_EQ(count_prefix(x.push(), "GuiReticleUpdate"), 0u) << "a move alone does not resend the target";
  x.request.values.reticle_target.reset();
  // Losing the target sends 0 and two nils, now with the position moved to meanwhile. The long
  // number is the float 0.7 as Lua prints it.
  EXPECT_EQ(x.push(), std::vector<std::string>{"GuiReticleUpdate 0 0.69999998807907 0.25 0 0 nil nil"});
}

TEST(HudValues, VehicleNames) {
  struct Case {
    std::optional<std::string> name;
    std::string sent;
  };
  // The part before "_veh_" picks the faction and the part after it is shown with spaces for
  // underscores. A prefix that is not known, as "xx", gives no guid, and a name without "_veh_",
  // as "tank", is shown whole. No vehicle at all is sent as false.
  const Case cases[] = {
      {"pmc_veh_attack_helicopter", kq::format("GuiVehicleNameUpdate attack helicopter guid 0x{:x}",
                                               static_cast<std::uint32_t>(assets::hash_name("PMC")))},
      {"xx_veh_boat", "GuiVehicleNameUpdate boat nil"},
      {"tank", "GuiVehicleNameUpdate tank nil"},
      {std::nullopt, "GuiVehicleNameUpdate false nil"},
  };
  ValuesFixture x;
  x.settle();
  for (const auto& c : cases) {
    x.request.values.vehicle_name = c.name ? std::optional<VehicleName>(VehicleName{*c.name, {}}) : std::nullopt;
    EXPECT_EQ(x.push(), std::vector<std::string>{c.sent}) << c.name.value_or("none");
    EXPECT_TRUE(x.push().empty());
  }
  // The prefix "co" maps to the faction name "OC", so the prefix is looked up and not simply put
  // in capitals.
  EXPECT_EQ(vehicle_display("co_veh_patrol_boat"), (VehicleDisplay{"patrol boat", "OC"}));
}

TEST(HudValues, GunBoxAndAmmunitionAfterLeavingAVehicle) {
  ValuesFixture x;
  x.request.values.gun_box.display_name = "AK-47";
  x.request.values.gun_box.weapon_id = 3;
  // Picture keys are sent as "#" and eight hex digits, so 0xabc arrives as #00000abc.
  x.request.values.gun_box.icon = 0xabc;
  x.request.values.gun_box.reticle = 0xdef;
  kq::ScopedLogCapture log;
  auto seen = x.push();
  EXPECT_TRUE(has(seen, "GuiWeaponEquippedUpdate {bReticleCrosshair=false,sReticleType=Normal,uNewCurrentGun=#00000abc,"
                        "uNewCurrentGunGuid=guid 0x60000000,uReticleTexture=#00000def}"))
      << kq::debug(seen);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "hud: the gun box shows AK-47 (icon 00000abc, reticle 00000def, crosshair false)"}));
  EXPECT_EQ(x.f->state.host->context->objects.at(0x60000000).name, "AK-47");
  // A picture key alone sends nothing.
  x.request.values.gun_box.icon = 0x123;
  EXPECT_TRUE(x.push().empty());

  x.request.in_vehicle = true;
  // A seat gun takes the box over with its own icon, reticle and crosshair, and the event names
  // object 0x60000004 in place of 0x60000000.
  x.request.values.gun_box.seat_gun = SeatGun{0x11, 0x22, true};
  seen = x.push();
  EXPECT_TRUE(has(seen, "GuiWeaponEquippedUpdate {bReticleCrosshair=true,sReticleType=Normal,uNewCurrentGun=#00000011,"
                        "uNewCurrentGunGuid=guid 0x60000004,uReticleTexture=#00000022}"))
      << kq::debug(seen);
  x.request.in_vehicle = false;
  x.request.values.gun_box.seat_gun.reset();
  x.push();
  // Back on foot with everything as before the vehicle: both are sent again all the same.
  x.request.in_vehicle = true;
  x.push();
  x.request.in_vehicle = false;
  seen = x.push();
  EXPECT_EQ(count_prefix(seen, "GuiWeaponEquippedUpdate"), 1u) << kq::debug(seen);
  EXPECT_EQ(count_prefix(seen, "GuiAmmoUpdate"), 1u) << kq::debug(seen);
}

TEST(HudValues, DamageMessagesAndRegions) {
  ValuesFixture x;
  x.settle();
  // Three hits in one request stay three events in their order. The amount comes first in the
  // event, so {1, 10} is sent as "10 1".
  x.request.values.damage = {{1, 10}, {2, 20}, {3, 30}};
  EXPECT_EQ(x.push(), (std::vector<std::string>{"GuiPlayerReceiveDamage 10 1", "GuiPlayerReceiveDamage 20 2",
                                                "GuiPlayerReceiveDamage 30 3"}));

  // Kind 1 has an entry in the stub's message table, which supplies the colour, the prefix, the
  // status and the priority of 3; the 4 picks the inline icon. Kind 9 has no entry and is dropped
  // without an error.
  x.request.values.messages = {{1, 4, "Reach the camp"}, {9, 4, "no such kind"}};
  EXPECT_EQ(x.push(), (std::vector<std::string>{
                          "TextBufferAddMessage {bAllowsAppends=false,bClearBuffer=true,nDuration=5,nPriority=3,"
                          "sMessage=<g>[icon4] [objective.main.done] Reach the camp}"}));

  RadarLineRegion zone;
  zone.alpha = 0.5;
  zone.name = "zone_a";
  RadarLineRegion unknown;
  unknown.name = "unknown";
  // The second region's name gives no guid, so it is left out while the first is still added.
  x.request.values.regions = {zone, unknown};
  EXPECT_EQ(x.push(), (std::vector<std::string>{"add zone_a 0.5 false"}));
  EXPECT_TRUE(x.push().empty()) << "the same regions run no chunk";
  // A changed region is taken away and added anew, and the removal has to come first.
  x.request.values.regions[0].alpha = 0.75;
  EXPECT_EQ(x.push(), (std::vector<std::string>{"remove zone_a", "add zone_a 0.75 false"}));
}

TEST(HudValues, TrespassAndPromptsAndTheFirstError) {
  ValuesFixture x;
  x.settle();
  x.request.values.trespassing = true;
  x.request.values.faction = "VZ";
  EXPECT_EQ(x.push(), std::vector<std::string>{"send {EventType=TrespassStateChange,bTrespassing=true,sFaction=VZ}"});

  kq::ScopedLogCapture log;
  using Prompts = std::vector<std::pair<std::string, std::string>>;
  // No button picture exists for this name, so the push logs one line and still succeeds.
  x.request.values.prompts = Prompts{{"nosuchbutton", "use"}};
  x.push();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "hud text: no button picture matched for [nosuchbutton] as [use]: on the PC, which of english_18's button "
            "page (pc\\common_18_buttons) glyphs U+E00C, U+E00F (or past U+E013) is each");
  x.push();
  EXPECT_EQ(log.lines().size(), 1u) << "an unchanged list is not looked at again";
  // The game sends a prompt only when it changes: a request without one keeps the labels, an
  // empty list clears them.
  const auto labels = [&] { return game::gui::gui_runtime_of(x.f->L())->key_labels; };
  ASSERT_EQ(labels().size(), 1u);
  x.request.values.prompts.reset();
  x.push();
  EXPECT_EQ(labels().size(), 1u);
  x.request.values.prompts = Prompts{};
  x.push();
  EXPECT_TRUE(labels().empty());

  // A failing event ends the pass; what was remembered stays remembered.
  testing::run_lua(x.f->L(), "Event.__kq_fire = function(name) if name == 'GuiPlayerReceiveDamage' then error('boom') end return 0 end");
  x.request.values.damage = {{1, 1}};
  x.request.values.cash = 5;
  // Called directly because the fixture's `push` expects success and would fail the test on this
  // error.
  auto r = push_hud_values(x.f->state, x.request);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("boom"), std::string::npos) << r.error();
  // Cash is sent before damage, so its event had gone through when the error came. Remembering 5
  // keeps the next pass from sending it twice.
  EXPECT_EQ(x.f->state.values_sent.cash, 5);
}

}  // namespace
}  // namespace kq::alpha::gamehud
