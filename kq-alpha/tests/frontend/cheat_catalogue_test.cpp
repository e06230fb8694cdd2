/*
 * Checks how the cheat window's weapon and vehicle lists are drawn from the world tables. One
 * fixture supplies entries that should be listed beside entries that each fail a different
 * condition. The main test builds the catalogue from it, then changes the inputs step by step and
 * builds again, so later expectations depend on the earlier changes.
 */
#include "kq-alpha/frontend/cheat_catalogue.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::frontend {
namespace {

// Blank covers the no-break space as well as spaces and tabs. Of two spellings that differ only in
// case one survives, here the capitalised one.
TEST(CatalogueNames, BlankNamesGoAndCaseFoldedRepeatsFold) {
  EXPECT_EQ(
      catalogue_names({"rifle", "Pistol", "", " \t", "\u00a0", "pistol", "AK47", "ak47", "Mortar"}),
      (std::vector<std::string>{"AK47", "Mortar", "Pistol", "rifle"}));
}

engine::WorldTables tables() {
  engine::WorldTables t;
  auto weapon = [&](std::uint32_t id, std::string name, std::optional<std::uint32_t> cls) {
    engine::WeaponTemplate w;
    w.name = std::move(name);
    w.equipment_class = cls;
    t.weapon_templates[id] = w;
  };
  weapon(1, "pistol", 3);
  weapon(2, "Pistol", 3);
  // Without an equipment class a weapon is left out even though it has a name.
  weapon(3, "turret_gun", std::nullopt);  // not one to give
  weapon(4, "  ", 3);
  engine::ThrownTemplate grenade;
  grenade.name = "Grenade";
  t.thrown_templates[5] = grenade;
  engine::ThrownTemplate mine;
  mine.name = "mine";
  t.thrown_templates[6] = mine;
  auto vehicle = [&](std::uint32_t id, std::string name, std::uint8_t kind) {
    engine::NameEntry e;
    e.vehicle_kind = kind;
    t.entry_by_id[id] = e;
    t.name_by_id[id] = std::move(name);
  };
  vehicle(10, "jeep", 0);
  vehicle(11, "heli_nomodel", 3);
  vehicle(12, "barge", 4);  // kind 4 is not listed
  vehicle(13, "t72", 1);
  vehicle(14, "marked_boat", 2);
  vehicle(15, "Jeep", 0);
  // Id 16 has an entry of a listed kind but no name in name_by_id, so no row can come of it.
  engine::NameEntry nameless;
  nameless.vehicle_kind = 0;
  t.entry_by_id[16] = nameless;
  return t;
}

TEST(BuildCheatCatalogue, FromTheTemplates) {
  const engine::WorldTables t = tables();
  CheatCatalogueInputs in;
  // The inputs hold a pointer to the tables, so t has to outlive each build.
  in.tables = &t;
  in.install_known = true;
  // A thrown weapon is listed only when a pickup names it, ignoring case: "grenade" admits
  // "Grenade", while "mine" has no pickup and stays out.
  in.pickup_weapons = {"grenade"};
  in.name_marked = [](std::string_view n) { return n == "marked_boat"; };
  in.deliverable = [](std::string_view n) { return n != "heli_nomodel"; };
  in.support = {{"strike", "Air strike", "strike"}};
  const CheatWindow w = build_cheat_catalogue(in);
  EXPECT_EQ(w.weapons, (std::vector<std::string>{"Grenade", "Pistol"}));
  // The marked boat and the undeliverable helicopter are dropped by the two callbacks, the barge
  // by its kind, and the two jeeps fold into one row.
  EXPECT_EQ(w.vehicles, (std::vector<VehicleRow>{{"Jeep", "car"}, {"t72", "tank"}}));
  EXPECT_EQ(w.tab, CheatTab::Weapons);
  EXPECT_TRUE(w.filter.empty());
  EXPECT_FALSE(w.status);
  EXPECT_EQ(cheat_catalogue_summary(w), "2 weapons, 2 vehicles, 1 support items");

  // An unknown install empties the vehicle list but leaves both weapons in place.
  in.install_known = false;
  in.support.clear();
  EXPECT_EQ(cheat_catalogue_summary(build_cheat_catalogue(in)),
            "2 weapons, 0 vehicles, 0 support items");
  in.pickup_weapons.clear();  // no grenade lying about: no thrown weapons
  EXPECT_EQ(build_cheat_catalogue(in).weapons, std::vector<std::string>{"Pistol"});
  EXPECT_EQ(cheat_catalogue_summary(build_cheat_catalogue(CheatCatalogueInputs{})),
            "0 weapons, 0 vehicles, 0 support items");
}

}  // namespace
}  // namespace kq::alpha::frontend
