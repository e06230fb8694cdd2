/*
 * Checks the debug text of the step's record types, which are compared as exact strings. Structs
 * print their name and each field, enums print the bare name of their value, and vectors, pairs
 * and nested records print their parts by the same rules. A renamed field or a changed order
 * therefore fails here.
 */
#include "kq-alpha/game/step_records.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::game {
namespace {

TEST(StepRecords, DebugTexts) {
  EXPECT_EQ(kq::debug(Counts{3, 1, 2}), "Counts { pickups: 3, crates: 1, emplaced: 2 }");
  EXPECT_EQ(kq::debug(Refill{30, 2, 9}), "Refill { rifle: 30, launcher: 2, grenades: 9 }");
  // The hex form reaches the fields inside the record: 30 becomes 1e, while 2 and 9 look the same
  // in both bases.
  EXPECT_EQ(kq::format("{:x?}", Refill{30, 2, 9}),
            "Refill { rifle: 1e, launcher: 2, grenades: 9 }");
  const std::pair<PickupMode, const char*> modes[] = {
      {PickupMode::Walk, "Walk"}, {PickupMode::TakeAmmo, "TakeAmmo"}, {PickupMode::Equip, "Equip"}};
  for (const auto& [m, text] : modes) EXPECT_EQ(kq::debug(m), text);
  const std::pair<GunKind, const char*> kinds[] = {
      {GunKind::Rifle, "Rifle"}, {GunKind::Rpg, "Rpg"}, {GunKind::GrenadeLauncher, "GrenadeLauncher"}};
  for (const auto& [k, text] : kinds) EXPECT_EQ(kq::debug(k), text);
  EXPECT_EQ(kq::debug(std::vector<PropReaction>{PropReaction::None, PropReaction::Block,
                                                PropReaction::Move, PropReaction::Vanish,
                                                PropReaction::Break}),
            "[None, Block, Move, Vanish, Break]");
  EXPECT_EQ(kq::debug(std::pair{PropReaction::Break, true}), "(Break, true)");
  EXPECT_EQ(kq::debug(PropsCheckHit::Tank), "Tank");
  // A value without an enumerator prints as its number.
  EXPECT_EQ(kq::debug(static_cast<GunKind>(7)), "7");
  // Whole floats keep their ".0" and integers do not, which tells (1000.0, 10.0) from the 30 in
  // rounds. The 0x51 prints in decimal, 5 * 16 + 1 = 81.
  const Hits hits{{1000.0f, 10.0f}, {32000.0f, 8.0f}, {30, 6.5f}, {{100.0f, 0}, {0.1f, 0x51}}};
  EXPECT_EQ(kq::debug(hits),
            "Hits { vehicle: (1000.0, 10.0), tank: (32000.0, 8.0), rounds: (30, 6.5), blast: "
            "[(100.0, 0), (0.1, 81)] }");
}

}  // namespace
}  // namespace kq::alpha::game
