/*
 * Checks the `Report`, `Human` and `Human.Inventory` natives, along with the `Weapon` calls that
 * work on carried guns. Each test prepares context fields directly, runs its calls in order and
 * compares requests and results, then reads back the state that scripts cannot see. In the
 * inventory test a weapon is an object with its own guid, and later rows use the literal guids
 * that earlier rows created, so the order of the rows matters.
 */
#include "kq-assets/archive/hash.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(ReportNatives, CallbackAndFinishedReports) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Report 5 is the one open report. Completing it twice records it once, and failing the unopened
  // report 6 records nothing.
  c.open_reports[5] = "VZ";
  // Reading a missing field of `trap` raises an error, which lets the test see what Init does when
  // its argument cannot be read.
  testing::run_lua(host->L(),
                   "cb = function() end "
                   "trap = setmetatable({}, {__index = function() error('no reading') end})");
  const std::vector<ApiCall> calls = {
      {"Report.Init({Callback = cb})"},
      {"Report.Completed(5)"},
      {"Report.Completed(5)"},
      {"Report.Failed(6)"},
      {"Report.SetDelay(3)"},
      {"Report.GetInfractions().Trespassing", {}, "1:0"},
      {"Report.GetInfractions(-4).Hijack", {}, "1:0"},
  };
  testing::expect_calls(*host, calls);
  EXPECT_TRUE(c.report_callback.is_function());
  EXPECT_EQ(c.finished_reports, (std::vector<std::pair<std::uint32_t, bool>>{{5, true}}));
  testing::expect_calls(*host, {{"Report.Init(5)"}});
  // An argument that is not a table leaves the callback in place, while a table without a Callback
  // clears it.
  EXPECT_TRUE(c.report_callback.is_function());
  testing::expect_calls(*host, {{"Report.Init({})"}});
  EXPECT_FALSE(c.report_callback.is_function());
  testing::expect_calls(*host, {{"Report.Init({Callback = cb})"}, {"Report.Init(trap)"}});
  // The error raised inside `trap` does not reach the script, but the previous callback is gone
  // all the same.
  EXPECT_FALSE(c.report_callback.is_function());
}

TEST(HumanNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Object 4 carries something and 5 does not, so Drop queues a request for 4 alone.
  c.carried[4] = 9;
  c.swimmers = {4};
  const std::vector<ApiCall> calls = {
      {"Human.SetAllowCorpseCleanup(1)", {}, "1:true"},
      {"Human.DoAction(4, 'Wave')", {"DoAction { guid: 4, action: \"Wave\" }"}},
      {"Human.DoAction(4)", {}},
      {"Human.IsCarrying(4), Human.IsCarrying(5)", {}, "2:true,false"},
      {"Human.Drop(4)", {"Drop(4)"}},
      {"Human.Drop(5)", {}},
      {"Human.PlayRawAnimation(4, 'sit')", {"RawClip { guid: 4, clip: \"sit\" }"}},
      {"Human.PlayRawAnimation(4, 1)", {}},
      {"Human.IsGrappling(1)", {}, "1:false"},
      {"Human.DisableWeapons(4)", {"Weapons { guid: 4, on: false }"}},
      {"Human.EnableWeapons(4)", {"Weapons { guid: 4, on: true }"}},
      {"Human.IsSwimming(4), Human.IsSwimming(1)", {}, "2:true,false"},
  };
  testing::expect_calls(*host, calls);
  // The later DoAction without an action name changed nothing. A started action is marked as not
  // complete.
  EXPECT_EQ(c.human_actions.at(4), "Wave");
  EXPECT_FALSE(c.action_complete.at(4));
  // With these fields set, IsGrappling turns true for the controlled object 1 and stays false for
  // 4.
  c.controlled_object = 1;
  c.player_grappling = 1;
  testing::expect_calls(*host,
                        {{"Human.IsGrappling(1), Human.IsGrappling(4)", {}, "2:true,false"}});
}

