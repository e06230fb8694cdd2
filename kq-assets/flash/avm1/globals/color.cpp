// The Color class: objects that colour a target clip.
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

// Gives script Color objects whose setters write straight into the colour transform of a target
// clip. The constructor stores the target as an ordinary property, and each setter reads it back
// from self, so a changed target takes effect at the next call. A target that is not a live clip
// makes a setter return without effect.
ScriptValue color_set_rgb(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  double n = arg_number(in, p, args, 0);
  ScriptValue target = value_get_member(in, p, self, "target");
  auto clip = value_as_clip(target);
  DisplayObject* o = clip ? p.live(*clip) : nullptr;
  if (!o) return {};
  uint32_t v = count_of(n);
  auto& cx = o->color_transform;
  // Zero multipliers drop the clip's own colours, so the added colour alone shows: 0xFF8000 adds
  // 1, 128/255 and 0. Alpha is left as it was.
  cx.multiply.r = cx.multiply.g = cx.multiply.b = 0;
  cx.add.r = static_cast<float>((v >> 16) & 255) / 255;
  cx.add.g = static_cast<float>((v >> 8) & 255) / 255;
  cx.add.b = static_cast<float>(v & 255) / 255;
  return {};
}


ScriptValue color_set_transform(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(value_get_member(in, p, self, "target"));
  if (!clip || !p.live(*clip)) return {};
  const ScriptValue& transform = arg(args, 0);
  static constexpr const char* kNames[] = {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"};
  // An empty optional marks a member the script left out, which must keep its channel unchanged; a
  // plain 0 could not be told from a given 0.
  std::optional<float> v[8];
  for (int i = 0; i < 8; ++i) {
    ScriptValue m = value_get_member(in, p, transform, kNames[i]);
    if (!m.is_undefined()) v[i] = static_cast<float>(value_to_number(in, p, m));
  }
  // The clip is looked up again because reading and converting the members goes through the
  // interpreter and player, which may have removed it since the first check.
  DisplayObject* o = p.live(*clip);
  if (!o) return {};
  auto& cx = o->color_transform;
  float* mul[4] = {&cx.multiply.r, &cx.multiply.g, &cx.multiply.b, &cx.multiply.a};
  float* add[4] = {&cx.add.r, &cx.add.g, &cx.add.b, &cx.add.a};
  for (int c = 0; c < 4; ++c) {
    // Even slots are multipliers in percent and odd slots are offsets on a 0 to 255 scale: ra = 50
    // gives 0.5 and rb = 51 gives 0.2.
    if (v[2 * c]) *mul[c] = *v[2 * c] / 100.0f;
    if (v[2 * c + 1]) *add[c] = *v[2 * c + 1] / 255.0f;
  }
  return {};
}

ScriptValue color_construct(Interpreter& in, Player&, const ScriptValue&, Args args) {
  ScriptValue o = new_object(in);
  ScriptObject& obj = *o.as_object();
  object_set_property(obj, "target", arg(args, 0));
  // Each Color object gets its own function objects.
  object_set_property(obj, "setRGB", new_native_function(in, {"setRGB", color_set_rgb}));
  object_set_property(obj, "getRGB", new_native_function(in, {"getRGB", native_zero}));
  object_set_property(obj, "setTransform", new_native_function(in, {"setTransform", color_set_transform}));
  object_set_property(obj, "getTransform", new_native_function(in, {"getTransform", native_new_object}));
  return o;
}

}  // namespace kq::assets::flash::avm1
