#pragma once
// The small values the world step's phases pass round and write into their log lines.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::game {

// Rounds a list of pickups would give her rifle, her launcher (the second weapon) and her
// grenades: the count combat makes of a pickup's contents.
using Refill = combat::PickupRounds;

// Loose pickups, supply crates and emplaced guns in play.
struct Counts {
  std::uint32_t pickups = 0;
  std::uint32_t crates = 0;
  std::uint32_t emplaced = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// How a pickup is taken: by walking over it, by `use` for its ammunition, or by `use` to equip
// a weapon she does not hold.
enum class PickupMode : std::uint8_t { Walk = 0, TakeAmmo = 1, Equip = 2 };

// The kind of a weapon slot.
enum class GunKind : std::uint8_t { Rifle = 0, Rpg = 1, GrenadeLauncher = 2 };
inline constexpr std::uint8_t kNoGunKind = 255;

// How the props check hits each prop.
enum class PropsCheckHit : std::uint8_t { Vehicle = 0, Gun = 1, Blast = 2, Tank = 3 };

// What a prop did when it was hit.
enum class PropReaction : std::uint8_t { None = 0, Block = 1, Move = 2, Vanish = 3, Break = 4 };

// The strength of each kind of hit the props check deals.
struct Hits {
  std::pair<float, float> vehicle{0.0f, 0.0f};  // (mass in kg, speed in m/s)
  std::pair<float, float> tank{0.0f, 0.0f};
  std::pair<std::uint32_t, float> rounds{0, 0.0f};     // (count, damage a round)
  std::vector<std::pair<float, std::uint32_t>> blast;  // (damage, damage key) per rocket blast
  friend bool operator==(const Hits&, const Hits&) = default;
};

void debug_fmt(DebugFormatter& f, const Counts& c);
void debug_fmt(DebugFormatter& f, PickupMode m);
void debug_fmt(DebugFormatter& f, GunKind k);
void debug_fmt(DebugFormatter& f, PropsCheckHit h);
void debug_fmt(DebugFormatter& f, PropReaction r);
void debug_fmt(DebugFormatter& f, const Hits& h);

}  // namespace kq::alpha::game

namespace kq::alpha::combat {
// `Refill { rifle: 30, launcher: 2, grenades: 9 }`, as the step's log lines print it.
void debug_fmt(DebugFormatter& f, const PickupRounds& r);
// `SlotRounds { slot: Rifle, rounds: 30 }`: what a pickup gives when taken up.
void debug_fmt(DebugFormatter& f, WeaponSlot s);
void debug_fmt(DebugFormatter& f, const SlotRounds& r);
}  // namespace kq::alpha::combat
