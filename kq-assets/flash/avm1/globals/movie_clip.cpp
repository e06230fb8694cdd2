// MovieClip.prototype methods: point conversion between a clip's space and the stage.
#include <cmath>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// The matrix from the clip's space to the stage: each object's local matrix applied after the
// matrix built so far, up to the root.
SwfMatrix world_matrix(const Player& p, uint32_t index) {
  SwfMatrix m;
  uint32_t cur = index;
  for (size_t steps = 0; steps <= p.objects.size(); ++steps) {
    if (cur >= p.objects.size()) break;
    const DisplayObject& o = p.objects[cur];
    if (o.link == LinkKind::Free) break;
    const SwfMatrix& l = o.matrix;
    m = SwfMatrix{l.a * m.a + l.c * m.b,   l.b * m.a + l.d * m.b,
                  l.a * m.c + l.c * m.d,   l.b * m.c + l.d * m.d,
                  l.a * m.tx + l.c * m.ty + l.tx, l.b * m.tx + l.d * m.ty + l.ty};
    if (o.link != LinkKind::Child) break;
    cur = o.parent;
  }
  return m;
}

SwfMatrix inverse(const SwfMatrix& m) {
  double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.c) * m.b;
  if (std::fabs(det) < 1e-12) return SwfMatrix{};
  double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  double tx = -(a * m.tx + c * m.ty), ty = -(b * m.tx + d * m.ty);
  return SwfMatrix{static_cast<float>(a),  static_cast<float>(b),  static_cast<float>(c),
                   static_cast<float>(d),  static_cast<float>(tx), static_cast<float>(ty)};
}

void convert_point_coords(Interpreter& in, Player& p, const ScriptValue& self, Args args,
                          bool inverse_map) {
  auto clip = value_as_clip(self);
  if (!clip) return;
  const ScriptValue& point = arg(args, 0);
  float x = static_cast<float>(value_to_number(in, p, value_get_member(in, p, point, "x")));
  float y = static_cast<float>(value_to_number(in, p, value_get_member(in, p, point, "y")));
  SwfMatrix m = *clip < p.objects.size() ? world_matrix(p, *clip) : SwfMatrix{};
  if (inverse_map) m = inverse(m);
  float nx = m.a * x + m.c * y + m.tx;
  float ny = m.b * x + m.d * y + m.ty;
  value_set_member(in, p, point, "x", ScriptValue(static_cast<double>(nx)));
  value_set_member(in, p, point, "y", ScriptValue(static_cast<double>(ny)));
}

ScriptValue local_to_global(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  convert_point_coords(in, p, self, args, false);
  return {};
}

ScriptValue global_to_local(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  convert_point_coords(in, p, self, args, true);
  return {};
}

constexpr LibraryEntry kMovieClipMethods[] = {
    {"localToGlobal", local_to_global},
    {"globalToLocal", global_to_local},
};

}  // namespace

void install_movie_clip_class(Interpreter& in) {
  install_natives(in, *in.movieclip_prototype, kMovieClipMethods);
}

}  // namespace kq::assets::flash::avm1
