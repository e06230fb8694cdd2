/*
 * Decodes one "AtmosphereBase" row into an Atmosphere, finding each field by the hash of its name.
 * read_region_atmosphere picks a row by its Name, read_atmosphere_params walks the fields through
 * the Fields helper, and the colour decoders turn packed words into floats. A missing field does
 * not fail the decoding: it gets a default or leaves an optional group empty. Switches travel as
 * an argument, and the overloads without one take a snapshot from current_atmosphere_switches
 * first. The log texts for the results are built here too.
 */
#include "kq-engine/atmosphere/atmosphere.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/model/material_debug.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/world/atmosphere_row_steps.hpp"

namespace kq::render {

void debug_fmt(DebugFormatter& f, const ToneMap& t) {
  f.record("ToneMap")
      .field("target", t.target)
      .field("min", t.min)
      .field("max", t.max)
      .field("min_key", t.min_key)
      .field("max_key", t.max_key)
      .field("retention", t.retention)
      .field("contrast_limit", t.contrast_limit)
      .field("contrast", t.contrast)
      .field("log_average", t.log_average)
      .field("average_power", t.average_power)
      .finish();
}

}  // namespace kq::render

namespace kq::engine {
namespace {

// Borrows the component and the row's bytes, so both must outlive it. Lookups give none when the
// word can't be read, which leaves the choice of a default to the caller.
struct Fields {
  const assets::Component& cls;
  AtmosphereRow row;

  std::optional<std::uint32_t> word(std::string_view name) const {
    return row_word(row, schema_field_offset(cls, assets::hash_name(name)));
  }
  std::optional<float> number(std::string_view name) const {
    auto w = word(name);
    if (!w) return std::nullopt;
    // The bits are reinterpreted, not converted: the word 0x3f800000 reads as 1.0, not as
    // 1065353216.
    return std::bit_cast<float>(*w);
  }
  float number_or(std::string_view name, float fallback) const { return number(name).value_or(fallback); }
  // The first name present in the row wins, even if its value is 0, so callers list names in order
  // of preference.
  std::optional<float> any(std::initializer_list<std::string_view> names) const {
    for (auto n : names) {
      if (auto v = number(n)) return v;
    }
    return std::nullopt;
  }
};

// Byte 0 is the lowest: for 0xAABBCCDD, i = 1 picks 0xCC and returns 204.0. Callers divide by 255
// themselves.
float byte_of(std::uint32_t w, int i) { return static_cast<float>((w >> (8 * i)) & 0xFF); }

// All or nothing: one missing field gives no tone map at all, so a ToneMap never mixes row values
// with defaults.
std::optional<ToneMap> read_tone_map(const Fields& f, const AtmosphereSwitches& s) {
  auto target = f.number("BloomTargetLuminance");
  if (!target) return std::nullopt;
  auto retention = f.number("BloomAdaptiveLuminancePercent");
  auto min = f.any({"BloomAdaptiveLuminanceMin", "AdaptiveLuminanceMin"});
  auto max = f.any({"BloomAdaptiveLuminanceMax", "AdaptiveLuminanceMax"});
  auto min_key = f.any({"BloomAdaptiveLuminanceMinKeyScale", "AdaptiveLuminanceMinKeyScale",
                        "BloomMinKeyScale", "MinKeyScale"});
  auto max_key = f.any({"BloomAdaptiveLuminanceMaxKeyScale", "AdaptiveLuminanceMaxKeyScale",
                        "BloomMaxKeyScale", "MaxKeyScale"});
  // Both spellings are field names that get hashed, so neither may be tidied up; the one without
  // the "r" is tried first.
  auto limit = f.any({"BloomContastLimit", "BloomContrastLimit"});
  auto contrast = f.any({"BloomContastMultiplier", "BloomContrastMultiplier"});
  if (!retention || !min || !max || !min_key || !max_key || !limit || !contrast) return std::nullopt;
  ToneMap t;
  t.target = *target;
  t.min = *min;
  t.max = *max;
  t.min_key = *min_key;
  t.max_key = *max_key;
  t.retention = *retention;
  t.contrast_limit = *limit;
  t.contrast = *contrast;
  t.log_average = s.luminance && *s.luminance == "log";
  // The switch text picks the power: "packed" gives 0, "0.5" gives 0.5, and an unset switch or
  // text that does not parse gives -1.
  if (s.luminance && *s.luminance == "packed") t.average_power = 0.0f;
  else if (s.luminance) t.average_power = parse_f32(*s.luminance).value_or(-1.0f);
  else t.average_power = -1.0f;
  return t;
}

// Logs the raw words in hex, before any decoding or switch is applied; a missing Name prints as
// 00000000. Gradient names are probed as three indexes times the suffix list, and those found come
// before the "|", with the rows from atmosphere_field_rows after it.
void dump_row(const Fields& f) {
  std::string line = kq::format("atmosphere dump: name {:08x}", f.word("Name").value_or(0));
  static constexpr std::string_view suffixes[] = {"Color0", "Color1", "Color2", "Color3", "Color4",
                                                  "Blend",  "Amount", "Intensity", "Position",
                                                  "Enable", "Enabled", "Type", "Mode"};
  std::vector<std::string> gradient;
  for (int i = 0; i < 3; ++i) {
    for (auto s : suffixes) {
      const std::string name = kq::format("Gradient{}_{}", i, s);
      if (auto w = f.word(name)) gradient.push_back(kq::format("{}={:08x}", name, *w));
    }
  }
  const std::vector<std::string> fields = atmosphere_field_rows(f.cls.fields, f.row);
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) {
      if (!out.empty()) out += ' ';
      out += s;
    }
    return out;
  };
  line += " " + join(gradient) + " | " + join(fields);
  log_line(line);
}

}  // namespace

