// flash.display.BitmapData.loadBitmap: the texture of an image a loaded movie exports.
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Finds an exported image by name and hands script an object with its width, height, texture name
// and four texture coordinates. The name is lower-cased before the lookup, and the levels are
// searched in the order p.levels holds them. The first level whose export resolves to an image
// wins; if none does, the result is an empty value.
ScriptValue load_bitmap(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  std::string name = kq::ascii_lower(*value_to_string(in, p, arg(args, 0)));
  for (const auto& [level, root] : p.levels) {
    const DisplayObject* o = p.live(root);
    if (!o || !o->movie) continue;
    auto id = o->movie->exports.find(name);
    if (id == o->movie->exports.end()) continue;
    const ImageEntry* image = o->movie->image(id->second);
    // An export can name something other than an image, so the search moves on to the next level
    // instead of ending here.
    if (!image) continue;
    ScriptValue r = new_object(in);
    ScriptObject& obj = *r.as_object();
    object_set_property(obj, "width", ScriptValue(static_cast<double>(image->width)));
    object_set_property(obj, "height", ScriptValue(static_cast<double>(image->height)));
    object_set_property(obj, "texture", ScriptValue::text(image->name));
    const char* uv[] = {"u0", "v0", "u1", "v1"};
    for (int i = 0; i < 4; ++i) object_set_property(obj, uv[i], ScriptValue(static_cast<double>(image->uv[i])));
    return r;
  }
  return {};
}

constexpr LibraryEntry kBitmapData[] = {{"loadBitmap", load_bitmap}};

}  // namespace

// Builds the chain from the inside out, so script reaches the native as
// flash.display.BitmapData.loadBitmap.
void install_bitmap_data(Interpreter& in) {
  ScriptValue flash = new_object(in), display = new_object(in), bitmap = new_object(in);
  install_natives(in, *bitmap.as_object(), kBitmapData);
  object_set_property(*display.as_object(), "BitmapData", bitmap);
  object_set_property(*flash.as_object(), "display", display);
  object_set_property(*in.global, "flash", flash);
}

}  // namespace kq::assets::flash::avm1
