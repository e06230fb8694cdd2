// The fighting runs of the picture run on the fixture kit's small island with its fighting
// extras. The gates run on the gatehouse: its gate is found with the crate half inside its box,
// and brought down four times into its two halves, the crate holding one half up until the
// last try takes it away; two runs launch the halves alike and find the same. The fight
// run on the barracks: she shoots its soldier dead. The demolish run on the watch house: it
// comes down. Each run is a suite of its own, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// The first line that starts with `head`, or an empty one.
std::string on_first(const std::vector<std::string>& lines, const std::string& head) {
  for (const auto& l : lines)
    if (l.starts_with(head)) return l;
  return {};
}

// The lines that start with `head`, in order.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.starts_with(head)) out.push_back(l);
  return out;
}

TEST(GatesOnTheGatehouse, TheGateComesDownIntoItsHalvesTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.gatehouse = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--gates"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = masked_lines(run.err, {"gate"});
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines[0], "gates: 1 placed: 0x3000 at [200.0, 7.0, 230.0]") << run.err;
    // The crate shares the gate's box; the island's terrain and the crate's body meet it (in the
    // order the physics world holds them, which depends on whether the terrain's cell or the
    // props came in first).
    const auto in_box = starting(lines, "gate 1: ");
    ASSERT_EQ(in_box.size(), 2u) << run.err;
    EXPECT_EQ(in_box[0],
              "gate 1: 1 other models in its box, biggest first: 0x3001 (template 320f7a0c) of Gate Crate at "
              "[202.0, 7.0, 229.8], 1.0x1.0x1.0 m, 60% inside, in the way");
    EXPECT_TRUE(in_box[1].starts_with("gate 1: 2 statics in its box: ")) << in_box[1];
    for (const char* owner : {"terrain cell 1bed6de5", "state layer entity 00003001, model 320f7a0c of Gate Crate"})
      EXPECT_NE(in_box[1].find(owner), std::string::npos) << in_box[1];
    std::vector<std::string> key{lines[0], in_box[0]};
    // Every try breaks the gate into its halves, each starting where its node stands.
    for (const std::string try_ : {"1 (1 times as fast)", "2 (0.6 times as fast)", "3 (1.6 times as fast)",
                                   "4 (1 times as fast, alone)"}) {
      const auto set_off = starting(lines, "gate 1, try " + try_ + ", blast at [200.0, 8.3, 230.0]: sets off: n2 "
                                           "2.9x3.0x0.6 at -1.5,1.5,0.0 lift 0.0 ");
      ASSERT_EQ(set_off.size(), 1u) << try_ << "\n" << run.err;
      EXPECT_NE(set_off[0].find("; n3 2.9x3.0x0.6 at 1.5,1.5,0.0 lift 0.0 "), std::string::npos) << set_off[0];
      key.push_back(set_off[0]);
    }
    // Its walls have sunk two seconds on; the crate holds the east half up until the last try
    // takes it out of the box.
    const auto on = [&](const std::string& head) { return on_first(lines, head); };
    EXPECT_NE(on("gate 1, try 1: 2 s on: ").find("intact walls sunk 3.0 of 3.0 m after 2.0 s, under"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(on("gate 1, try 1: 2 s on, ").starts_with("gate 1, try 1: 2 s on, 1 pieces within 2.5 m"))
        << run.err;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "gate 1, alone: took down 1 other models and 0 island statics"),
              lines.end())
        << run.err;
    EXPECT_EQ(on("gate 1, try 4: 2 s on, "), "gate 1, try 4: 2 s on, 0 pieces within 2.5 m of where they started: ")
        << run.err;
    for (const std::string name : {"without", "rest", "pieces", "2s", "8s", "alone-2s", "alone-8s"})
      EXPECT_TRUE(fs::exists(run.dir / (fs::path(run.picture).stem().string() + "-gate1-" + name + ".ppm")))
          << name;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    // Where the halves come to rest may differ between runs by a tenth of a metre (the order of
    // the static bodies above): the lines compared are the launches and what the tries found.
    key.push_back(on("gate 1, alone: "));
    for (const std::string head : {"gate 1, try 1: 2 s on, ", "gate 1, try 4: 2 s on, "})
      key.push_back(on(head).substr(0, on(head).find(" of where")));
    seen.push_back(key);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

// The barracks' soldier comes in as a story character on her model, fighting her, aiming as
// his AI block says; she is put 25 m from him, her aim meets his chest, and the rifle kills
// him, his body left lying; one of his rounds hits her first. Her first shot leaves from the
// barrel tip of the rifle model in her hands. His model comes from a loader thread, which the
// run waits for before each tick, so both runs log the same lines and draw the same picture.

