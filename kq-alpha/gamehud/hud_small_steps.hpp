#pragma once
// Small steps of the HUD turn: the listing line of its Flash and movie widgets, the radar's
// road paths made from road lines, the PDA canvas mapped into the window, the flag words of
// the probe's listing, the loading screen's archive and texts, the arguments of queued Flash
// calls, and the helpers that name painted widgets and print the bitmap summary.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-alpha/gamehud/widget_sets.hpp"
#include "kq-assets/flash/avm1/value.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-game/gui/draw_list.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

// "3 Some(\"hud.swf\") None paused; 9 None None playing; "
std::string flash_widget_listing(const game::gui::GuiRuntime& rt);

// One path per road line, in order; the lines are moved into the paths. `picture` is the
// radar's map (RGBA, width x height) over world x and z from -4000 to 4000, +4000 at column
// and row 0; a path is paved when at least 35 % of its points inside the map are road grey.
std::vector<RadarPath> radar_paths_from_road_lines(std::vector<std::vector<WorldXZ>>& lines,
                                                   std::span<const std::uint8_t> picture, std::uint32_t width,
                                                   std::uint32_t height);
// The share of the line's points inside the map that lie on road-grey pixels (0 when none does).
float paved_fraction(std::span<const WorldXZ> points, std::span<const std::uint8_t> picture, std::uint32_t width,
                     std::uint32_t height);

// An item of the PDA screens' canvas.
struct CanvasItem {
  std::optional<std::string> text;
  game::gui::Rect rect{};  // left, top, right, bottom
  std::array<float, 2> point{};
  std::vector<float> style;  // copied unchanged
  std::uint8_t flag = 0;
  friend bool operator==(const CanvasItem&, const CanvasItem&) = default;
};
// Maps the items from a canvas of cw x ch into the 4:3 area centred in a window of wn x hn;
// nothing is changed unless both canvas sides are positive.
void map_canvas_items(std::vector<CanvasItem>& items, float wn, float hn, float cw, float ch);

// " hidden asleep inactive", the words of the flags that are set.
std::string flag_words(bool hidden, bool asleep, bool inactive);

inline constexpr std::uint64_t kLoadingArchiveBudget = 0x10000000;
// The loading screen's own store over the one archive, with an empty cache.
std::expected<engine::AssetStore, engine::AssetError> open_loading_archive(const std::filesystem::path& path);
// Each key's text, or an empty text for a missing key.
std::vector<std::string> loading_texts(std::span<const std::uint32_t> keys, const assets::StringTable& strings);

// The call's arguments as ActionScript values; a text holding "[" is expanded through the
// runtime's string table first.
std::vector<assets::flash::avm1::ScriptValue> flash_args_to_values(std::span<const game::gui::FlashArg> args,
                                                                   const game::gui::GuiRuntime& rt);

// Goes on through the paint items from `next` and gives the turn's name of the next item's
// widget that is not in the set; items without a name are passed over.
std::optional<std::string> next_unlisted_widget_name(std::span<const game::gui::HudPaintItem> items,
                                                     std::size_t& next, const WidgetSet& listed,
                                                     const WidgetNames& names);

// The widget a paint item draws.
std::uint32_t paint_item_widget(const game::gui::HudPaintItem& item);

// One bitmap's drawing in a frame.
struct BitmapUse {
  std::uint32_t count = 0;
  float uv = 0;
  float colour_low = 0;
  float colour_high = 0;
};
void bitmap_use_lines(const std::map<std::string, BitmapUse>& uses, std::vector<std::string>& log);

std::vector<std::pair<std::string, std::string>> lower_case_keys(std::vector<std::pair<std::string, std::string>> pairs);

}  // namespace kq::alpha::gamehud
