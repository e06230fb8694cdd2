// kq-small-island FOLDER [--with PART ...]: writes the fixture kit's small island into FOLDER as
// an install the program can be started on (`kq-alpha --install FOLDER ...`), so that a developer
// without the game's data can see what the tests see. The parts are the island's optional
// additions, by the names `--help` lists.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::assets::testing::SmallIslandOptions;

// One optional addition: the word after --with, the option it turns on, and its line in the help.
struct Part {
  const char* name;
  // A pointer to member lets main set any option through the table, without a branch for each
  // name.
  bool SmallIslandOptions::*flag;
  const char* what;
};

// Both the help text and the argument lookup run over this table, so an entry here is all that
// main needs to accept a new part. The "takes" notes are only text for the reader; nothing here
// parses them.
constexpr Part kParts[] = {
    {"parked-car", &SmallIslandOptions::parked_car, "a drivable car parked beside her, with its hijack"},
    {"car-traffic", &SmallIslandOptions::car_traffic, "a spawner that orders the car with its crew (takes parked-car)"},
    {"crewed-car", &SmallIslandOptions::crewed_car, "a car template the scripts spawn with its crew (takes car-traffic)"},
    {"soldier", &SmallIslandOptions::fighting_soldier, "a hostile soldier at the barracks, and a rifle"},
    {"gatehouse", &SmallIslandOptions::gatehouse, "a gate that collapses, and a crate"},
    {"watch-house", &SmallIslandOptions::collapsing_building, "a building that collapses"},
    {"barrels", &SmallIslandOptions::barrels_explode, "barrels that explode"},
    {"crates", &SmallIslandOptions::crate_stacks, "two crate stacks beside her"},
    {"sounds", &SmallIslandOptions::sounds, "the island's sounds, with an ambience region"},
    {"loading-screen", &SmallIslandOptions::loading_screen, "the front end's strings and the loading movie"},
    {"shore", &SmallIslandOptions::shore, "the ground sloping east under the sea"},
    {"launchers", &SmallIslandOptions::launcher_models, "the rocket and grenade launchers' models"},
    {"bomber", &SmallIslandOptions::bomber, "the tilt-rotor as a bomber the scripts can spawn, and its bomb"},
    {"boat", &SmallIslandOptions::boat, "a patrol boat the scripts can spawn on the sea (takes shore)"},
    {"lookout", &SmallIslandOptions::lookout, "a crate 74 m over her start in a layer the scripts load (takes gatehouse)"},
    {"hand-grips", &SmallIslandOptions::hand_grips, "her figure's hands and grip bone, to hold her weapon"},
    {"guerillas", &SmallIslandOptions::guerilla_camp, "two guerillas standing together, in a layer the boot script loads"},
    {"sentry-post", &SmallIslandOptions::sentry_post, "a post whose template seats a soldier, in a layer the scripts load"},
};

// Goes to stdout when help was asked for and to stderr after a wrong call, so that normal output
// isn't mixed with complaints.
void usage(std::FILE* to) {
  std::fprintf(to, "usage: kq-small-island FOLDER [--with PART ...]\n"
                   "Writes the test island as an install in FOLDER (data/vz.wad and what the parts add).\n"
                   "Parts:\n");
  // The name column is 15 wide and the longest name, loading-screen, has 14 letters; a longer one
  // would push its description out of line.
  for (const Part& p : kParts) std::fprintf(to, "  %-15s %s\n", p.name, p.what);
}

}  // namespace

// Exits with 0 after writing or showing help, 1 when the island could not be written, and 2 when
// the arguments are wrong.
int main(int argc, char** argv) {
  SmallIslandOptions options;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--with") {
      // Moves on to the part's name, so the loop does not take it for the folder. Each --with
      // takes exactly one name, and further parts need their own --with.
      if (++i == argc) {
        std::fprintf(stderr, "kq-small-island: --with needs a part\n");
        return 2;
      }
      const Part* found = nullptr;
      for (const Part& p : kParts)
        if (std::strcmp(p.name, argv[i]) == 0) found = &p;
      if (found == nullptr) {
        std::fprintf(stderr, "kq-small-island: no part named %s\n", argv[i]);
        usage(stderr);
        return 2;
      }
      // Setting the flag again does no harm, so a part may be repeated.
      options.*(found->flag) = true;
    } else if (folder == nullptr && !arg.starts_with("-")) {
      // Only the first plain argument is the folder; a second one falls through to the error
      // below. A folder whose name starts with a dash has to be written with a path, such as
      // ./-name.
      folder = argv[i];
    } else {
      std::fprintf(stderr, "kq-small-island: unexpected argument %s\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  if (folder == nullptr) {
    usage(stderr);
    return 2;
  }
  // The car's crew needs the car.
  if (options.car_traffic) options.parked_car = true;
  std::filesystem::path path;
  try {
    path = kq::assets::testing::write_small_island(folder, options);
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "kq-small-island: could not write into %s: %s\n", folder, e.what());
    return 1;
  }
  // The result is checked on disk before success is reported. With an error code file_size does
  // not throw but returns the largest value, so a missing file passes the comparison with 0 and is
  // caught by ec.
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 || ec) {
    std::fprintf(stderr, "kq-small-island: could not write %s\n", path.string().c_str());
    return 1;
  }
  std::printf("kq-small-island: wrote %s\n", path.string().c_str());
  return 0;
}
