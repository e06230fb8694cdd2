#pragma once
// Log prefixes of the renderer's lines.
#include <string_view>

namespace kq::render {

inline constexpr std::string_view kGpuErrorLog = "gpu error: ";
inline constexpr std::string_view kDeviceLostLog = "gpu device lost: ";

}  // namespace kq::render
