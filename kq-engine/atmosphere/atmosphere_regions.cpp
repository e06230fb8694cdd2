/*
 * Chooses which atmosphere setting applies at a position and blends the look when that choice
 * changes. The readers build the region lists, select_atmosphere_setting picks a region and
 * setting, and step_atmosphere_blend records the pick in an AtmosphereBlend.
 * atmosphere_transition_state then computes the look to show from that state through
 * lerp_atmosphere, without changing it. Choices are indexes into the region list, so the same list
 * must be passed from step to step.
 */
#include "kq-engine/atmosphere/atmosphere_regions.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/world/world_open_readers.hpp"

namespace kq::engine {
namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Blends component by component: from 2 to 6 at t = 0.25 gives 3. It does not clamp t;
// lerp_atmosphere does that before calling.
template <std::size_t N>
std::array<float, N> lerp(const std::array<float, N>& a, const std::array<float, N>& b, float t) {
  std::array<float, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = lerp(a[i], b[i], t);
  return out;
}

bool same_choice(const AtmosphereChoice& a, const AtmosphereChoice& b) { return a == b; }

// Returns a reference into the region list or to the default, so neither may be changed or
// destroyed while the result is in use.
const Atmosphere& setting_of(const AtmosphereChoice& c, const std::vector<AtmosphereRegion>& regions,
                             const Atmosphere& island_default) {
  if (auto* r = std::get_if<RegionChoice>(&c)) return regions[r->region].settings[r->setting].second;
  return island_default;
}

}  // namespace

std::vector<AtmosphereRegion> read_atmosphere_regions(const assets::ComponentDb& db, AssetStore& store) {
  return read_atmosphere_regions(db, store, current_atmosphere_switches());
}

// One switch snapshot serves all rows, so settings within a list can't differ because a switch
// changed halfway.
std::vector<AtmosphereRegion> read_atmosphere_regions(const assets::ComponentDb& db, AssetStore& store,
                                                      const AtmosphereSwitches& switches) {
  // The world's region records give the shapes and each entity's rows in ascending entity order;
  // here each row is decoded into its setting, keeping row order.
  std::vector<AtmosphereRegion> out;
  const assets::Component* cls = assets::find_component(db, "AtmosphereBase");
  if (!cls) return out;
  const std::uint32_t name_hash = assets::hash_name("Name");
  for (auto& record : read_layer_atmosphere_records(db, store)) {
    std::vector<std::pair<std::uint32_t, Atmosphere>> settings;
    for (const auto& row : record.rows) {
      // A row without a readable name is kept under hash 0, so setting indexes still match the row
      // order.
      const std::uint32_t name = row_word(row, schema_field_offset(*cls, name_hash)).value_or(0);
      settings.emplace_back(name, read_atmosphere_params(*cls, row, switches));
    }
    // The initialiser is positional and must follow the member order of AtmosphereRegion. The
    // record's name and outline are moved out, so they can't be used after this line.
    out.push_back({std::move(record.name), std::move(record.outline), std::move(settings), record.entity, record.area});
  }
  return out;
}

std::vector<SoundRegion> read_music_regions(const assets::ComponentDb& db, AssetStore& store) {
  std::vector<SoundRegion> out;
  for (auto& r : read_layer_music_records(db, store)) {
    // Positional again: music and ambience come first, then name, outline, entity and area, as
    // SoundRegion declares them.
    out.push_back({r.music, r.ambience, std::move(r.name), std::move(r.outline), r.entity, r.area});
  }
  return out;
}

SoundRegion new_music_region(std::uint32_t id, std::string name, std::vector<OutlinePoint> polygon) {
  SoundRegion r;
  r.id = id;
  r.name = std::move(name);
  // The area must be computed before the next line moves the outline away. Music and ambience stay
  // none.
  r.area = outline_area(polygon);
  r.polygon = std::move(polygon);
  return r;
}

