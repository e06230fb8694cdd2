#pragma once
// Small computations of the HUD turn's probes and trace lines: a widget's flags, the large
// flat-colour quads of a frame, a layer's state objects, indented lines, and the entries of a
// map for a set of ids.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

// "7 visible true asleep false inactive false" when asked to and the widget exists.
std::optional<std::string> describe_widget(const game::gui::GuiRuntime& rt, bool describe, std::uint32_t id);

// The HUD's cover: an untextured quad whose bounding box covers more than half the screen.
// NaN corners are left out of the box.
bool covers_screen(const HudQuad& quad, float screen_width, float screen_height);

// For each quad of the HUD's cover, its colour as "[r, g, b, a]" with two decimals.
std::vector<std::string> large_flat_quad_colours(std::span<const HudQuad> quads, float screen_width,
                                                 float screen_height);

// The quads without the HUD's cover, in their order.
std::vector<HudQuad> without_screen_cover(std::span<const HudQuad> quads, float screen_width,
                                          float screen_height);

// One object of a layer: the index of its class in the layer's class-hash table and of its
// name in the layer's name table.
struct LayerObject {
  std::uint32_t class_index = 0;
  std::uint16_t name_index = 0;
};
inline constexpr std::uint32_t kLayerClassHash = 0xe6b81a54;  // "Layer"

// The name indices of the Layer objects named with "vz_hidden" or "vz_state_"; an index outside
// its table keeps nothing.
std::vector<std::uint16_t> layer_state_objects(std::span<const LayerObject> objects,
                                               std::span<const std::uint32_t> class_hashes,
                                               std::span<const std::string> names);

// Appends each line with two blanks before it.
void indent_lines(std::vector<std::string>& lines, std::span<const std::string> more);

// The map's entries for the ids of the set that it holds, in the set's order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ids_with_entries(
    const std::set<std::uint32_t>& ids, const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& map);

}  // namespace kq::alpha::gamehud
