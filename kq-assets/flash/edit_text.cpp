/*
 * Decodes a text field definition in one forward pass, where two flag bytes decide which optional
 * fields are present and so where each later field begins.
 */
#include "kq-assets/flash/edit_text.hpp"

namespace kq::assets::flash {

std::optional<EditTextDefinition> read_edit_text_definition(std::span<const uint8_t> body) {
  // Too short to hold more than the start of a definition, so the caller gets none instead of a
  // field made of defaults.
  if (body.size() <= 5) return std::nullopt;
  SwfBitReader r(body);
  EditTextDefinition def;
  def.id = r.u16();
  def.bounds = read_swf_rect(r);
  uint8_t flags1 = r.u8();
  uint8_t flags2 = r.u8();
  // The has_ flags only steer the reads below; the other bits go straight into the definition. A
  // field whose flag is clear takes no bytes and leaves its default, such as height 12 or opaque
  // white.
  bool has_text = flags1 & 0x80;
  def.word_wrap = flags1 & 0x40;
  def.multiline = flags1 & 0x20;
  bool has_colour = flags1 & 0x04;
  bool has_max_length = flags1 & 0x02;
  bool has_font = flags1 & 0x01;
  bool has_font_class = flags2 & 0x80;
  def.auto_size = flags2 & 0x40;
  bool has_layout = flags2 & 0x20;
  def.html = flags2 & 0x02;
  if (has_font) {
    def.font = r.u16();
    // Read only to move past the string; skipping this would shift every later field.
    if (has_font_class) read_swf_string(r);
    // Stored in twentieths: 240 becomes 12.0.
    def.height = static_cast<float>(r.u16()) / 20.0f;
  } else if (has_font_class) {
    read_swf_string(r);
  }
  if (has_colour) {
    float red = static_cast<float>(r.u8()) / 255.0f;
    float green = static_cast<float>(r.u8()) / 255.0f;
    float blue = static_cast<float>(r.u8()) / 255.0f;
    float alpha = static_cast<float>(r.u8()) / 255.0f;
    def.colour = {red, green, blue, alpha};
  }
  // The limit is not kept, but its two bytes must be consumed before the layout.
  if (has_max_length) r.u16();
  if (has_layout) {
    def.align = r.u8();
    def.left_margin = static_cast<float>(r.u16()) / 20.0f;
    def.right_margin = static_cast<float>(r.u16()) / 20.0f;
    def.indent = static_cast<float>(r.u16()) / 20.0f;
    // Signed, unlike the margins and the indent, so leading can be negative: -40 becomes -2.0.
    def.leading = static_cast<float>(r.i16()) / 20.0f;
  }
  def.variable_name = read_swf_string(r);
  if (has_text) def.initial_text = read_swf_string(r);
  return def;
}

void debug_fmt(DebugFormatter& f, const EditTextDefinition& v) {
  f.record("EditTextDefinition")
      .field("id", v.id)
      .field("bounds", v.bounds)
      .field("font", v.font)
      .field("height", v.height)
      .field("colour", v.colour)
      .field("left_margin", v.left_margin)
      .field("right_margin", v.right_margin)
      .field("indent", v.indent)
      .field("leading", v.leading)
      .field("align", v.align)
      .field("auto_size", v.auto_size)
      .field("word_wrap", v.word_wrap)
      .field("multiline", v.multiline)
      .field("html", v.html)
      .field("variable_name", v.variable_name)
      .field("initial_text", v.initial_text)
      .finish();
}

}  // namespace kq::assets::flash