// Works in two stages: find the region, then the setting inside it. The setting comes from the
// region's override if it names one that exists there, else from the one called "Default", else
// from the first row.
std::optional<RegionChoice> select_atmosphere_setting(const AtmosphereBlend& blend,
                                                      const std::vector<AtmosphereRegion>& regions,
                                                      const std::array<float, 3>& p) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const auto& r = regions[i];
    // Containment is tested on x and z alone, so height plays no part. A region without an outline
    // can't be chosen.
    if (r.polygon.empty() || !outline_contains(r.polygon, p[0], p[2])) continue;
    // The smallest containing region wins, so a small area nested in a large one takes over: of
    // areas 500 and 80, the 80 is chosen. On a tie the earlier region stays.
    if (!best || total_cmp(r.area, regions[*best].area) < 0) best = i;
  }
  if (!best) return std::nullopt;
  const auto& r = regions[*best];
  auto find = [&](std::uint32_t hash) -> std::optional<std::size_t> {
    for (std::size_t s = 0; s < r.settings.size(); ++s) {
      if (r.settings[s].first == hash) return s;
    }
    return std::nullopt;
  };
  if (auto o = blend.overrides.find(r.id); o != blend.overrides.end()) {
    // An override whose hash is not among the settings falls through to "Default" rather than
    // failing.
    if (auto s = find(o->second)) return RegionChoice{*best, *s};
  }
  if (auto s = find(assets::hash_name("Default"))) return RegionChoice{*best, *s};
  return RegionChoice{*best, 0};
}

// Stores an override only after finding the setting in the region, and returns false with the
// overrides untouched otherwise. The first region with the id decides. Nothing changes on screen
// until the next step_atmosphere_blend picks up the new choice.
bool set_region_atmosphere(AtmosphereBlend& blend, const std::vector<AtmosphereRegion>& regions,
                           std::uint32_t region_id, std::string_view setting) {
  const std::uint32_t hash = assets::hash_name(setting);
  for (const auto& r : regions) {
    if (r.id != region_id) continue;
    for (const auto& [h, _] : r.settings) {
      if (h == hash) {
        blend.overrides[region_id] = hash;
        return true;
      }
    }
    return false;
  }
  return false;
}

// Returns the choice only when it differs from the previous one, the first call included, so the
// caller can report changes. Otherwise just the clock advances.
std::optional<AtmosphereChoice> step_atmosphere_blend(AtmosphereBlend& blend, const Atmosphere& island_default,
                                                      const std::vector<AtmosphereRegion>& regions,
                                                      const std::array<float, 3>& position, float dt) {
  AtmosphereChoice choice = IslandDefault{};
  if (auto c = select_atmosphere_setting(blend, regions, position)) choice = *c;
  const Atmosphere& setting = setting_of(choice, regions, island_default);
  blend.elapsed += dt;
  // The first choice is shown at once: without a `from` there is nothing to blend, and
  // atmosphere_transition_state returns the target.
  if (!blend.current) {
    blend.current = choice;
    blend.target = setting;
    blend.from.reset();
    return choice;
  }
  if (same_choice(*blend.current, choice)) return std::nullopt;
  // The look on show must be captured before elapsed, duration and target are overwritten, since
  // it is computed from them. A change halfway through a blend thus starts from the half-mixed
  // look instead of jumping.
  blend.from = atmosphere_transition_state(blend, island_default);
  // The incoming setting decides how long the blend takes. A duration of 0 makes the new target
  // show at once.
  blend.duration = blend.immediate ? 0.0f : std::max(setting.interpolate_time, 0.0f);
  blend.elapsed = 0.0f;
  blend.current = choice;
  blend.target = setting;
  return choice;
}

Atmosphere atmosphere_transition_state(const AtmosphereBlend& blend, const Atmosphere& island_default) {
  if (!blend.current) return island_default;
  // This test also guards the division below: a zero duration returns here, because elapsed
  // restarts at 0. With elapsed 1 and duration 4, the mix is 0.25.
  if (!blend.from || blend.elapsed >= blend.duration) return blend.target;
  return lerp_atmosphere(*blend.from, blend.target, blend.elapsed / blend.duration);
}

