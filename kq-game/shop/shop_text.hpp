#pragma once
// Small text tests of the HUD's readers.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kq::game {

// Whether the text ends in "cpl" (lower case only).
inline bool ends_with_cpl(std::string_view text) { return text.ends_with("cpl"); }

// The first text that, trimmed of white space, begins with "[" and holds a "]"; trimmed.
std::optional<std::string> first_bracketed_entry(std::span<const std::string> texts);

}  // namespace kq::game
