/*
 * Reads a particle effect from a UCFX container and evaluates its attribute curves. The parsed
 * container is a flat list of sections in which each one knows how many descendants follow it, and
 * the readers walk it child by child, stopping at the first error. Emitter data is spread over
 * sibling sections, so their order matters: an EMIT opens an emitter and a later PTYP completes
 * the latest one. Attributes become curves, which callers can look up by id and sample at a
 * position.
 */
#include "kq-assets/table/effect.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/half_float.hpp"

namespace kq::assets {

const std::array<std::uint32_t, 9> kTransformAttributeIds = {
    0x7D1117EB, 0x9B0F088E, 0xFD165E99, 0xF6B55F38, 0x20B7DFED,
    0x9EB05782, 0xC5574C5F, 0xE3553D02, 0x655CC56D};
const std::array<std::uint32_t, 32> kParticleAttributeIds = {
    0x1DE5C824, 0x8C3654C2, 0xC1008E25, 0xC3AEB321, 0x47035D90, 0xD3AE67AF, 0xC7CFE6AA,
    0x497A1895, 0x1792B524, 0x10831673, 0xB6197EFE, 0x6CF0BE14, 0xBE968D3B, 0xC558C9D8,
    0xD80DF37F, 0x720F22F8, 0x4712719F, 0xB3DBB6C0, 0x4C49B137, 0xC3592BB7, 0xEEE1A341,
    0x062F0D37, 0x70653182, 0x437F66EC, 0xB8A95DE3, 0x15BA509E, 0x9BE62E41, 0xB4247BF3,
    0xB15ABB7E, 0x35ACBAB7, 0x1B878602, 0x270C9E9D};
const std::array<std::uint32_t, 7> kForceAttributeIds = {
    0x3DC3D9DF, 0x7D1117EB, 0x9B0F088E, 0xFD165E99, 0xF6B55F38, 0x20B7DFED, 0x9EB05782};

namespace {

std::unexpected<EffectError> malformed(std::string what) {
  return std::unexpected(EffectError{EffectError::Malformed{std::move(what)}});
}

// A section's descendants follow it directly, so this is the index of its next sibling or of
// whatever comes after the parent. Section 3 with 4 descendants occupies 3 to 7 and gives 8.
std::uint32_t subtree_end(const std::vector<UcfxSection>& s, std::uint32_t i) {
  return i + 1 + s[i].descendants;
}

// Direct children of section `i`, in file order.
template <class F>
auto for_each_child(const std::vector<UcfxSection>& s, std::uint32_t i, F&& f)
    -> std::expected<void, EffectError> {
  // The end is clamped to the section count, so a descendant count that reaches too far cannot
  // lead the walk past the vector.
  const std::uint32_t end = std::min<std::uint32_t>(subtree_end(s, i),
                                                    static_cast<std::uint32_t>(s.size()));
  // Stepping by subtree_end jumps over grandchildren; a step of one would visit every descendant.
  for (std::uint32_t j = i + 1; j < end; j = subtree_end(s, j)) {
    if (auto r = f(j); !r) return r;
  }
  return {};
}

std::expected<std::vector<std::uint32_t>, EffectError> read_texture_list(Bytes b) {
  if (b.size() < 4) return malformed("TEXT");
  const std::uint32_t n = load_le32(b.data());
  // The payload must fit the count exactly: 3 textures need 16 bytes. The sum is done in 64 bits
  // so that a large count cannot wrap, and it comes before the vector is sized from that count.
  if (b.size() != 4 + 4 * static_cast<std::uint64_t>(n)) return malformed("TEXT");
  std::vector<std::uint32_t> out(n);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = load_le32(b.data() + 4 + 4 * static_cast<std::size_t>(i));
  return out;
}

std::expected<std::vector<std::array<float, 3>>, EffectError> read_colour_keys(Bytes b) {
  // A key takes 8 bytes, a float followed by two halves, so 24 bytes give 3 keys. An empty payload
  // passes and gives none.
  if (b.size() % 8 != 0) return malformed("COLR");
  std::vector<std::array<float, 3>> out(b.size() / 8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = b.data() + 8 * i;
    out[i] = {load_le_f32(p), colour_half_to_f32(load_le16(p + 4)),
              colour_half_to_f32(load_le16(p + 6))};
  }
  return out;
}

}  // namespace

float colour_half_to_f32(std::uint16_t h) {
  // The mantissa is ignored once the exponent is 31: 0x7E00, a NaN in IEEE half precision, becomes
  // plus infinity, and 0xFC01 becomes minus infinity.
  if (((h >> 10) & 0x1F) == 31) return (h & 0x8000) ? -INFINITY : INFINITY;
  return half_to_f32(h);
}

void debug_fmt(kq::DebugFormatter& f, const CurvePoint& v) {
  f.tuple("").field(v.x).field(v.y).finish();
}

void debug_fmt(kq::DebugFormatter& f, const Curve& v) {
  f.record("Curve")
      .field("valid", v.valid)
      .field("id", v.id)
      .field("points", v.points)
      .field("constant", v.constant)
      .field("flag_a", v.flag_a)
      .field("flag_b", v.flag_b)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const EffectError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          f.tuple("Container").field(v).finish();
        } else if constexpr (std::is_same_v<T, EffectError::NoEffect>) {
          f.unit("NoEffect");
        } else {
          f.tuple("Malformed").field(v.what).finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const EffectError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, UcfxError>) {
          out += kq::display(v);
        } else if constexpr (std::is_same_v<T, EffectError::NoEffect>) {
          out += "no EFCT section";
        } else {
          out += kq::format("section {} is malformed", v.what);
        }
      },
      e.kind);
}

