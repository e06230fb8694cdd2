#pragma once
// The DefineEditText body: a text field's bounds, font, colour, layout and texts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kq-assets/flash/swf_records.hpp"

namespace kq::assets::flash {

struct EditTextDefinition {
  uint16_t id = 0;
  SwfRect bounds;
  std::optional<uint16_t> font;
  float height = 12.0f;
  Rgba colour{1, 1, 1, 1};
  float left_margin = 0;
  float right_margin = 0;
  float indent = 0;
  float leading = 0;
  uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
  bool auto_size = false;
  bool word_wrap = false;
  bool multiline = false;
  bool html = false;
  std::string variable_name;
  std::string initial_text;
  friend bool operator==(const EditTextDefinition&, const EditTextDefinition&) = default;
};

// None for a body of 5 bytes or fewer.
std::optional<EditTextDefinition> read_edit_text_definition(std::span<const uint8_t> body);

void debug_fmt(DebugFormatter& f, const EditTextDefinition& v);

}  // namespace kq::assets::flash
