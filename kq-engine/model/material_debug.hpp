#pragma once
// Debug forms of the renderer's material description, for the material dump line.
#include <optional>

#include "kq-core/text.hpp"
#include "kq-render/gpu.hpp"

namespace kq::render {

// An optional of a renderer type, written "Some(..)" or "None". Needed because the renderer's
// error converts from anything, so a bare optional of a renderer type would pick its form.
template <class T>
struct DebugOpt {
  const std::optional<T>& v;
};
template <class T>
void debug_fmt(DebugFormatter& f, const DebugOpt<T>& o) {
  if (o.v) f.tuple("Some").field(*o.v).finish();
  else f.unit("None");
}
template <class T>
DebugOpt<T> debug_opt(const std::optional<T>& v) {
  return DebugOpt<T>{v};
}

void debug_fmt(DebugFormatter& f, const BlendMode& b);
void debug_fmt(DebugFormatter& f, const DetailMap& d);
void debug_fmt(DebugFormatter& f, const Specular& s);
void debug_fmt(DebugFormatter& f, const NormalMap& n);
void debug_fmt(DebugFormatter& f, const TerrainLayer& l);
void debug_fmt(DebugFormatter& f, const Emissive& e);
void debug_fmt(DebugFormatter& f, const Reflection& r);
void debug_fmt(DebugFormatter& f, const MaterialDesc& m);

}  // namespace kq::render