TEST(InventoryNatives, WeaponsAsObjects) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // These lists use lower-case names, yet they apply to weapons given as 'Rifle' and 'Pistol'. The
  // knife is not a gun here, so the pistol counts as the secondary weapon although it was third in
  // the list.
  c.gun_names = {"rifle", "pistol"};
  c.reserve_max = {{"rifle", 270}};
  c.weapon_classes = {{"rifle", {assets::hash_name("gun")}}};
  c.objects[4] = new_object_record("guard", {5, 6, 7});
  testing::run_lua(host->L(), "knife = Tq.GetGuidByName('Knife')");  // 0x30000000
  // SetAllWeapons takes names or guids and skips the unknown guid 99. Every weapon gets a new
  // object at its holder's position, or at the origin when the holder, like 50, has no record. A
  // new loadout removes the objects still held, so 1073741825 and 1073741826 lose their names. A
  // dropped weapon keeps its object but leaves the inventory, and dropping it again queues
  // nothing. Reserve rounds are cut to a whole number and clamped to 32 unsigned bits: 30.7 gives
  // 30, -3 gives 0 and 1e20 gives 4294967295.
  const std::vector<ApiCall> calls = {
      {"Human.Inventory.SetAllWeapons(4, {'Rifle', knife, 'Pistol', 99})",
       {"Loadout { who: 4, weapons: [\"Rifle\", \"Knife\", \"Pistol\"] }"}},
      {"Human.Inventory.GetAllWeapons(4)",
       {},
       "1:{1=guid:1073741825 2=guid:1073741826 3=guid:1073741827}"},
      {"Human.Inventory.GetPrimaryWeapon(4), Human.Inventory.GetSecondaryWeapon(4)",
       {},
       "2:guid:1073741825,guid:1073741827"},
      {"Object.GetPosition(1073741826)", {}, "3:5,6,7"},
      {"Object.HasLabel(1073741825, 'GUN')", {}, "1:true"},
      {"Object.GetParent(1073741826) == knife", {}, "1:true"},
      {"Weapon.GetMaxReserveAmmo(1073741825), Weapon.GetMaxReserveAmmo(1073741826)",
       {},
       "2:270,nil"},
      {"Weapon.GetReserveAmmo(1073741825), Weapon.GetReserveAmmo(4)", {}, "2:0,nil"},
      {"Weapon.SetReserveAmmo(1073741825, 30.7)",
       {"Reserve { who: 4, weapon: \"Rifle\", rounds: 30 }"}},
      {"Weapon.SetReserveAmmo(1073741825, -3)",
       {"Reserve { who: 4, weapon: \"Rifle\", rounds: 0 }"}},
      {"Weapon.SetReserveAmmo(1073741825, 1e20)",
       {"Reserve { who: 4, weapon: \"Rifle\", rounds: 4294967295 }"}},
      {"Weapon.SetReserveAmmo(1073741825)", {}},
      {"Weapon.SetReserveAmmo(4, 5)", {}},
      {"Human.Inventory.DropWeapon(1073741827)", {}},
      {"Human.Inventory.DropWeapon(nil, 1073741827)",
       {"DropWeapon { who: 4, weapon: \"Pistol\" }"}},
      {"Human.Inventory.DropWeapon(nil, 1073741827)", {}},
      {"Object.GetName(1073741827)", {}, "1:\"Pistol\""},
      {"Human.Inventory.GetSecondaryWeapon(4)", {}, "1:nil"},
      {"Human.Inventory.SetAllWeapons(4, {'Rifle', 'Knife'})",
       {"Loadout { who: 4, weapons: [\"Rifle\", \"Knife\"] }"}},
      {"Object.GetName(1073741825), Object.GetName(1073741826)", {}, "2:nil,nil"},
      {"Human.Inventory.GetAllWeapons(4)", {}, "1:{1=guid:1073741828 2=guid:1073741829}"},
      {"Human.Inventory.SetAllWeapons(4, {})", {"Loadout { who: 4, weapons: [] }"}},
      {"Human.Inventory.GetAllWeapons(4), Human.Inventory.GetAllWeapons('x')", {}, "2:{},{}"},
      {"Human.Inventory.SetAllWeapons(4)", {}},
      {"Human.Inventory.SetAllWeapons(50, {'Rifle'})",
       {"Loadout { who: 50, weapons: [\"Rifle\"] }"}},
      {"Object.GetPosition(1073741830)", {}, "3:0,0,0"},
      {"Human.Inventory.ReloadAll(4)", {}, "0:"},
      {"Human.Inventory.EquipWeapon(4)", {}, "0:"},
  };
  testing::expect_calls(*host, calls);
}

}  // namespace
}  // namespace kq::game