Atmosphere lerp_atmosphere(const Atmosphere& a, const Atmosphere& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Starting from b settles what is not blended: an optional group missing on either side takes
  // b's state immediately, and the tone map's log_average and average_power come from b.
  Atmosphere o = b;
  for (int i = 0; i < 6; ++i) o.ambient_cube[i] = lerp(a.ambient_cube[i], b.ambient_cube[i], t);
  o.light_intensity = lerp(a.light_intensity, b.light_intensity, t);
  o.rim = lerp(a.rim, b.rim, t);
  o.rim_threshold = lerp(a.rim_threshold, b.rim_threshold, t);
  o.inscattering = lerp(a.inscattering, b.inscattering, t);
  o.extinction = lerp(a.extinction, b.extinction, t);
  o.mie = lerp(a.mie, b.mie, t);
  o.hg_g = lerp(a.hg_g, b.hg_g, t);
  if (a.haze_layers && b.haze_layers) o.haze_layers = lerp(*a.haze_layers, *b.haze_layers, t);
  o.tone = lerp(a.tone, b.tone, t);
  o.cloud_darkness = lerp(a.cloud_darkness, b.cloud_darkness, t);
  o.bloom = lerp(a.bloom, b.bloom, t);
  o.light_time = lerp(a.light_time, b.light_time, t);
  o.coverage = lerp(a.coverage, b.coverage, t);
  o.cloud_scales = lerp(a.cloud_scales, b.cloud_scales, t);
  o.wind = lerp(a.wind, b.wind, t);
  o.light_color = lerp(a.light_color, b.light_color, t);
  if (a.water_ramp && b.water_ramp) {
    for (int i = 0; i < 4; ++i) (*o.water_ramp)[i] = lerp((*a.water_ramp)[i], (*b.water_ramp)[i], t);
  }
  if (a.tone_map && b.tone_map) {
    const ToneMap &x = *a.tone_map, &y = *b.tone_map;
    // Dereferencing is valid because o is a copy of b, whose tone map was just checked.
    ToneMap& z = *o.tone_map;
    z.target = lerp(x.target, y.target, t);
    z.min = lerp(x.min, y.min, t);
    z.max = lerp(x.max, y.max, t);
    z.min_key = lerp(x.min_key, y.min_key, t);
    z.max_key = lerp(x.max_key, y.max_key, t);
    z.retention = lerp(x.retention, y.retention, t);
    z.contrast_limit = lerp(x.contrast_limit, y.contrast_limit, t);
    z.contrast = lerp(x.contrast, y.contrast, t);
  }
  // A ramp present on one side fades through its alpha and keeps its own colour. With alpha 0.8 at
  // t = 0.25, an outgoing ramp has 0.6 and an incoming one 0.2.
  if (a.monochrome && b.monochrome) {
    o.monochrome = lerp(*a.monochrome, *b.monochrome, t);
  } else if (a.monochrome) {
    o.monochrome = *a.monochrome;
    (*o.monochrome)[3] = (*a.monochrome)[3] * (1.0f - t);
  } else if (b.monochrome) {
    (*o.monochrome)[3] = (*b.monochrome)[3] * t;
  }
  o.interpolate_time = b.interpolate_time;
  o.night = lerp(a.night, b.night, t);
  return o;
}

std::string atmosphere_change_line(const AtmosphereChoice& choice,
                                   const std::vector<AtmosphereRegion>& regions,
                                   const Atmosphere& island_default) {
  const auto* r = std::get_if<RegionChoice>(&choice);
  if (!r) return "atmosphere: the island's default";
  // The choice must come from this same list. The line shows the setting's own values, not the
  // partly blended look.
  const Atmosphere& a = setting_of(choice, regions, island_default);
  return kq::format("atmosphere: region {} record {} (light time {}, intensity {}, light {}, tone {}, "
                    "coverage {}, tone map {})",
                    regions[r->region].name, r->setting, a.light_time[0], a.light_intensity,
                    a.light_color, a.tone, a.coverage, tone_map_text(a.tone_map));
}

}  // namespace kq::engine
