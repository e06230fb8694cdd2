/*
 * Maps free text and object records to the fixed spellings in kFactionNames. A script's word is
 * trimmed and compared with each name, while a record is judged by its stored hash or, when it has
 * none, by the start of its lower-cased name. Both return views of static strings, so a result
 * outlives its input.
 */
#include "kq-game/api/factions.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/utf8.hpp"

namespace kq::game {

namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Trims Unicode white space at both ends.
std::string_view trim_white_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t i = start;
    if (!is_white_space(next_utf8(s, i))) break;
    start = i;
  }
  s.remove_prefix(start);
  // From the end: find the last character that is not white space.
  size_t end = 0;
  // Scans forward because UTF-8 is decoded from a character's first byte. For "a b " end moves to
  // 1, then 3, and stays there; all-space input leaves it 0.
  for (size_t i = 0; i < s.size();) {
    bool space = is_white_space(next_utf8(s, i));
    if (!space) end = i;
  }
  return s.substr(0, end);
}

}  // namespace

std::optional<std::string_view> faction_from_word(std::string_view word) {
  std::string_view w = trim_white_space(word);
  for (auto name : kFactionNames) {
    if (kq::ascii_iequals(w, name)) return name;
  }
  return std::nullopt;
}

std::optional<std::string_view> record_faction(const ObjectRecord& record) {
  // A stored hash decides alone: when no name hashes to it, the object's name is not tried.
  if (record.faction_hash) {
    for (auto name : kFactionNames) {
      if (assets::hash_name(name) == *record.faction_hash) return name;
    }
    return std::nullopt;
  }
  std::string name = kq::ascii_lower(record.name);
  // The shortest prefixes, such as "vz ", take three bytes, so nothing shorter can match.
  if (name.size() <= 2) return std::nullopt;
  struct Prefix {
    std::string_view prefix;
    std::string_view faction;
  };
  // The closing space makes each prefix a whole word: "China Tank" matches, "Chinatown" does not.
  static constexpr Prefix kPrefixes[] = {
      {"vz ", "VZ"},          {"allied ", "Allied"},       {"chinese ", "China"}, {"china ", "China"},
      {"guerilla ", "Guerilla"}, {"guerrilla ", "Guerilla"}, {"oc ", "OC"},        {"pirate ", "Pirate"}};
  for (const auto& p : kPrefixes) {
    if (std::string_view(name).starts_with(p.prefix)) return p.faction;
  }
  return std::nullopt;
}

}  // namespace kq::game
