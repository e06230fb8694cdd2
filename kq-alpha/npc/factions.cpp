/*
 * Turns unit names and script words into three-letter faction codes and keeps the people's
 * `hostile` flags in step with the state that decides them. That state is the set of hostile
 * factions, the pursuits by code, the targets and each person's own provocation. The operations
 * that change the set or the pursuits recompute the flags themselves. Code that changes `provoked`
 * or `targets` directly must call update_hostile_flags for the flags to follow.
 */
#include "kq-alpha/npc/factions.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::npc {
namespace {

// Tried in this order; the trailing blank belongs to each beginning.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kUnitBeginnings{{
    {"vz ", "Vza"},
    {"allied ", "All"},
    {"chinese ", "Chi"},
    {"china ", "Chi"},
    {"guerilla ", "Gur"},
    {"guerrilla ", "Gur"},
    {"oc ", "Oil"},
    {"pirate ", "Pir"},
}};

// Compared whole, with no trailing blank, so "chinese" and "guerrilla", known as unit beginnings,
// give no code here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kScriptWords{{
    {"oc", "Oil"},
    {"vz", "Vza"},
    {"china", "Chi"},
    {"allied", "All"},
    {"pirate", "Pir"},
    {"guerilla", "Gur"},
}};

// A missing set and an empty one differ: with none, "Vza" is hostile; with an empty one, no
// faction is hostile through the set.
bool hostile_now(const PeopleState& people, std::string_view code) {
  if (!people.hostile_factions) return code == "Vza";
  return people.hostile_factions->contains(std::string(code));
}

// {"Vza", "Chi"}: the codes in the set's own (ascending) order.
std::string set_text(const std::set<FactionCode>& codes) {
  std::string out = "{";
  bool first = true;
  for (const auto& c : codes) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += c;
    out += '"';
  }
  return out + "}";
}

}  // namespace

std::optional<FactionCode> faction_code_of_unit_name(std::string_view name) {
  // The shortest beginnings, "vz " and "oc ", have three characters, so a shorter name cannot
  // match.
  if (name.size() < 3) return std::nullopt;
  const std::string lower = ascii_lower(name);
  for (const auto& [begin, code] : kUnitBeginnings) {
    if (lower.starts_with(begin)) return FactionCode(code);
  }
  return std::nullopt;
}

std::optional<FactionCode> faction_code_for_script(std::string_view word) {
  const std::string lower = ascii_lower(word);
  for (const auto& [w, code] : kScriptWords) {
    if (lower == w) return FactionCode(code);
  }
  return std::nullopt;
}

// A pursuit counts by its presence, not by its seconds: an entry at 0 still makes the faction
// hostile until it is removed.
bool faction_is_hostile(const PeopleState& people, std::string_view code) {
  return hostile_now(people, code) || people.pursuits.contains(std::string(code));
}

void update_hostile_flags(PeopleState& people) {
  for (auto& p : people.people) {
    // People without a faction code keep the flag they have.
    if (!p.faction) continue;
    const bool target = p.object_id && people.targets.contains(*p.object_id);
    const std::uint8_t hostile =
        (p.provoked != 0 || faction_is_hostile(people, *p.faction) || target) ? 1 : 0;
    if (hostile == p.hostile) continue;
    p.hostile = hostile;
    // Fighting is cleared only on the change from hostile to not hostile; turning hostile does not
    // start a fight here.
    if (hostile == 0) p.fighting = 0;
  }
}

void set_hostile_factions(PeopleState& people, const std::set<FactionCode>& codes) {
  // With no set stored yet this does not return, so even an empty `codes` is stored and ends the
  // "Vza" default.
  if (people.hostile_factions && *people.hostile_factions == codes) return;
  log_line(kq::format("people: factions hostile to her now {}", set_text(codes)));
  people.hostile_factions = codes;
  update_hostile_flags(people);
}

void make_faction_hostile(PeopleState& people, std::string_view code,
                          std::optional<float> seconds) {
  // Infinity stands for "for good". As the larger value wins below, a request never shortens a
  // pursuit: 10 s asked with 30 s left keeps 30, and infinity outlasts both.
  const float given = seconds.value_or(std::numeric_limits<float>::infinity());
  const auto it = people.pursuits.try_emplace(std::string(code), 0.0f).first;
  // A NaN leaves the present value; negative seconds keep the pursuit at 0 for one tick.
  if (!std::isnan(given)) it->second = std::max(it->second, given);
  log_line(kq::format("people: the scripts set {} pursuing her for {:.0} s", code, given));
  update_hostile_flags(people);
}

void expire_faction_hostility(PeopleState& people) {
  // A timed pursuit later set for good holds infinity and not its old seconds, so it ends here
  // too. Finite ones stay, and the flags are recomputed only if something was removed.
  const auto removed = std::erase_if(
      people.pursuits, [](const auto& entry) { return !std::isfinite(entry.second); });
  if (removed > 0) update_hostile_flags(people);
}

}  // namespace kq::alpha::npc
