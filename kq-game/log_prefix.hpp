#pragma once
// Log prefixes of the script host's own lines on standard error and in the host logs.
#include <string_view>

namespace kq::game {

inline constexpr std::string_view kSkipModePrefix = "skip mode: ";
inline constexpr std::string_view kSavePrefix = "save: ";
inline constexpr std::string_view kFreeSupportPrefix = "free support items: ";
inline constexpr std::string_view kScriptPrefix = "script: ";
inline constexpr std::string_view kArchivePrefix = "archive: ";

}  // namespace kq::game
