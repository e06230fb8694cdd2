#pragma once
// The game's shader programs as the renderer understands them: what each program name says
// about its textures and lighting features. The registry of the 36 known names is built once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kq-core/text.hpp"

namespace kq::engine {

struct Technique {
  std::string name;
  bool specular = false;
  bool normal = false;
  bool emissive = false;
  bool ambient_occlusion = false;
  bool rim = false;
  bool reflection = false;
  bool metal = false;
  bool subsurface = false;
  bool refraction = false;
  // Present only for the terrain-mesh programs: their ground layer count.
  std::optional<std::uint8_t> terrain_layers;
  friend bool operator==(const Technique&, const Technique&) = default;
};
void debug_fmt(DebugFormatter& f, const Technique& t);

inline constexpr std::string_view kTerrainMeshPrefix = "TqTerrainMeshFP";

Technique parse_program_name(std::string_view name);

// The 36 names in registry order.
const std::array<std::string_view, 36>& shader_program_names();

// Name hash to technique; built by the first caller on any thread, then shared read-only.
const std::unordered_map<std::uint32_t, Technique>& shader_program_registry();
const Technique* find_technique(std::uint32_t program);

}  // namespace kq::engine
