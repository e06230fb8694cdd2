// Writes the seed inputs of the kq-alpha fuzz targets with the program's own writers: the
// default settings, a save with every record, and a catalogue.
#include <cstdio>

#include "kq-alpha/settings/cache.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/testing/fuzz_support.hpp"

namespace alpha = kq::alpha;
namespace cat = kq::alpha::catalogue;

// Exits with 2 unless exactly one argument, the folder, is given. A text its writer could not make
// is skipped and the other seeds are still added.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kq::testing::SeedWriter s(argv[1]);
  if (auto text = alpha::config_toml_text(alpha::Config{})) s.add("settings", *text);

  alpha::SaveGame save;
  // Fills the optional records and gives the lists entries, so the seed shows a reader each of
  // those parts; one vehicle is whole and one wrecked.
  save.hero = alpha::Hero{};
  save.player.position = {1.5f, -2.0f, 300.25f};
  save.player.weapon = "ak47";
  save.player.launcher = std::array<std::uint32_t, 2>{3, 12};
  save.vehicles = {{0x1234, {1, 2, 3}, 0.5f, false}, {0x99, {4, 5, 6}, -1.0f, true}};
  save.killed = {7, 8};
  save.pmc = alpha::PmcSave{1500.5, 20, {{"ak47", 3}, {"fuel", -1}}};
  save.scripts = "{[\"a\"]=1,}";
  if (auto text = alpha::save_toml_text(save)) s.add("save", *text);
  // A second save, all defaults, covers the opposite case, with empty lists and no optional
  // records set here.
  if (auto text = alpha::save_toml_text(alpha::SaveGame{})) s.add("save", *text);

  cat::Catalogue c;
  c.vehicles = {{"truck", "vz_veh_truck", 0x10}, {"tank", "vz_veh_tank", 0x11}};
  c.people = {{"vz_hum_soldier", 0x20, true}, {"vz_hum_villager", 0x21, false}};
  c.weapons = {{cat::HandWeapon::Ak47, 0x30}, {cat::HandWeapon::Rpg, 0x31}};
  if (auto text = cat::catalogue_toml_text({123456, 1700000000}, c)) s.add("catalogue", *text);
  return 0;
}
