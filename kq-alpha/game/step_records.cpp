/*
 * Turns the world step's small values into the text its log lines carry. A struct is written
 * through a DebugFormatter::Record, whose fields are chained in print order and closed by
 * finish(). An enum's numeric value picks a name from a table, so each table must list the names
 * in the order of the enumerators.
 */
#include "kq-alpha/game/step_records.hpp"

#include <array>
#include <string_view>

namespace kq::alpha::game {

namespace {

// The variant's name, or its number past the known ones.
template <std::size_t N>
void enum_name(DebugFormatter& f, const std::array<std::string_view, N>& names, std::uint8_t v) {
  // The bound keeps a value cast from outside the enum from reading past the table. With the three
  // PickupMode names, 1 prints TakeAmmo, while 7 prints as the number 7.
  if (v < N)
    f.unit(names[v]);
  else
    f.value(v);
}

}  // namespace

void debug_fmt(DebugFormatter& f, const Counts& c) {
  DebugFormatter::Record(f, "Counts")
      .field("pickups", c.pickups)
      .field("crates", c.crates)
      .field("emplaced", c.emplaced)
      .finish();
}

void debug_fmt(DebugFormatter& f, PickupMode m) {
  enum_name(f, std::array<std::string_view, 3>{"Walk", "TakeAmmo", "Equip"},
            static_cast<std::uint8_t>(m));
}

void debug_fmt(DebugFormatter& f, GunKind k) {
  enum_name(f, std::array<std::string_view, 3>{"Rifle", "Rpg", "GrenadeLauncher"},
            static_cast<std::uint8_t>(k));
}

void debug_fmt(DebugFormatter& f, PropsCheckHit h) {
  enum_name(f, std::array<std::string_view, 4>{"Vehicle", "Gun", "Blast", "Tank"},
            static_cast<std::uint8_t>(h));
}

void debug_fmt(DebugFormatter& f, PropReaction r) {
  enum_name(f, std::array<std::string_view, 5>{"None", "Block", "Move", "Vanish", "Break"},
            static_cast<std::uint8_t>(r));
}

void debug_fmt(DebugFormatter& f, const Hits& h) {
  DebugFormatter::Record(f, "Hits")
      .field("vehicle", h.vehicle)
      .field("tank", h.tank)
      .field("rounds", h.rounds)
      .field("blast", h.blast)
      .finish();
}

}  // namespace kq::alpha::game

namespace kq::alpha::combat {

void debug_fmt(DebugFormatter& f, const PickupRounds& r) {
  // The printed labels differ from the code's names: the record is called Refill, and `second`
  // appears as launcher.
  DebugFormatter::Record(f, "Refill")
      .field("rifle", r.rifle)
      .field("launcher", r.second)
      .field("grenades", r.grenades)
      .finish();
}

void debug_fmt(DebugFormatter& f, WeaponSlot s) {
  static constexpr std::array<std::string_view, 3> kNames{"Rifle", "Rpg", "GrenadeLauncher"};
  // The slot's number is the index into kNames, so the two must keep the same order.
  const auto v = static_cast<std::uint8_t>(s);
  if (v < kNames.size())
    f.unit(kNames[v]);
  else
    f.value(v);
}

void debug_fmt(DebugFormatter& f, const SlotRounds& r) {
  DebugFormatter::Record(f, "SlotRounds").field("slot", r.slot).field("rounds", r.rounds).finish();
}

}  // namespace kq::alpha::combat
