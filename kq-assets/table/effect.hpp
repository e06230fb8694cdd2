#pragma once
// Particle effect files: emitters with animated attributes (curves), forces and textures.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

// Attribute ids by ordinal: the name hashes of the attributes of a TRFM, PTYP and FRCE.
extern const std::array<std::uint32_t, 9> kTransformAttributeIds;
extern const std::array<std::uint32_t, 32> kParticleAttributeIds;
extern const std::array<std::uint32_t, 7> kForceAttributeIds;

struct CurvePoint {
  float x = 0, y = 0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const CurvePoint& v);

// One attribute: a constant, or points evaluated piecewise linearly.
struct Curve {
  bool valid = false;  // whether the id is meaningful
  std::uint32_t id = 0;
  std::vector<CurvePoint> points;
  float constant = 0;
  std::uint8_t flag_a = 0;
  std::uint8_t flag_b = 0;
  friend bool operator==(const Curve&, const Curve&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const Curve& v);

struct Emitter {
  std::vector<Curve> transform;
  std::string geometry;  // the GEOM bytes as stored
  std::vector<Curve> particle;
  std::vector<std::array<float, 3>> colour_keys;
  std::vector<std::uint32_t> textures;
};

struct Effect {
  std::vector<std::string> names;  // EMTR entries, bytes as stored
  std::vector<Emitter> emitters;
  std::vector<std::vector<Curve>> forces;
  std::vector<std::uint32_t> textures;
};

struct EffectError {
  struct NoEffect {
    friend bool operator==(const NoEffect&, const NoEffect&) = default;
  };
  struct Malformed {
    std::string what;  // the section's tag, or "PTYP before EMIT"
    friend bool operator==(const Malformed&, const Malformed&) = default;
  };
  using Kind = std::variant<UcfxError, NoEffect, Malformed>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const EffectError&, const EffectError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const EffectError& e);
void display_fmt(std::string& out, const EffectError& e);

std::expected<Effect, EffectError> read_effects(Bytes bytes);

// The curves of the ATRB children of section `owner`, their ids taken from `ids` by ordinal
// for keyed attributes.
std::expected<std::vector<Curve>, EffectError> read_attributes(
    const std::vector<UcfxSection>& sections, std::uint32_t owner,
    std::span<const std::uint32_t> ids);

// The first valid curve with the id.
const Curve* find_curve(std::span<const Curve> curves, std::uint32_t id);
float sample_curve(const Curve& curve, float x);

// A colour key's half: like IEEE half precision, except that every exponent of 31 is an
// infinity (there are no NaNs).
float colour_half_to_f32(std::uint16_t h);

}  // namespace kq::assets
