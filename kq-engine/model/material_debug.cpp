/*
 * Writes the renderer's material description and its nested parts as text through a
 * DebugFormatter. The MaterialDesc overload is the outermost and hands its fields to the
 * formatter, and the smaller overloads give the forms of the nested types. Optional parts pass
 * through debug_opt, which prints Some or None. The wrappers hold references, so the material must
 * stay alive until the formatting is done.
 */
#include "kq-engine/model/material_debug.hpp"

namespace kq::render {
namespace {

// Gives the four terrain slots a type with its own overload, so that their optionals are wrapped
// one by one instead of reaching the formatter bare. It only refers to the array.
struct layer_list {
  const std::array<std::optional<TerrainLayer>, 4>& v;
};
// Empty slots are written as None and not skipped, so an entry's place in the list is its slot
// number: with only slot 2 filled, the list reads None, None, Some(..), None.
void debug_fmt(DebugFormatter& f, const layer_list& l) {
  auto list = f.list();
  for (const auto& e : l.v) list.entry(debug_opt(e));
  list.finish();
}

}  // namespace

// Only Masked carries a value, its cutoff. There is no default case, so a kind added to the enum
// needs its own line here or nothing is written for it.
void debug_fmt(DebugFormatter& f, const BlendMode& b) {
  switch (b.kind) {
    case BlendMode::Kind::Opaque: f.unit("Opaque"); return;
    case BlendMode::Kind::Masked: f.tuple("Masked").field(b.cutoff).finish(); return;
    case BlendMode::Kind::Translucent: f.unit("Translucent"); return;
    case BlendMode::Kind::Additive: f.unit("Additive"); return;
  }
}

void debug_fmt(DebugFormatter& f, const DetailMap& d) {
  f.record("DetailMap").field("texture", d.texture).field("tile", d.tile).finish();
}

void debug_fmt(DebugFormatter& f, const Specular& s) {
  f.record("Specular").field("map", debug_opt(s.map)).field("color", s.color).field("power", s.power).finish();
}

void debug_fmt(DebugFormatter& f, const NormalMap& n) {
  f.record("NormalMap").field("texture", n.texture).field("alpha_x", n.alpha_x).finish();
}

void debug_fmt(DebugFormatter& f, const TerrainLayer& l) {
  f.record("TerrainLayer").field("uv", l.uv).field("texture", l.texture).finish();
}

void debug_fmt(DebugFormatter& f, const Emissive& e) {
  f.record("Emissive").field("color", e.color).field("map", debug_opt(e.map)).finish();
}

void debug_fmt(DebugFormatter& f, const Reflection& r) {
  f.record("Reflection").field("strength", r.strength).field("fresnel", debug_opt(r.fresnel)).finish();
}

void debug_fmt(DebugFormatter& f, const MaterialDesc& m) {
  f.record("MaterialDesc")
      .field("texture", debug_opt(m.texture))
      .field("color", m.color)
      .field("blend", m.blend)
      .field("double_sided", m.double_sided)
      .field("lit", m.lit)
      .field("vertex_color", m.vertex_color)
      .field("fog", m.fog)
      .field("clamp", m.clamp)
      .field("detail", debug_opt(m.detail))
      .field("soft_edge", m.soft_edge)
      .field("beam", m.beam)
      .field("specular", debug_opt(m.specular))
      .field("normal_map", debug_opt(m.normal_map))
      .field("layers", layer_list{m.layers})
      .field("depth_bias", m.depth_bias)
      .field("ground", m.ground)
      .field("direct", m.direct)
      .field("ambient", m.ambient)
      .field("emissive", debug_opt(m.emissive))
      .field("reflection", debug_opt(m.reflection))
      .field("rim", m.rim)
      .field("water", m.water)
      .field("water_sky", m.water_sky)
      .field("water_waves", m.water_waves)
      .field("water_fade", m.water_fade)
      .finish();
}

}  // namespace kq::render
