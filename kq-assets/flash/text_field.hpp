#pragma once
// Edit-text display objects: their format, the font they draw and measure with, the text the
// player's text hook makes them show, and their size.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-assets/flash/player.hpp"

namespace kq::assets::flash {

// Device fonts by style.
inline constexpr const char* kNormalFont = "_normal_font";
inline constexpr const char* kBoldFont = "_bold_font";
inline constexpr const char* kItalicFont = "_italic_font";
inline constexpr const char* kBoldItalicFont = "_bold_italic_font";

// The definition, with the bounds a script set in its place.
std::optional<EditTextDefinition> text_field_format(const DisplayObject& object);
const MovieFont* resolve_text_font(const Movie& movie, uint16_t font_id, const FontStore* store);
// The hook's result when the player has one and the text holds a '['; else the text.
std::string shown_text(const Player& player, const DisplayObject& object);
std::optional<Point> layout_text_field(const Player& player, uint32_t index);
void draw_text_field_object(const Player& player, const DisplayObject& object,
                            const SwfMatrix& matrix, const ColorTransform& cx,
                            const ClipRect& clip, const FontStore* store,
                            std::vector<DrawTriangle>& out);

}  // namespace kq::assets::flash
