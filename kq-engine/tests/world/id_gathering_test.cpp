/*
 * Checks that model and template ids are gathered from weapon and thrown tables in a fixed order,
 * and that emitter records follow their id list, with repeats kept in both cases.
 */
#include "kq-engine/world/id_gathering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kq::engine {
namespace {

// The presence of ai_use, not its contents, makes a weapon count here.
WeaponTemplate weapon(std::optional<std::uint32_t> model, bool ai) {
  WeaponTemplate w;
  w.model = model;
  if (ai) w.ai_use = AiWeaponUse{};
  return w;
}
ThrownTemplate thrown(std::optional<std::uint32_t> model, std::optional<std::uint32_t> trigger) {
  ThrownTemplate t;
  t.model = model;
  t.trigger_template = trigger;
  return t;
}

TEST(AiWeaponRowStep, SelectionAndOrder) {
  EXPECT_TRUE(ai_weapon_row_step({}, {}).empty());
  EntityMap<WeaponTemplate> weapons = {
      {30, weapon(0x300, true)},
      {10, weapon(0x100, true)},
      {20, weapon(0x200, false)},        // flag set, second value 0: nothing
      {40, weapon(std::nullopt, true)},  // no flag
  };
  EntityMap<ThrownTemplate> thrown_map = {
      {5, thrown(0x100, 0x900)},  // 0x100 also in the first table
      {6, thrown(std::nullopt, 0x901)},
  };
  auto ids = ai_weapon_row_step(weapons, thrown_map);
  // Weapons come first by ascending id, then each thrown template's model and trigger. A missing
  // model does not hold back the trigger, as 0x901 shows.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x100, 0x300, 0x100, 0x900, 0x901}));
  // The step leaves 0x100 in twice, so removing duplicates takes this separate sort and unique.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x100, 0x300, 0x900, 0x901}));
}

TEST(CollectEmitterRecords, ListOrderWithRepeats) {
  const std::unordered_map<std::uint32_t, std::string> records = {{5, "five"}, {6, "six"}};
  const std::vector<std::uint32_t> ids = {5, 9, 5};
  // Id 9 has no record and is skipped without leaving a gap.
  EXPECT_EQ(collect_emitter_records(std::span<const std::uint32_t>(ids), records),
            (std::vector<std::string>{"five", "five"}));
}

}  // namespace
}  // namespace kq::engine
