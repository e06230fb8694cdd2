#pragma once
// Log prefixes of the asset library's lines.
#include <string_view>

namespace kq::assets {

// A movie shape that passed the triangle limit: "flash: shape <id> stopped at <n> triangles".
inline constexpr std::string_view kShapeLog = "flash: shape ";

}  // namespace kq::assets