TEST(FightWithTheSoldier, SheShootsTheBarracksSoldierDeadTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--fight", "--fight-wait", "1"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = masked_lines(run.err, {"fight: ", "people: Vz Soldier 1 ", "drop: "});
    ASSERT_GE(lines.size(), 11u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("fight: shooting the soldier at [")) << run.err;
    // His aim is his template's AI block's.
    EXPECT_EQ(lines[1], "fight: his accuracy 0.80; his burst 2.25 a pellet (no weapon of his own)")
        << run.err;
    EXPECT_TRUE(lines[2].ends_with("alive true landed true; world between at None")) << run.err;
    EXPECT_EQ(lines[3], "fight: aim hits person 0 at 23.7 m (target 0)") << run.err;
    // Her rifle has no template of its own: the island's one weapon template stands in, and its
    // model in her hands gives the muzzle, not the fallback 1.4 m above her feet.
    EXPECT_TRUE(lines[4].starts_with("fight: her first shot leaves from [")) << lines[4];
    EXPECT_EQ(lines[4].find("fallback"), std::string::npos) << run.err;
    EXPECT_TRUE(lines[4].ends_with(
        kq::format(" m above her feet, at the barrel tip of Fixture Rifle (model {:08x})",
                   kq::assets::testing::small_island::kRifleModel)))
        << lines[4];
    EXPECT_EQ(lines[4].find(", 1.40 m above her feet"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "fight: soldier alive false, hp -8") << run.err;
    // His bursts hit her meanwhile: his pellet's damage comes off her health.
    EXPECT_EQ(lines[6], "fight: 1 of his rounds hit her for 2.25; her health 100.00 -> 97.75") << run.err;
    EXPECT_TRUE(lines[8].ends_with("1 of 1 people dead (1 limp), 0 soldiers alert")) << run.err;
    EXPECT_EQ(starting(lines, "people: Vz Soldier 1 "),
              (std::vector<std::string>{"people: Vz Soldier 1 (template Vz Soldier 1, as Vz Soldier 1) stands in "
                                        "its template's own model 15d89832, fights, gun none of its own (the AK47 "
                                        "stands in)"}))
        << run.err;
    EXPECT_EQ(starting(lines, "drop: ").size(), 1u) << run.err;
    EXPECT_EQ(starting(lines, "fight: body drawn: ").size(), 1u) << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

// The same fight with the soldier's template linking a weapon of its own: his walker record's
// weapon record, not his template (which still carries no gun), is what his bursts fire, and
// each of his rounds that hits her takes that weapon's round's damage (its "Bullet" class has
// a "Hero" factor of 1) off her health instead of the default pellet's.
TEST(FightWithTheSoldier, HisBurstsFireHisWalkerRecordsOwnWeaponTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  island.soldier_own_weapon = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--fight", "--fight-wait", "1"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = masked_lines(run.err, {"fight: ", "people: Vz Soldier 1 "});
    EXPECT_EQ(on_first(lines, "fight: his accuracy "),
              kq::format("fight: his accuracy 0.80; his burst 1 pellets of 4 from weapon Some({})",
                         kq::assets::testing::small_island::kFixtureSmg))
        << run.err;
    EXPECT_TRUE(on_first(lines, "people: Vz Soldier 1 ").ends_with("gun none of its own (the AK47 stands in)"))
        << run.err;
    // Every round of his that hits her takes 4.
    const std::string taken = [&] {
      for (const auto& l : starting(lines, "fight: "))
        if (l.find(" of his rounds hit her for ") != std::string::npos) return l;
      return std::string();
    }();
    unsigned rounds = 0;
    float damage = 0, before = 0, after = 0;
    ASSERT_EQ(std::sscanf(taken.c_str(), "fight: %u of his rounds hit her for %f; her health %f -> %f", &rounds,
                          &damage, &before, &after),
              4)
        << run.err;
    EXPECT_GT(rounds, 0u) << run.err;
    EXPECT_FLOAT_EQ(damage, 4.0f * static_cast<float>(rounds)) << taken;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

// The watch house is the nearest building with health and a collapse; one rocket takes its 100
// health and brings it down, its wreck's walls sinking until they are under by 6 s.
TEST(DemolishTheWatchHouse, OneRocketBringsItDownTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.collapsing_building = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--demolish", "3"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = masked_lines(run.err, {"demolish: ", "destruct: "});
    EXPECT_EQ(starting(lines, "demolish: object ").size(), 1u) << run.err;
    EXPECT_TRUE(
        on_first(lines, "demolish: object ")
            .starts_with(R"(demolish: object 1 model cbed7c59 template cbed7c59 Some("Watch House") at [230.0, 7.0, 240.0])"))
        << run.err;
    const auto rockets = starting(lines, "demolish: rocket ");
    ASSERT_EQ(rockets.size(), 1u) << run.err;
    EXPECT_TRUE(rockets[0].ends_with("; damage 100")) << rockets[0];
    EXPECT_TRUE(on_first(lines, "destruct: ")
                    .starts_with("destruct: object 1, model cbed7c59 at [230.0, 7.0, 240.0] (Watch House) broken at "))
        << run.err;
    for (const std::string moment : {"1s", "2s", "6s"}) {
      EXPECT_TRUE(on_first(lines, "demolish: " + moment + ": taken ").starts_with("demolish: " + moment + ": taken true"))
          << run.err;
      EXPECT_TRUE(fs::exists(run.dir / (fs::path(run.picture).stem().string() + "-" + moment + ".ppm"))) << moment;
    }
    EXPECT_EQ(on_first(lines, "demolish: 6s: 0xa0000001 "),
              "demolish: 6s: 0xa0000001 (cbed7c59) at [230.0, 7.0, 240.0], wrecked; intact walls sunk 5.0 of 5.0 m "
              "after 5.5 s, under")
        << run.err;
    EXPECT_TRUE(fs::exists(run.dir / (fs::path(run.picture).stem().string() + "-before.ppm")));
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
