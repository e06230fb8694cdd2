#pragma once
// Rules read off names: the bullet impact effect of a surface material, the width a road
// template's name implies, and the objects that collide for the AI only.
#include <cstdint>
#include <string_view>

namespace kq::engine {

struct ImpactEffect {
  std::string_view effect;
  bool known_surface = false;  // the surface is one of the listed materials
  friend bool operator==(const ImpactEffect&, const ImpactEffect&) = default;
};

// The effect for the name hash of a surface material; the generic no-damage effect otherwise.
ImpactEffect impact_effect_for_surface(std::uint32_t surface);

// The width in metres that "road12" or "12m road" in the name gives (3 to 40), else 8.
float road_width_from_name(std::string_view name);

// The name contains "aicollision" in any ASCII case.
bool is_ai_collision_name(std::string_view name);

}  // namespace kq::engine
