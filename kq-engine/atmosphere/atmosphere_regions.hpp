/*
 * Declares the region lists and the state for blending between atmosphere settings. A caller reads
 * the regions once, keeps one AtmosphereBlend, advances it with step_atmosphere_blend and asks
 * atmosphere_transition_state for the look to show. set_region_atmosphere influences later steps
 * through the overrides held in that state.
 */
#pragma once
// Atmosphere regions and the look that blends between their settings as the watched position
// moves; the music and ambience regions read the same way.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-engine/atmosphere/atmosphere.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::engine {

class AssetStore;

struct AtmosphereRegion {
  std::string name;
  std::vector<OutlinePoint> polygon;
  std::vector<std::pair<std::uint32_t, Atmosphere>> settings;  // (name hash, setting), row order
  std::uint32_t id = 0;
  // Decides between overlapping regions: the smaller area wins.
  float area = 0.0f;
};

struct SoundRegion {
  // Either sound may be none independently of the other.
  std::optional<std::uint32_t> music;
  std::optional<std::uint32_t> ambience;
  std::string name;
  std::vector<OutlinePoint> polygon;
  std::uint32_t id = 0;
  float area = 0.0f;
  friend bool operator==(const SoundRegion&, const SoundRegion&) = default;
};

std::vector<AtmosphereRegion> read_atmosphere_regions(const assets::ComponentDb& db, AssetStore& store);
std::vector<AtmosphereRegion> read_atmosphere_regions(const assets::ComponentDb& db, AssetStore& store,
                                                      const AtmosphereSwitches& switches);
std::vector<SoundRegion> read_music_regions(const assets::ComponentDb& db, AssetStore& store);
SoundRegion new_music_region(std::uint32_t id, std::string name, std::vector<OutlinePoint> polygon);

// Both members are positions, in the region list and in that region's settings. They lose their
// meaning if the list is reordered or rebuilt, and equality compares positions, not the settings'
// contents.
struct RegionChoice {
  std::size_t region = 0;
  std::size_t setting = 0;
  friend bool operator==(const RegionChoice&, const RegionChoice&) = default;
};
// Carries no data, so two of them always compare equal and staying on the default never counts as
// a change.
struct IslandDefault {
  friend bool operator==(const IslandDefault&, const IslandDefault&) = default;
};
using AtmosphereChoice = std::variant<IslandDefault, RegionChoice>;

// Changed by step_atmosphere_blend and set_region_atmosphere. The look itself is not stored; it is
// derived from `from`, `target` and the two times.
struct AtmosphereBlend {
  std::optional<AtmosphereChoice> current;  // none: unset
  // A copy of the chosen setting, so the blend needs no access to the region list between steps.
  // It has no meaning while `current` is unset.
  Atmosphere target;
  std::map<std::uint32_t, std::uint32_t> overrides;  // region id to setting name hash
  // The look at the moment of the last change, possibly itself a mixture; none means no blend.
  std::optional<Atmosphere> from;
  // Time since the last change, in the unit of `dt` and `interpolate_time`. It keeps growing after
  // the blend has ended.
  float elapsed = 0.0f;
  float duration = 0.0f;
  // Read when a choice changes, so setting it does not cut short a blend already running.
  bool immediate = false;
};

// None: the island default.
std::optional<RegionChoice> select_atmosphere_setting(const AtmosphereBlend& blend,
                                                      const std::vector<AtmosphereRegion>& regions,
                                                      const std::array<float, 3>& position);
bool set_region_atmosphere(AtmosphereBlend& blend, const std::vector<AtmosphereRegion>& regions,
                           std::uint32_t region_id, std::string_view setting);
// None means the choice is unchanged, even if a blend is still in progress.
std::optional<AtmosphereChoice> step_atmosphere_blend(AtmosphereBlend& blend, const Atmosphere& island_default,
                                                      const std::vector<AtmosphereRegion>& regions,
                                                      const std::array<float, 3>& position, float dt);
Atmosphere atmosphere_transition_state(const AtmosphereBlend& blend, const Atmosphere& island_default);
// t is clamped to 0 to 1, from a to b.
Atmosphere lerp_atmosphere(const Atmosphere& a, const Atmosphere& b, float t);

// The world step's line for a reported change.
std::string atmosphere_change_line(const AtmosphereChoice& choice,
                                   const std::vector<AtmosphereRegion>& regions,
                                   const Atmosphere& island_default);

}  // namespace kq::engine