std::string tone_map_text(const std::optional<ToneMap>& t) { return t ? kq::debug(*t) : "None"; }

void debug_fmt(DebugFormatter& f, const Atmosphere& a) {
  f.record("Atmosphere")
      .field("ambient_cube", a.ambient_cube)
      .field("light_intensity", a.light_intensity)
      .field("rim", a.rim)
      .field("rim_threshold", a.rim_threshold)
      .field("inscattering", a.inscattering)
      .field("extinction", a.extinction)
      .field("mie", a.mie)
      .field("hg_g", a.hg_g)
      .field("haze_layers", a.haze_layers)
      .field("tone", a.tone)
      .field("cloud_darkness", a.cloud_darkness)
      .field("bloom", a.bloom)
      .field("light_time", a.light_time)
      .field("coverage", a.coverage)
      .field("cloud_scales", a.cloud_scales)
      .field("wind", a.wind)
      .field("light_color", a.light_color)
      .field("interpolate_time", a.interpolate_time)
      .field("water_ramp", a.water_ramp)
      .field("tone_map", render::debug_opt(a.tone_map))
      .field("monochrome", a.monochrome)
      .field("night", a.night)
      .finish();
}

AtmosphereSwitches current_atmosphere_switches() {
  AtmosphereSwitches s;
  s.colours = render_switches().colours;
  s.mono = read_switch_now("KQ_MONO");
  s.luminance = read_switch_now("KQ_LUMINANCE");
  auto dump = read_switch_now("KQ_ATMO_DUMP");
  // Just the exact text "on" enables the dump; unset or any other value leaves it off.
  s.dump = dump && *dump == "on";
  return s;
}

// The standard piecewise sRGB curve for input from 0 to 1: a linear piece near black, then a
// power. 0.5 becomes about 0.214.
float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Scales the three colour bytes by k without a gamma curve or an upper clamp. Any value but "rgba"
// takes red from byte 2: 0x00FF8000 with k = 2 gives about (2, 1.004, 0), while "rgba" gives (0,
// 1.004, 2). apply_atmosphere_overrides linearises the results later, so doing it here would apply
// the curve twice.
AtmoRgb multiplied_colour(std::uint32_t w, float k, std::string_view colours) {
  if (colours == "rgba") return {byte_of(w, 0) / 255.0f * k, byte_of(w, 1) / 255.0f * k, byte_of(w, 2) / 255.0f * k};
  return {byte_of(w, 2) / 255.0f * k, byte_of(w, 1) / 255.0f * k, byte_of(w, 0) / 255.0f * k};
}

// Here "argb" is the special case and any other value takes red from byte 0, the reverse of the
// fallback in multiplied_colour. The curve is applied to the colour bytes alone; alpha stays a
// plain fraction, so byte 3 = 0x80 gives about 0.502.
AtmoRgba srgb_colour(std::uint32_t w, std::string_view colours) {
  const bool argb = colours == "argb";
  const int r = argb ? 2 : 0, b = argb ? 0 : 2;
  return {srgb_to_linear(byte_of(w, r) / 255.0f), srgb_to_linear(byte_of(w, 1) / 255.0f),
          srgb_to_linear(byte_of(w, b) / 255.0f), byte_of(w, 3) / 255.0f};
}

// Same byte order as srgb_colour, but the colour bytes stay uncurved fractions.
AtmoRgba monochrome_colour(std::uint32_t w, std::string_view colours) {
  const bool argb = colours == "argb";
  const int r = argb ? 2 : 0, b = argb ? 0 : 2;
  return {byte_of(w, r) / 255.0f, byte_of(w, 1) / 255.0f, byte_of(w, b) / 255.0f, byte_of(w, 3) / 255.0f};
}

// Reads the switches again on every call. To decode many rows under one consistent set, pass a
// snapshot to the other overload, as read_atmosphere_regions does.
Atmosphere read_atmosphere_params(const assets::Component& cls, AtmosphereRow row) {
  return read_atmosphere_params(cls, row, current_atmosphere_switches());
}