// An ATRB comes in two forms. One with a payload is a constant that carries its own id; one
// without is keyed, takes its id from its position, and holds its points in nested sections. An
// owner index out of range gives an empty list, not an error.
std::expected<std::vector<Curve>, EffectError> read_attributes(
    const std::vector<UcfxSection>& sections, std::uint32_t owner,
    std::span<const std::uint32_t> ids) {
  std::vector<Curve> curves;
  if (owner >= sections.size()) return curves;
  std::size_t ordinal = 0;
  auto r = for_each_child(sections, owner, [&](std::uint32_t a) -> std::expected<void, EffectError> {
    const UcfxSection& atrb = sections[a];
    if (atrb.tag != make_tag("ATRB")) return {};
    // Constant attributes advance the ordinal too, although they do not use it; otherwise a keyed
    // attribute after one would take the wrong id. Children with other tags are not counted.
    const std::size_t k = ordinal++;
    if (atrb.payload) {
      const Bytes b = *atrb.payload;
      if (b.size() < 12) return malformed("ATRB");
      curves.push_back(Curve{.valid = true,
                             .id = load_le32(b.data()),
                             .points = {},
                             .constant = load_le_f32(b.data() + 8),
                             .flag_a = b[4],
                             .flag_b = b[5]});
      return {};
    }
    Curve curve;
    // A keyed attribute beyond the id table is still added, marked invalid with id 0, so its
    // points are kept but find_curve passes over it.
    curve.valid = k < ids.size();
    curve.id = curve.valid ? ids[k] : 0;
    curve.flag_a = 1;
    // The points are the leaves two levels below the ATRB.
    auto points = for_each_child(sections, a, [&](std::uint32_t key) -> std::expected<void, EffectError> {
      // Only children without a payload group points; one with a payload at this level is skipped.
      if (sections[key].payload) return {};
      return for_each_child(sections, key, [&](std::uint32_t p) -> std::expected<void, EffectError> {
        if (!sections[p].payload) return {};
        const Bytes b = *sections[p].payload;
        // The first 8 bytes are x and y; further bytes are ignored.
        if (b.size() < 8) return malformed("ATRB");
        curve.points.push_back(CurvePoint{load_le_f32(b.data()), load_le_f32(b.data() + 4)});
        return {};
      });
    });
    if (!points) return points;
    curves.push_back(std::move(curve));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return curves;
}

std::expected<Effect, EffectError> read_effects(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return std::unexpected(EffectError{tree.error()});
  auto efct = ucfx_find_top(*tree, make_tag("EFCT"));
  if (!efct) return std::unexpected(EffectError{EffectError::NoEffect{}});
  const auto& s = tree->sections;

  Effect effect;
  // Sections with tags not handled here are skipped without an error.
  auto walk = for_each_child(s, *efct, [&](std::uint32_t c) -> std::expected<void, EffectError> {
    const std::uint32_t tag = s[c].tag;
    if (tag == make_tag("EMTR")) {
      return for_each_child(s, c, [&](std::uint32_t n) -> std::expected<void, EffectError> {
        if (s[n].payload) effect.names.emplace_back(as_text(*s[n].payload));
        return {};
      });
    }
    if (tag == make_tag("EMIT")) {
      effect.emitters.emplace_back();
      // The reference stays valid during the inner walk because no emitter is added there.
      Emitter& emitter = effect.emitters.back();
      return for_each_child(s, c, [&](std::uint32_t n) -> std::expected<void, EffectError> {
        if (s[n].tag == make_tag("GEOM")) {
          emitter.geometry = s[n].payload ? std::string(as_text(*s[n].payload)) : std::string();
        } else if (s[n].tag == make_tag("TRFM")) {
          auto curves = read_attributes(s, n, kTransformAttributeIds);
          if (!curves) return std::unexpected(curves.error());
          emitter.transform = std::move(*curves);
        }
        return {};
      });
    }
    if (tag == make_tag("PTYP")) {
      // A PTYP does not name its emitter, so it belongs to the latest EMIT and is an error without
      // one. A second PTYP after the same EMIT replaces the particle curves of the first.
      if (effect.emitters.empty()) return malformed("PTYP before EMIT");
      Emitter& emitter = effect.emitters.back();
      auto curves = read_attributes(s, c, kParticleAttributeIds);
      if (!curves) return std::unexpected(curves.error());
      emitter.particle = std::move(*curves);
      return for_each_child(s, c, [&](std::uint32_t n) -> std::expected<void, EffectError> {
        // The ATRB children were already read above; this second walk picks up only colour keys
        // and textures, and passes over a section without a payload.
        if (!s[n].payload) return {};
        if (s[n].tag == make_tag("COLR")) {
          auto keys = read_colour_keys(*s[n].payload);
          if (!keys) return std::unexpected(keys.error());
          emitter.colour_keys = std::move(*keys);
        } else if (s[n].tag == make_tag("TEXT")) {
          auto textures = read_texture_list(*s[n].payload);
          if (!textures) return std::unexpected(textures.error());
          emitter.textures = std::move(*textures);
        }
        return {};
      });
    }
    if (tag == make_tag("FRCE")) {
      auto curves = read_attributes(s, c, kForceAttributeIds);
      if (!curves) return std::unexpected(curves.error());
      effect.forces.push_back(std::move(*curves));
      return {};
    }
    if (tag == make_tag("TEXT")) {
      // Unlike a TEXT inside a PTYP, one without a payload fails here: it is read as empty bytes,
      // too short for the count.
      auto textures = read_texture_list(s[c].payload.value_or(Bytes()));
      if (!textures) return std::unexpected(textures.error());
      effect.textures = std::move(*textures);
    }
    return {};
  });
  if (!walk) return std::unexpected(walk.error());
  return effect;
}

const Curve* find_curve(std::span<const Curve> curves, std::uint32_t id) {
  for (const Curve& c : curves) {
    if (c.valid && c.id == id) return &c;
  }
  return nullptr;
}

// Expects the points in ascending x and holds the end values outside their range. Between (0, 10)
// and (4, 30), x = 1 gives 10 + 1 * 20 / 4 = 15. Where two points share an x, sampling exactly
// there gives the y of the first, and values just above start from the second. A curve without
// points gives its constant.
float sample_curve(const Curve& curve, float x) {
  const auto& p = curve.points;
  if (p.empty()) return curve.constant;
  if (x <= p.front().x) return p.front().y;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i].x >= x) {
      const CurvePoint& q = p[i - 1];
      const float span = p[i].x - q.x;
      if (span > 0) return q.y + (x - q.x) * (p[i].y - q.y) / span;
      return p[i].y;
    }
  }
  return p.back().y;
}

}  // namespace kq::assets
