#pragma once
// Log prefixes of the audio engine's lines on standard error.
#include <string_view>

namespace kq::engine {

inline constexpr std::string_view kSoundPrefix = "sound: ";
inline constexpr std::string_view kEnginePrefix = "engine: ";

}  // namespace kq::engine