Atmosphere read_atmosphere_params(const assets::Component& cls, AtmosphereRow row,
                                  const AtmosphereSwitches& s) {
  const Fields f{cls, row};
  if (s.dump) dump_row(f);
  Atmosphere a;
  // The scale sits in a sibling field: "RimColor" is multiplied by "RimColorMultiplier", or by 1
  // when that is absent.
  auto multiplied = [&](const std::string& name) -> std::optional<AtmoRgb> {
    auto w = f.word(name);
    if (!w) return std::nullopt;
    return multiplied_colour(*w, f.number_or(name + "Multiplier", 1.0f), s.colours);
  };
  for (int i = 0; i < 6; ++i) {
    // A side missing from the row keeps the struct's default of 0.2 grey.
    if (auto c = multiplied(kq::format("AmbientCube{}", i))) a.ambient_cube[i] = *c;
  }
  a.light_intensity = f.number_or("LightIntensity", 1.0f);
  // One word carries two values: the low three bytes are the colour and the top byte the
  // threshold, so 0x80 there gives about 0.502. The multiplier does not touch the threshold.
  // Dereferencing is valid because the same lookup has just succeeded.
  if (auto w = f.word("RimColor")) {
    a.rim = *multiplied("RimColor");
    a.rim_threshold = byte_of(*w, 3) / 255.0f;
  }
  a.inscattering = f.number_or("ScatterInscatteringMultiplier", 0);
  a.extinction = f.number_or("ScatterExtinctionMultiplier", 0);
  a.mie = f.number_or("ScatterBetaMieMultiplier", 0);
  a.hg_g = f.number_or("ScatterHgG", 0);
  {
    auto af = f.number("AtmosphereForce"), al = f.number("AtmosphereLimit");
    auto hf = f.number("HazeForce"), hl = f.number("HazeLimit");
    // The four values stand or fall together; with one absent the optional stays empty and
    // atmosphere_scattering sets no haze layers.
    if (af && al && hf && hl) a.haze_layers = std::array<float, 4>{*af, *al, *hf, *hl};
  }
  a.tone = {f.number_or("Tone_R", 1), f.number_or("Tone_G", 1), f.number_or("Tone_B", 1)};
  a.cloud_darkness = f.number_or("DarknessK", 0);
  a.bloom = {f.number_or("BloomAmount", 0), f.number_or("BloomMultiplier", 0),
             f.number_or("BloomThreshold", 0), f.number_or("BloomBlurRadius", 0)};
  a.light_time = {f.number_or("LightTime", 0), f.number_or("LightTimeSpeed", 0)};
  a.coverage = f.number_or("Coverage", 0);
  a.cloud_scales = {f.number_or("Layer1_Scale", 1), f.number_or("Layer2_Scale", 1), f.number_or("Layer3_Scale", 1)};
  a.wind = {f.number_or("WindDirection_X", 0), f.number_or("WindDirection_Y", 0)};
  a.light_color = {f.number_or("LightMultiplier_X", 1), f.number_or("LightMultiplier_Y", 1),
                   f.number_or("LightMultiplier_Z", 1)};
  a.interpolate_time = f.number_or("InterpolateTime", 0);
  {
    auto w0 = f.word("Water0_Color1"), w1 = f.word("Water0_Color2");
    auto w2 = f.word("Water1_Color2"), w3 = f.word("Water2_Color2");
    // The ramp also needs all four words. Its first entry is Color1 of Water0, followed by Color2
    // of Water0, Water1 and Water2.
    if (w0 && w1 && w2 && w3) {
      a.water_ramp = std::array<AtmoRgba, 4>{srgb_colour(*w0, s.colours), srgb_colour(*w1, s.colours),
                                             srgb_colour(*w2, s.colours), srgb_colour(*w3, s.colours)};
    }
  }
  a.tone_map = read_tone_map(f, s);
  const auto name = f.word("Name");
  const bool is_night = name && *name == assets::hash_name("night");
  if (auto w = f.word("Gradient0_Color2")) {
    // An unset KQ_MONO keeps the colour, "off" drops it, "night" keeps it just for the row named
    // "night", and any other text keeps it.
    const bool keep = !s.mono || (*s.mono != "off" && (*s.mono != "night" || is_night));
    if (keep) a.monochrome = monochrome_colour(*w, s.colours);
  }
  a.night = is_night ? 1.0f : 0.0f;
  return a;
}

std::optional<Atmosphere> read_region_atmosphere(const assets::ComponentDb& db, std::string_view name) {
  return read_region_atmosphere(db, name, current_atmosphere_switches());
}

std::optional<Atmosphere> read_region_atmosphere(const assets::ComponentDb& db, std::string_view name,
                                                 const AtmosphereSwitches& switches) {
  const assets::Component* cls = assets::find_component(db, "AtmosphereBase");
  if (!cls) return std::nullopt;
  auto rows = assets::read_component_entries(*cls);
  if (!rows) return std::nullopt;
  const std::uint32_t want = assets::hash_name(name);
  const assets::ComponentRow* chosen = nullptr;
  // The first matching row is remembered as a fallback while the scan goes on, since the preferred
  // entity may come later; finding that one ends the search.
  for (const auto& r : *rows) {
    const Fields f{*cls, r.data};
    // Comparing the optional directly also skips rows without a readable Name, because none is
    // unequal to any hash.
    if (f.word("Name") != want) continue;
    if (!chosen) chosen = &r;
    if (r.entity == kPreferredAtmosphereEntity) {
      chosen = &r;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  return read_atmosphere_params(*cls, chosen->data, switches);
}

}  // namespace kq::engine
