/*
 * Derives properties from names: the bullet impact effect of a surface hash, the width of a road
 * and whether a name marks AI collision. The effect comes from a fixed table compiled into the
 * code, the width from digits beside the word road, and both have a fallback, so a caller gets a
 * usable value for unknown input.
 */
#include "kq-engine/world/name_rules.hpp"

#include <array>
#include <optional>
#include <string>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

struct SurfaceEffect {
  assets::NameHash surface;
  std::string_view effect;
};

// The views point at string literals, so an effect name handed out stays valid for the whole run.
constexpr std::string_view kMetal = "global_particle_impact_bullet_metal";
constexpr std::string_view kWood = "global_particle_impact_bullet_wood";
constexpr std::string_view kBrick = "global_particle_impact_bullet_brick";
constexpr std::string_view kDirt = "global_particle_impact_bullet_dirt";
constexpr std::string_view kStone = "global_particle_impact_bullet_stone";
constexpr std::string_view kLeaves = "global_particle_impact_bullet_leaves";
constexpr std::string_view kWater = "global_particle_impact_bullet_water";
constexpr std::string_view kGeneric = "global_particle_impact_generic_nodamage";

// Searched in this order; the first equal hash wins.
constexpr std::array<SurfaceEffect, 20> kSurfaceEffects = {{
    {assets::hash_name("METAL"), kMetal},
    {assets::hash_name("WOOD"), kWood},
    {assets::hash_name("GENERIC"), kWood},
    {assets::hash_name("BRICK"), kBrick},
    {assets::hash_name("BRICK_PLASTER"), kBrick},
    {assets::hash_name("DIRT"), kDirt},
    {assets::hash_name("SAND"), kDirt},
    {assets::hash_name("GRASS"), kDirt},
    {assets::hash_name("TERRAIN_DIRT"), kDirt},
    {assets::hash_name("TERRAIN_SAND"), kDirt},
    {assets::hash_name("TERRAIN_GRASS"), kDirt},
    {assets::hash_name("CONCRETE"), kStone},
    {assets::hash_name("TERRAIN_CONCRETE"), kStone},
    {assets::hash_name("ROCK"), kStone},
    {assets::hash_name("TERRAIN_ROCK"), kStone},
    {assets::hash_name("ASPHALT"), kStone},
    {assets::hash_name("TERRAIN_ASPHALT"), kStone},
    {assets::hash_name("CERAMIC"), kStone},
    {assets::hash_name("VEGETATION"), kLeaves},
    {assets::hash_name("WATER"), kWater},
}};

// A width parsed from a run of digits, when it lies in 3..40.
std::optional<float> width_in_range(std::string_view digits) {
  auto v = parse_int<std::uint32_t>(digits);
  // Both limits are included: 3 and 40 pass, 2 and 41 do not.
  if (!v || *v < 3 || *v > 40) return std::nullopt;
  return static_cast<float>(*v);
}

}  // namespace

ImpactEffect impact_effect_for_surface(std::uint32_t surface) {
  for (const auto& row : kSurfaceEffects) {
    if (row.surface == surface) return {row.effect, true};
  }
  // The false flag marks a surface missing from the table. GENERIC has a row of its own and so
  // gets the wood effect, not this one.
  return {kGeneric, false};
}

float road_width_from_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  const std::string_view s = lower;
  if (auto at = s.find("road"); at != std::string_view::npos) {
    // In "road12" the digits run from 4 to 6 and give 12.0. Only the first "road" is examined.
    std::size_t end = at + 4;
    while (end < s.size() && ascii_is_digit(s[end])) ++end;
    if (auto w = width_in_range(s.substr(at + 4, end - at - 4))) return *w;
  }
  // Reached when no usable number follows "road": in "12m road" the match is at 2 and begin walks
  // back to 0, giving 12.0.
  if (auto at = s.find("m road"); at != std::string_view::npos) {
    std::size_t begin = at;
    while (begin > 0 && ascii_is_digit(s[begin - 1])) --begin;
    if (auto w = width_in_range(s.substr(begin, at - begin))) return *w;
  }
  // Used when neither form yields a width in range, as for "road50".
  return 8.0f;
}

bool is_ai_collision_name(std::string_view name) {
  return ascii_icontains(name, "aicollision");
}

}  // namespace kq::engine
