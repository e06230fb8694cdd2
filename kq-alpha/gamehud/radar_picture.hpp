#pragma once
// The radar's terrain picture, made by the HUD thread from the game's own data the first time
// the painter asks for it, and the area of the HUD's own PDA screens.
#include <array>
#include <expected>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-assets/map/minimap.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

inline constexpr float kDefaultSeaLevel = -36.0f;

// The sea mask of a height grid: a cell that is not a number or lies below the sea level is
// opaque dark blue, every other cell transparent.
HudPicture sea_mask_picture(const assets::SquareGrid& grid, float sea_level);

// The roads of the mission layers the radar keeps, once each in ascending order of the layer
// names' hashes: each road's path placed by its transform and resampled. The first layer that
// cannot be read gives its error.
std::expected<std::vector<std::vector<WorldXZ>>, std::string> layer_road_lines(
    engine::AssetStore& store, const std::map<std::string, std::vector<game::LayerObject>>& layers);

// Builds the radar picture (once per thread): the texture `vz_lrterrain` gives its size, the
// roads come from the radar movie, or else from the mission layers over a grid the terrain
// tiles fill. Logs the
// "radar map: " line; none when the build failed.
std::optional<HudPicture> build_radar_picture(HudState& state, std::optional<float> sea_level,
                                              std::vector<std::string>& log);

// Builds the HUD's own PDA screens once from the movies "topbar" and "map": their first frames
// drawn into canvas quads. A failure is logged and remembered, and never tried again.
void build_pda_screens(HudState& state, std::vector<std::string>& log);

// The 4:3 area of the screen the HUD draws its PDA screens in: x0, y0, x1, y1.
std::array<float, 4> pda_area(float screen_width, float screen_height);

}  // namespace kq::alpha::gamehud
