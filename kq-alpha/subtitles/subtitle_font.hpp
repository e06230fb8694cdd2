#pragma once
// Subtitles over the movies, in the game's own bitmap font "english_18": the font with its
// texture pages, the layout of a text into glyph quads on a 640 x 480 frame scaled to the
// area, and the two ways of putting them on screen (toolkit meshes) or into a picture.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-alpha/gui/gui_context.hpp"
#include "kq-assets/table/font.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::subtitles {

inline constexpr std::string_view kSubtitleFontName = "english_18";
inline constexpr std::uint32_t kSubtitlePageMaxWidth = 2048;
inline constexpr float kWrapWidth = 750;   // font units
inline constexpr float kBottomLine = 427;  // of 480: where the bottom block ends
inline constexpr float kTopLine = 48;      // of 480: where the top block starts

struct PageImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SubtitleFont {
  std::unordered_map<std::uint32_t, std::optional<PageImage>> pages;  // by texture name hash
  std::unordered_map<std::uint32_t, GuiTextureId> textures;           // made on first use
  // The text expansion's inputs: the string table alone, no key labels, no pad pictures.
  kq::game::gui::GuiRuntime text_context;
  assets::Font font;
};

struct SubtitleQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // relative to the area's top-left corner
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float r = 1, g = 1, b = 1, a = 1;
  std::uint32_t page = 0;
  friend bool operator==(const SubtitleQuad&, const SubtitleQuad&) = default;
};

// Reads the font from the data folder's "vz.wad", opened on its own; a page whose texture
// does not load is logged and kept with no image.
std::expected<SubtitleFont, std::string> load_subtitle_font(
    const std::filesystem::path& data_folder, std::shared_ptr<const assets::StringTable> strings);
// The same over an opened archive, for tests.
std::expected<SubtitleFont, std::string> load_subtitle_font(
    engine::AssetStore& store, std::shared_ptr<const assets::StringTable> strings);

// Slot 0 is the bottom subtitle (its block ends at `line`), 1 the top one (it starts there);
// `line` is in 480ths of the height.
void layout_subtitle_lines(const SubtitleFont& font, std::string_view text, int slot, float line,
                           float width, float height, std::vector<SubtitleQuad>& out);

// Meshes over the painter's rectangle, one per run of quads on the same page.
void draw_subtitles(SubtitleFont& font, LayerPainter& painter, GuiContext& gui,
                    std::optional<std::string_view> bottom, std::optional<std::string_view> top);
// Blends the glyphs into an RGBA picture (its alpha bytes kept).
void paint_subtitles(const SubtitleFont& font, std::span<std::uint8_t> rgba, std::uint32_t width,
                     std::uint32_t height, std::optional<std::string_view> bottom,
                     std::optional<std::string_view> top);

// "subtitles: " and the text, on standard error.
void report_subtitle_font_error(std::string_view error);

}  // namespace kq::alpha::subtitles
