/*
 * Turns shader program names into feature flags and finds them again by name hash. A fixed name
 * list is parsed once into a map; find_technique looks a hash up there, and material code uses the
 * result to decide which texture slots and constants count. The map does not change once built, so
 * pointers into it stay valid for the life of the process.
 */
#include "kq-engine/model/program_registry.hpp"

#include <array>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"

namespace kq::engine {
namespace {

// The length 36 is repeated in shader_program_names and its declaration, so a new name means
// changing all of them. A name missing here is unknown to find_technique.
constexpr std::array<std::string_view, 36> kNames = {
    "TqDiffFP",
    "TqFastFP",
    "TqDiffAmbOccFP",
    "TqDiffAmbOccRimFP",
    "TqDiffRimFP",
    "TqDiffEmisFP",
    "TqDiffEmisAmbOccFP",
    "TqDiffEmisRimFP",
    "TqDiffEmisAmbOccRimFP",
    "TqDiffSpecFP",
    "TqDiffSpecAmbOccFP",
    "TqDiffSpecAmbOccRimFP",
    "TqDiffSpecRimFP",
    "TqDiffSpecReflFP",
    "TqDiffSpecMetalFP",
    "TqDiffSpecNormFP",
    "TqDiffSpecNormAmbOccFP",
    "TqDiffSpecNormAmbOccRimFP",
    "TqDiffSpecNormRimFP",
    "TqDiffSpecReflNormFP",
    "TqDiffSpecReflNormAmbOccFP",
    "TqDiffSpecReflNormAmbOccRimFP",
    "TqDiffSpecReflNormRimFP",
    "TqDiffSpecMetalNormFP",
    "TqDiffSpecMetalNormAmbOccFP",
    "TqDiffSpecMetalNormAmbOccRimFP",
    "TqDiffSpecMetalNormRimFP",
    "TqDiffSpecSSSNormAmbOccFP",
    "TqDiffSpecSSSNormAmbOccRimFP",
    "TqDiffSpecSSSNormRimFP",
    "TqDiffRefractNormFP",
    "TqTerrainMeshFP",
    "TqTerrainMeshFP1D",
    "TqTerrainMeshFP2D",
    "TqTerrainMeshFP3D",
    "TqTerrainMeshFP4D",
};

bool has(std::string_view name, std::string_view part) {
  // Case-sensitive and position-free, so one name can set several flags.
  return name.find(part) != std::string_view::npos;
}

// The layer count between the prefix and a final 'D'.
std::uint8_t terrain_layer_count(std::string_view name) {
  // The prefix is 15 characters, so a count needs at least 17: "TqTerrainMeshFP3D" has its digit
  // at index 15 and gives 3, while the bare prefix gives 0.
  if (name.size() <= 16 || name.back() != 'D') return 0;
  if (name.size() == 17 && (name[15] == '+' || name[15] == '-')) return 0;
  std::string_view digits = name.substr(15, name.size() - 16);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  unsigned value = 0;
  for (char c : digits) {
    if (!ascii_is_digit(c)) return 0;
    // Checking after each digit stops a long run before the sum can wrap; leading zeros are
    // allowed, so "007" gives 7.
    value = value * 10 + static_cast<unsigned>(c - '0');
    // One or two digits always fit; a longer run is an 8-bit number or nothing.
    if (digits.size() > 2 && value > 255) return 0;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void debug_fmt(DebugFormatter& f, const Technique& t) {
  f.record("Technique")
      .field("name", t.name)
      .field("specular", t.specular)
      .field("normal", t.normal)
      .field("emissive", t.emissive)
      .field("ambient_occlusion", t.ambient_occlusion)
      .field("rim", t.rim)
      .field("reflection", t.reflection)
      .field("metal", t.metal)
      .field("subsurface", t.subsurface)
      .field("refraction", t.refraction)
      .field("terrain_layers", t.terrain_layers)
      .finish();
}

Technique parse_program_name(std::string_view name) {
  Technique t;
  t.name = std::string(name);
  if (name.size() >= kTerrainMeshPrefix.size() && name.starts_with(kTerrainMeshPrefix)) {
    // The bare terrain name stores 0 layers, which differs from the empty optional of a program
    // that is not terrain.
    t.terrain_layers = terrain_layer_count(name);
  }
  t.specular = has(name, "Spec");
  t.normal = has(name, "Norm");
  t.emissive = has(name, "Emis");
  t.ambient_occlusion = has(name, "AmbOcc");
  t.rim = has(name, "Rim");
  // "Refl" does not occur in "Refract", so TqDiffRefractNormFP sets refraction and normal but not
  // reflection.
  t.reflection = has(name, "Refl");
  t.metal = has(name, "Metal");
  t.subsurface = has(name, "SSS");
  t.refraction = has(name, "Refract");
  return t;
}

const std::array<std::string_view, 36>& shader_program_names() { return kNames; }

const std::unordered_map<std::uint32_t, Technique>& shader_program_registry() {
  // Built once (a second thread waits for the first) and never destroyed: the detached asset
  // loader may still prepare a model while the process exits, after static destructors have run.
  static const auto* registry = [] {
    auto* r = new std::unordered_map<std::uint32_t, Technique>;
    // If two names hashed alike, emplace would keep the earlier one in the list.
    for (std::string_view n : kNames) r->emplace(assets::hash_name(n), parse_program_name(n));
    return r;
  }();
  return *registry;
}

// Returns null for an unknown hash, which callers have to handle; game_material_desc then falls
// back to plain white lighting.
const Technique* find_technique(std::uint32_t program) {
  const auto& r = shader_program_registry();
  auto it = r.find(program);
  return it == r.end() ? nullptr : &it->second;
}

}  // namespace kq::engine
