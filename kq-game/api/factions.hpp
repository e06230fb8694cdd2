#pragma once
// The nine faction names the host knows, and the faction of a script's word or of an object.
#include <array>
#include <optional>
#include <string_view>

#include "kq-game/host/object_record.hpp"

namespace kq::game {

// In the order every look-up tries them ("Guerilla" with one r).
inline constexpr std::array<std::string_view, 9> kFactionNames = {
    "Allied", "China", "Civ", "Guerilla", "OC", "Pirate", "PMC", "VZ", "Police"};

// The faction a word names: trimmed of white space, compared without regard to ASCII case.
std::optional<std::string_view> faction_from_word(std::string_view word);
// The faction of an object: by its faction hash, else by its name's first word.
std::optional<std::string_view> record_faction(const ObjectRecord& record);

}  // namespace kq::game
