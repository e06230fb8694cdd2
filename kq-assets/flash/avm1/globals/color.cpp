// The Color class: objects that colour a target clip.
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

ScriptValue color_set_rgb(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  double n = arg_number(in, p, args, 0);
  ScriptValue target = value_get_member(in, p, self, "target");
  auto clip = value_as_clip(target);
  DisplayObject* o = clip ? p.live(*clip) : nullptr;
  if (!o) return {};
  uint32_t v = count_of(n);
  auto& cx = o->color_transform;
  cx.multiply.r = cx.multiply.g = cx.multiply.b = 0;
  cx.add.r = static_cast<float>((v >> 16) & 255) / 255;
  cx.add.g = static_cast<float>((v >> 8) & 255) / 255;
  cx.add.b = static_cast<float>(v & 255) / 255;
  return {};
}

namespace {

}  // namespace

ScriptValue color_construct(Interpreter& in, Player&, const ScriptValue&, Args args) {
  ScriptValue o = new_object(in);
  ScriptObject& obj = *o.as_object();
  object_set_property(obj, "target", arg(args, 0));
  // Each Color object gets its own function objects.
  object_set_property(obj, "setRGB", new_native_function(in, {"setRGB", color_set_rgb}));
  object_set_property(obj, "getRGB", new_native_function(in, {"getRGB", native_zero}));
  object_set_property(obj, "setTransform", new_native_function(in, {"setTransform", native_undefined}));
  object_set_property(obj, "getTransform", new_native_function(in, {"getTransform", native_new_object}));
  return o;
}

}  // namespace kq::assets::flash::avm1
