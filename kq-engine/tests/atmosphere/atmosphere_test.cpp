/*
 * Tests the path from an atmosphere row in the component database to the values a frame is drawn
 * with. Named fields are read into an Atmosphere, with defaults for absent ones; regions choose a
 * setting by position; a blend moves the shown look towards the choice over time; and the lighting
 * step writes the look into a FrameDescription. Switches change how values are interpreted, passed
 * as a struct to the reader and as a lookup function to the lighting step. The blend is state kept
 * by the caller, so a step's result depends on the steps before it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/atmosphere/atmosphere.hpp"
#include "kq-engine/atmosphere/atmosphere_lighting.hpp"
#include "kq-engine/atmosphere/atmosphere_regions.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;

// A class of named fields at consecutive offsets and one row holding the given words.
struct RowFixture {
  kq::assets::Component cls;
  std::vector<std::uint8_t> row;
  // Appends a four-byte field at the row's current end, so the first call gets offset 0 and the
  // second offset 4. The offset must be taken before the row grows.
  RowFixture& word(std::string_view name, std::uint32_t w) {
    kq::assets::FieldRecord f;
    f.name = hash_name(name);
    f.offset = static_cast<std::uint16_t>(row.size());
    cls.fields.push_back(f);
    row.resize(row.size() + 4);
    std::memcpy(row.data() + f.offset, &w, 4);
    return *this;
  }
  RowFixture& number(std::string_view name, float v) { return word(name, std::bit_cast<std::uint32_t>(v)); }
  // Declares a field whose offset lies far beyond the row and adds no bytes, so a reader has to
  // treat it as absent.
  RowFixture& past_end(std::string_view name) {
    kq::assets::FieldRecord f;
    f.name = hash_name(name);
    f.offset = 60000;
    cls.fields.push_back(f);
    return *this;
  }
  Atmosphere read(AtmosphereSwitches s = {}) { return read_atmosphere_params(cls, row, s); }
};

TEST(AtmosphereParams, DefaultsForAnEmptyRow) {
  RowFixture r;
  const Atmosphere a = r.read();
  EXPECT_EQ(a, Atmosphere{});
  EXPECT_EQ(a.ambient_cube[5], (AtmoRgb{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(a.light_intensity, 1.0f);
  EXPECT_FALSE(a.haze_layers || a.water_ramp || a.tone_map || a.monochrome);
}

TEST(AtmosphereParams, GroupsNeedAllTheirFields) {
  RowFixture r;
  r.number("AtmosphereForce", 1).number("AtmosphereLimit", 2).number("HazeForce", 3);
  // Three of the four fields leave the whole group unset rather than partly filled. HazeLimit
  // completes it, in the order force, limit, force, limit.
  EXPECT_FALSE(r.read().haze_layers);
  r.number("HazeLimit", 4);
  EXPECT_EQ(r.read().haze_layers, (std::array<float, 4>{1, 2, 3, 4}));

  RowFixture t;
  // One contrast limit name is declared past the end of the row, so the 5.0 has to come from the
  // other spelling; an unreadable field must not block the readable one.
  t.number("BloomTargetLuminance", 0.5f).number("BloomAdaptiveLuminancePercent", 0.9f)
      .number("AdaptiveLuminanceMin", 0.1f).number("BloomAdaptiveLuminanceMax", 2.0f)
      .number("MinKeyScale", 0.3f).number("BloomMaxKeyScale", 0.7f).past_end("BloomContastLimit")
      .number("BloomContrastLimit", 5.0f).number("BloomContastMultiplier", 1.5f);
  AtmosphereSwitches s;
  // A number becomes average_power as it stands. The word "log" sets log_average and a power of
  // -1, and "packed" gives a power of 0.
  s.luminance = "2.5";
  auto tm = t.read(s).tone_map;
  ASSERT_TRUE(tm);
  EXPECT_EQ(tm->min, 0.1f);
  EXPECT_EQ(tm->contrast_limit, 5.0f);
  EXPECT_EQ(tm->contrast, 1.5f);
  EXPECT_EQ(tm->average_power, 2.5f);
  EXPECT_FALSE(tm->log_average);
  s.luminance = "log";
  EXPECT_TRUE(t.read(s).tone_map->log_average);
  EXPECT_EQ(t.read(s).tone_map->average_power, -1.0f);
  s.luminance = "packed";
  EXPECT_EQ(t.read(s).tone_map->average_power, 0.0f);
  // tm still holds the first read, so the text shows a power of 2.5 and not the 0 that "packed"
  // gave.
  EXPECT_EQ(kq::debug(*tm), "ToneMap { target: 0.5, min: 0.1, max: 2.0, min_key: 0.3, max_key: 0.7, "
                            "retention: 0.9, contrast_limit: 5.0, contrast: 1.5, log_average: false, "
                            "average_power: 2.5 }");
}

TEST(AtmosphereParams, Colours) {
  RowFixture r;
  r.word("RimColor", 0x80FF0000u);
  AtmosphereSwitches s;
  Atmosphere a = r.read(s);
  // In 0x80FF0000 the second-highest byte, 0xFF, is red, and the top byte 0x80 is the threshold:
  // 128 / 255, about 0.502, with no sRGB curve applied. Read as "rgba", red is the lowest byte, so
  // the same 0xFF lands in blue.
  EXPECT_EQ(a.rim, (AtmoRgb{1, 0, 0}));
  EXPECT_EQ(a.rim_threshold, 128.0f / 255.0f);
  s.colours = "rgba";
  EXPECT_EQ(r.read(s).rim, (AtmoRgb{0, 0, 1}));
  // 10 / 255 is about 0.039, below the sRGB limit of 0.04045, so it is divided by 12.92; 128 lies
  // above it and takes the power curve.
  EXPECT_NEAR(srgb_colour(10, "")[0], 0.00304f, 1e-5f);
  EXPECT_NEAR(srgb_colour(128, "")[0], 0.2159f, 1e-4f);
  EXPECT_EQ(srgb_colour(0x0000000A, "argb")[2], srgb_colour(10, "")[0]);
  RowFixture m;
  // The multiplier applies after the conversion and without a clamp: red 1.0 times 2 gives 2.
  m.word("AmbientCube2", 0x00FF0000u).number("AmbientCube2Multiplier", 2.0f);
  EXPECT_EQ(m.read().ambient_cube[2], (AtmoRgb{2, 0, 0}));
}

TEST(AtmosphereParams, NightAndMonochrome) {
  RowFixture night;
  // Both rows carry the same gradient colour, so only the name and the mono switch can make their
  // results differ.
  night.word("Name", hash_name("night")).word("Gradient0_Color2", 0xFF000000u);
  RowFixture day;
  day.word("Name", hash_name("Default")).word("Gradient0_Color2", 0xFF000000u);
  EXPECT_EQ(night.read().night, 1.0f);
  EXPECT_TRUE(day.read().monochrome);
  AtmosphereSwitches s;
  s.mono = "night";
  EXPECT_TRUE(night.read(s).monochrome);
  EXPECT_FALSE(day.read(s).monochrome);
  s.mono = "off";
  EXPECT_FALSE(night.read(s).monochrome);
}

TEST(AtmosphereParams, DumpLine) {
  RowFixture r;
  // The field past the end must appear in neither half of the line, while Gradient1_Blend appears
  // by name in the first and by hash in the second.
  r.word("Name", 0x1234).word("Gradient1_Blend", 7).past_end("Coverage");
  AtmosphereSwitches s;
  s.dump = true;
  kq::ScopedLogCapture log;
  r.read(s);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kq::format(
                             "atmosphere dump: name 00001234 Gradient1_Blend=00000007 | {:08x}:00001234 {:08x}:00000007",
                             hash_name("Name"), hash_name("Gradient1_Blend"))}));
}

// The tone map field keeps the optional's own form, not the renderer error's.
TEST(AtmosphereParams, ToneMapDebugForm) {
  Atmosphere a;
  EXPECT_NE(kq::debug(a).find(", tone_map: None, "), std::string::npos);
  a.tone_map = ToneMap{};
  a.tone_map->target = 0.5f;
  EXPECT_NE(kq::debug(a).find(", tone_map: Some(ToneMap { target: 0.5, min: 0.0, "), std::string::npos)
      << kq::debug(a);
}

TEST(AtmosphereParams, RegionSettingPrefersTheKnownEntity) {
  namespace kt = kq::assets::testing;
  kt::ComponentSpec c;
  c.name = "AtmosphereBase";
  // Eight bytes a row: the name hash at offset 0 and the light intensity at offset 4.
  c.fields = {{0, hash_name("Name"), 0, 0}, {0, hash_name("LightIntensity"), 0, 4}};
  auto row = [](std::uint32_t name, float li) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &name, 4);
    std::memcpy(b.data() + 4, &li, 4);
    return b;
  };
  // Among several rows of the name the known entity's, wherever it lies; without it the first.
  for (const std::uint32_t third : {kPreferredAtmosphereEntity, 3u}) {
    auto layer = c;
    // Two rows are named Default, with intensities 2 and 3, and the Dusk row shows that the name
    // is matched. If the last row belongs to the preferred entity its 3 wins; if it belongs to
    // entity 3, the earlier row wins with 2.
    layer.row(5, row(hash_name("Dusk"), 1)).row(1, row(hash_name("Default"), 2)).row(third, row(hash_name("Default"), 3));
    kt::ComponentDbSpec spec;
    spec.components = {layer};
    const auto bytes = kt::build_component_db(spec);
    auto db = kq::assets::read_schema_records(bytes);
    ASSERT_TRUE(db);
    auto a = read_region_atmosphere(*db, "Default", {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->light_intensity, third == 3u ? 2.0f : 3.0f) << third;
    EXPECT_FALSE(read_region_atmosphere(*db, "night", {}));
  }
}

// A square centred on the origin with sides of 2 * half, so half 10 has area 400. Each setting's
// time is also its light intensity, which lets a test tell from the intensity which setting is
// shown.
AtmosphereRegion square(std::uint32_t id, float half, std::vector<std::pair<std::string, float>> settings) {
  AtmosphereRegion r;
  r.id = id;
  r.polygon = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  r.area = outline_area(r.polygon);
  for (auto& [name, time] : settings) {
    Atmosphere a;
    a.interpolate_time = time;
    a.light_intensity = time;
    r.settings.emplace_back(hash_name(name), a);
  }
  return r;
}

TEST(AtmosphereRegions, SmallestContainingRegionAndSettings) {
  const std::vector<AtmosphereRegion> regions{square(1, 100, {{"a", 1}}), square(2, 10, {{"x", 1}, {"Default", 2}}),
                                              square(3, 10, {{"y", 1}})};
  AtmosphereBlend blend;
  // All three squares hold the origin. The two small ones tie at area 400 and the earlier wins,
  // index 1, where Default is setting 1. At x = 50 only the large square is left, and having no
  // Default it offers its first setting.
  EXPECT_EQ(select_atmosphere_setting(blend, regions, {0, 0, 0}), (RegionChoice{1, 1}));
  EXPECT_EQ(select_atmosphere_setting(blend, regions, {50, 0, 0}), (RegionChoice{0, 0}));
  EXPECT_FALSE(select_atmosphere_setting(blend, regions, {500, 0, 0}));
  // Takes the region's id, not its index, and stores the choice in the blend, where it outranks
  // Default. A name the region lacks or an unknown id is refused.
  EXPECT_TRUE(set_region_atmosphere(blend, regions, 2, "x"));
  EXPECT_EQ(select_atmosphere_setting(blend, regions, {0, 0, 0}), (RegionChoice{1, 0}));
  EXPECT_FALSE(set_region_atmosphere(blend, regions, 2, "night"));
  EXPECT_FALSE(set_region_atmosphere(blend, regions, 9, "x"));
}

TEST(AtmosphereRegions, BlendSteps) {
  const std::vector<AtmosphereRegion> regions{square(1, 10, {{"Default", 10}})};
  Atmosphere island;  // interpolate_time 0, intensity 1
  AtmosphereBlend blend;
  // The first step shows its choice at once.
  EXPECT_EQ(step_atmosphere_blend(blend, island, regions, {0, 0, 0}, 0.1f), (AtmosphereChoice{RegionChoice{0, 0}}));
  EXPECT_EQ(atmosphere_transition_state(blend, island).light_intensity, 10.0f);
  // A step returns a choice only when it changes, so staying in place gives nothing.
  EXPECT_FALSE(step_atmosphere_blend(blend, island, regions, {0, 0, 0}, 0.1f));
  // Out into the default: instant.
  EXPECT_EQ(step_atmosphere_blend(blend, island, regions, {50, 0, 0}, 0.1f), AtmosphereChoice{IslandDefault{}});
  EXPECT_EQ(atmosphere_transition_state(blend, island).light_intensity, 1.0f);
  // Back in: a 10 s blend; at 4 s the look is 40 % of the way.
  step_atmosphere_blend(blend, island, regions, {0, 0, 0}, 0.1f);
  // The 0.1 s of the step that switched does not count towards the blend: four steps of 1 s out of
  // 10 give exactly 0.4, so the intensity is 1 + 9 * 0.4 = 4.6.
  for (int i = 0; i < 4; ++i) step_atmosphere_blend(blend, island, regions, {0, 0, 0}, 1.0f);
  EXPECT_NEAR(atmosphere_transition_state(blend, island).light_intensity, 1.0f + 9.0f * 0.4f, 1e-4f);
  blend.immediate = true;
  step_atmosphere_blend(blend, island, regions, {50, 0, 0}, 0.1f);
  EXPECT_EQ(atmosphere_transition_state(blend, island).light_intensity, 1.0f);
}

TEST(AtmosphereRegions, LerpGroups) {
  Atmosphere a, b;
  a.water_ramp = std::array<AtmoRgba, 4>{};
  a.monochrome = AtmoRgba{1, 1, 1, 0.8f};
  b.interpolate_time = 3;
  const Atmosphere m = lerp_atmosphere(a, b, 0.25f);
  // A water ramp that the target lacks is dropped at once, but monochrome fades out through its
  // fourth value: 0.8 * (1 - 0.25) = 0.6. The interpolate time is the target's own, 3, and is not
  // blended.
  EXPECT_FALSE(m.water_ramp);
  ASSERT_TRUE(m.monochrome);
  EXPECT_NEAR((*m.monochrome)[3], 0.6f, 1e-6f);
  EXPECT_EQ(m.interpolate_time, 3.0f);
  EXPECT_EQ((*lerp_atmosphere(a, b, 7.0f).monochrome)[3], 0.0f);  // t is clamped to 1
}

// Captures the map by value, so the returned reader outlives the argument it was made from. A name
// not in the map reads as unset.
SwitchReader env(std::map<std::string, std::string> values) {
  return [values](std::string_view n) -> SwitchValue {
    auto it = values.find(std::string(n));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AtmosphereLighting, ScatteringAndDeckTint) {
  Atmosphere a;
  a.haze_layers = std::array<float, 4>{1, 2, 3, 0};
  EXPECT_FALSE(atmosphere_scattering(a, env({})).haze_layers);  // plain fog
  EXPECT_EQ(atmosphere_scattering(a, env({})).rayleigh, (AtmoRgb{0, 0, 0}));
  a.inscattering = 1;
  a.light_color = {2, 1, 0};
  auto s = atmosphere_scattering(a, env({}));
  // By default the tint keeps half the light colour's spread around 1, so (2, 1, 0) gives (1.5, 1,
  // 0.5).
  EXPECT_EQ(s.deck_tint, (AtmoRgb{1.5f, 1.0f, 0.5f}));
  // The second and fourth values are limits and come out as reciprocals: 2 becomes 0.5, while a
  // limit of 0 stays 0 instead of being divided by.
  EXPECT_EQ(s.haze_layers, (std::array<float, 4>{1, 0.5f, 3, 0}));
  EXPECT_TRUE(s.sun_without_hue);
  // "norm" divides by the largest channel, 2. "luma" divides by the luminance, 0.2126 * 2 + 0.7152
  // * 1 = 1.1404.
  EXPECT_EQ(atmosphere_scattering(a, env({{"KQ_EXT_SUN", "norm"}})).deck_tint, (AtmoRgb{1, 0.5f, 0}));
  EXPECT_NEAR((*atmosphere_scattering(a, env({{"KQ_EXT_SUN", "luma"}})).deck_tint)[0], 2.0f / 1.1404f, 1e-5f);
  EXPECT_FALSE(atmosphere_scattering(a, env({{"KQ_EXT_SUN", "off"}})).deck_tint);
}

TEST(AtmosphereLighting, Overrides) {
  Atmosphere a;
  a.cloud_darkness = 3;
  a.ambient_cube[0] = {-0.1f, 0.5f, 1};
  kq::render::FrameDescription f;
  apply_atmosphere_overrides(a, f, env({}), true, 400);
  // A negative ambient value is clamped to 0, and 0.5 comes out as 0.5 to the power 2.2, about
  // 0.2176.
  EXPECT_EQ(f.ambient_cube[0][0], 0.0f);
  EXPECT_NEAR(f.ambient_cube[0][1], 0.2176f, 1e-4f);
  // The darkness 3 is scaled by 0.04 when KQ_CLOUDK is unset; the 0.1 set below gives 0.3, and
  // "inverse" gives 400 / 3 = 133.333.
  EXPECT_NEAR(*f.cloud_darkness, 0.12f, 1e-6f);
  EXPECT_EQ(f.deck_reach, 4000.0f);
  EXPECT_EQ(f.cloud_tone[3], 1.0f);
  EXPECT_EQ(f.beam_alpha, 0.0f);
  // This is -sin(0.05), so at light time 0 the light still points slightly downwards; at 0.5 it
  // points straight down, -1.
  EXPECT_EQ(f.sun_direction[1], -0.04997917f);
  // The same frame is reused, so a call must overwrite what the last one left: a reach of 0 clears
  // the earlier 4000. Opacity is clamped to 0..1, so 1.7 gives 1 and, further down, -2 gives 0.
  apply_atmosphere_overrides(a, f, env({{"KQ_CLOUDK", "0.1"}, {"KQ_CLOUD_OPACITY", "1.7"}, {"KQ_CLOUD_REACH", "0"}}), true, 400);
  EXPECT_NEAR(*f.cloud_darkness, 0.3f, 1e-6f);
  EXPECT_EQ(f.cloud_tone[3], 1.0f);
  EXPECT_FALSE(f.deck_reach);
  apply_atmosphere_overrides(a, f, env({{"KQ_CLOUDK", "inverse"}, {"KQ_CLOUD_OPACITY", "-2"}}), true, 400);
  EXPECT_NEAR(*f.cloud_darkness, 133.333f, 1e-3f);
  EXPECT_EQ(f.cloud_tone[3], 0.0f);
  a.light_time[0] = 0.5f;
  a.night = 1;
  a.monochrome = AtmoRgba{0, 0, 0, 0.15f};
  apply_atmosphere_overrides(a, f, env({}), true, 400);
  EXPECT_NEAR(f.sun_direction[1], -1.0f, 1e-6f);
  EXPECT_NEAR(f.beam_alpha, 0.25f, 1e-6f);
}

TEST(AtmosphereLighting, DumpPrintsOnChange) {
  Atmosphere a;
  a.light_intensity = 0.123456f;
  kq::render::FrameDescription f;
  kq::ScopedLogCapture log;
  // Three calls with an unchanged look must log one line, with the intensity cut to three
  // decimals.
  for (int i = 0; i < 3; ++i) apply_atmosphere_overrides(a, f, env({{"KQ_ATMO_DUMP", "on"}}), true, 400);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(" li 0.123 "), std::string::npos);
  EXPECT_TRUE(log.lines()[0].ends_with(" tone_map None"));
}

}  // namespace
