/*
 * Connects edit-text display objects to the text layout code. Measuring and drawing take the same
 * steps: get the format with any scripted bounds, pass the text through the player's hook, and
 * resolve a font. They differ when no font is found, where measuring estimates a size and drawing
 * emits nothing.
 */
#include "kq-assets/flash/text_field.hpp"

namespace kq::assets::flash {

namespace {

// The field's definition as laid out: the movie's own, or a copy in `scratch` with the bounds
// the scripts set, so drawing and measuring copy it only when the bounds were changed.
const EditTextDefinition* field_format(const DisplayObject& o,
                                       std::optional<EditTextDefinition>& scratch) {
  // A non-null result therefore also proves that o.movie is set, which the callers rely on when
  // they dereference it.
  if (o.kind != DisplayKind::EditText || !o.movie) return nullptr;
  const EditTextDefinition* def = o.movie->edit_text(o.character_id);
  if (!def || !o.bounds_override) return def;
  const auto& b = *o.bounds_override;
  scratch = *def;
  scratch->bounds = {b[0], b[1], b[2], b[3]};
  // Points into the caller's `scratch`, which must outlive the use of the result.
  return &*scratch;
}

}  // namespace

std::optional<EditTextDefinition> text_field_format(const DisplayObject& o) {
  std::optional<EditTextDefinition> scratch;
  const EditTextDefinition* f = field_format(o, scratch);
  if (!f) return std::nullopt;
  if (scratch) return scratch;
  return *f;
}

// Tries in turn the movie's own font if it has a glyph texture, the store's font under the
// imported name, the device font of the same style, and the store's font under the own name. An id
// the movie has no font for ends at the normal device font. Without a store, an untextured font
// gives null.
const MovieFont* resolve_text_font(const Movie& movie, uint16_t font_id, const FontStore* store) {
  const MovieFont* own = movie.font(font_id);
  if (own && own->texture) return own;
  if (!store) return nullptr;
  for (const auto& [id, name] : movie.imports) {
    if (id != font_id) continue;
    if (const MovieFont* f = find_font(*store, name)) return f;
    // The first import with this id decides; later entries for it are not tried.
    break;
  }
  if (own) {
    const char* device = own->bold && own->italic ? kBoldItalicFont
                         : own->bold              ? kBoldFont
                         : own->italic            ? kItalicFont
                                                  : kNormalFont;
    if (const MovieFont* f = find_font(*store, device)) return f;
    return find_font(*store, own->name);
  }
  return find_font(*store, kNormalFont);
}

// Runs anew for each layout and draw, and the object's stored text stays unchanged.
std::string shown_text(const Player& player, const DisplayObject& o) {
  if (player.text_hook && o.text.find('[') != std::string::npos) return player.text_hook(o.text);
  return o.text;
}

std::optional<Point> layout_text_field(const Player& player, uint32_t index) {
  const DisplayObject* o = player.live(index);
  if (!o || o->kind != DisplayKind::EditText) return std::nullopt;
  std::optional<EditTextDefinition> scratch;
  const EditTextDefinition* format = field_format(*o, scratch);
  // An edit-text object without a definition still gets a fixed size; nullopt is kept for objects
  // that are not live or not edit text.
  if (!format) return Point{0, 14.4f};
  std::string text = shown_text(player, *o);
  if (player.font_library && format->font) {
    if (const MovieFont* f = resolve_text_font(*o->movie, *format->font, player.font_library.get())) {
      return measure_text_field(*format, text, *f);
    }
  }
  return estimate_text_size(*format, text);
}

void draw_text_field_object(const Player& player, const DisplayObject& o, const SwfMatrix& m,
                            const ColorTransform& cx, const ClipRect& clip, const FontStore* store,
                            std::vector<DrawTriangle>& out) {
  std::optional<EditTextDefinition> scratch;
  const EditTextDefinition* format = field_format(o, scratch);
  if (!format || !format->font) return;
  const MovieFont* font = resolve_text_font(*o.movie, *format->font, store);
  if (!font) return;
  draw_text_field(*format, shown_text(player, o), o.text_images, *font, cx, m, out, clip);
}

}  // namespace kq::assets::flash
