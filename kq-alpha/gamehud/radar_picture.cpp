/*
 * Turns archive data into what the HUD keeps in its state: the radar's terrain picture with its
 * road strokes, and the triangles of the PDA screens. build_radar_picture takes its size from the
 * terrain texture, then tries the radar movie and falls back to the mission layers' roads over a
 * height grid. build_pda_screens draws two movies into one triangle list and uses pda_screens as
 * its progress mark: 0 untried, 1 built, 2 failed. In both, a failure ends as a log line and not
 * as an error for the caller.
 */
#include "kq-alpha/gamehud/radar_picture.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/build_world.hpp"
#include "kq-engine/world/roads_trees.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::uint32_t kMovieType = 0xfe0e8320;
constexpr std::uint32_t kTextureLimit = 2048;

// A duration in the debug form of the logs: seconds, milliseconds, microseconds or nanoseconds
// with the shortest fraction.
std::string duration_text(std::chrono::nanoseconds d) {
  // The largest unit that gives at least 1 is chosen: 1,500,000 ns fails the first test, passes
  // the second and is divided by 1e6 to give 1.5 ms. Below 1000 ns the whole count is printed
  // undivided.
  const double ns = static_cast<double>(d.count());
  if (ns >= 1e9) return kq::format("{}s", kq::float_display(ns / 1e9));
  if (ns >= 1e6) return kq::format("{}ms", kq::float_display(ns / 1e6));
  if (ns >= 1e3) return kq::format("{}µs", kq::float_display(ns / 1e3));
  return kq::format("{}ns", d.count());
}

// A missing asset, an unreadable file or a movie without a roads clip gives none and no log line;
// build_radar_picture then turns to the mission layers.
std::optional<assets::RoadTrace> movie_roads(engine::AssetStore& store) {
  auto bytes = engine::read_asset_bytes(store, assets::hash_name("minimap"), kMovieType);
  if (!bytes) return std::nullopt;
  auto file = assets::flash::read_movie_file(*bytes);
  if (!file) return std::nullopt;
  auto movie = assets::flash::load_movie(std::move(*file));
  if (!movie) return std::nullopt;
  const auto* roads = assets::find_roads_clip(*movie);
  if (!roads) return std::nullopt;
  return assets::trace_road_polylines(*roads);
}

}  // namespace

std::expected<std::vector<std::vector<WorldXZ>>, std::string> layer_road_lines(
    engine::AssetStore& store, const std::map<std::string, std::vector<game::LayerObject>>& layers) {
  // The set drops repeated hashes and fixes the order in which layers are read. Only the map's
  // names matter here; the objects under them are not looked at.
  std::set<std::uint32_t> kept;
  for (const auto& [name, _] : layers) {
    if (radar_layer_kept(name)) kept.insert(assets::hash_name(name));
  }
  engine::PathCache paths;
  std::vector<std::vector<WorldXZ>> lines;
  for (std::uint32_t layer : kept) {
    auto bytes = engine::read_asset_bytes(store, layer, engine::kLayerType);
    // One unreadable layer discards the lines gathered so far, so the caller gets either the roads
    // of all kept layers or an error.
    if (!bytes) return std::unexpected(kq::display(bytes.error()));
    auto db = assets::read_schema_records(*bytes);
    if (!db) return std::unexpected(kq::display(db.error()));
    std::vector<engine::RoadRow> rows;
    engine::collect_road_rows(*db, layer, rows);
    for (const auto& row : rows) {
      const auto& points = paths.points(store, row.path_name);
      lines.push_back(assets::resample_polyline(points, row.position, row.rotation, std::nullopt, std::nullopt));
    }
  }
  return lines;
}

HudPicture sea_mask_picture(const assets::SquareGrid& grid, float sea_level) {
  return {grid.size, grid.size, assets::collect_u32_run(grid, sea_level)};
}

std::optional<HudPicture> build_radar_picture(HudState& state, std::optional<float> sea_level,
                                              std::vector<std::string>& log) {
  const auto start = std::chrono::steady_clock::now();
  const float sea = sea_level.value_or(kDefaultSeaLevel);
  if (!state.main_store) {
    log.push_back("radar map: no archive");
    return std::nullopt;
  }
  auto texture = engine::load_texture(*state.main_store, assets::hash_name("vz_lrterrain"), kTextureLimit);
  if (!texture) {
    log.push_back(kq::format("radar map: {}", texture.error()));
    return std::nullopt;
  }
  if (texture->mips.empty()) {
    log.push_back("radar map: no mips");
    return std::nullopt;
  }
  // The width alone sets both sides of the picture, whatever the texture's height is.
  const std::uint32_t n = texture->width;
  HudPicture picture;
  std::string source;
  // With a trace, the sea level and the terrain tiles play no part: the strokes and the picture
  // both come from the movie.
  if (auto trace = movie_roads(*state.main_store)) {
    state.radar_paths = trace->strokes;
    picture = {n, n, assets::minimap_height_grid(*trace, n, assets::kMinimapExtent)};
    source = kq::format("the radar movie's map, {} road strokes", state.radar_paths.size());
  } else {
    assets::SquareGrid grid = assets::square_grid(n, assets::kMinimapExtent);
    // A tile that cannot be read logs its line and leaves its cells not-a-number: drawn as sea.
    if (state.terrain_tiles) state.terrain_tiles(grid, log);
    auto lines = layer_road_lines(*state.main_store, state.host->layers);
    // A failure here returns before radar_paths is cleared, so the strokes held from before stay
    // as they were.
    if (!lines) {
      log.push_back(kq::format("radar map: {}", lines.error()));
      return std::nullopt;
    }
    const auto roads = radar_paths_from_road_lines(*lines, texture->mips[0], texture->width, texture->height);
    state.radar_paths.clear();
    std::size_t paved = 0;
    for (const auto& r : roads) {
      paved += r.paved ? 1 : 0;
      state.radar_paths.push_back({std::nullopt, r.points, {r.min_x, r.min_z}, {r.max_x, r.max_z}, r.paved});
    }
    picture = sea_mask_picture(grid, sea);
    source = kq::format("sea at {} m, {} roads ({} paved)", kq::float_display(sea), state.radar_paths.size(), paved);
  }
  log.push_back(kq::format("radar map: {}x{}, {}, in {}", n, n, source,
                           duration_text(std::chrono::steady_clock::now() - start)));
  return picture;
}

void build_pda_screens(HudState& state, std::vector<std::string>& log) {
  if (state.pda_screens != 0) return;
  const auto start = std::chrono::steady_clock::now();
  // State 2 makes the test at the top return on later calls, which keeps a failed build from
  // repeating its work and its log line.
  auto fail = [&](std::string error) {
    state.pda_screens = 2;
    log.push_back(kq::format("PDA screens: {}", error));
  };
  if (!state.main_store) return fail("no archive");
  // Both movies append to this one list, so the triangles of "map" come after those of "topbar".
  std::vector<assets::flash::DrawTriangle> triangles;
  std::array<float, 2> canvas{0, 0};
  for (std::string_view name : {"topbar", "map"}) {
    auto bytes = engine::read_asset_bytes(*state.main_store, assets::hash_name(name), kMovieType);
    if (!bytes) return fail(kq::format("{}: {}", name, bytes.error()));
    auto file = assets::flash::read_movie_file(*bytes);
    if (!file) return fail(kq::format("{}: {}", name, file.error()));
    auto movie = assets::flash::load_movie(std::move(*file));
    if (!movie) return fail(kq::format("{}: not a movie", name));
    // The canvas grows to the larger size on each axis by itself: frames of 640x40 and 512x384
    // give 640x384.
    canvas = {std::max(canvas[0], movie->frame_size.x), std::max(canvas[1], movie->frame_size.y)};
    auto player = assets::flash::new_player(movie);
    assets::flash::draw_player(player, {}, nullptr, triangles);
  }
  // The stored quads are replaced only once both movies have been drawn, so a failure above leaves
  // them untouched.
  state.pda_screen_quads.clear();
  for (const auto& t : triangles) {
    HudQuad q = triangle_quad(t.texture.has_value(), t.texture ? assets::hash_name(*t.texture) : 0,
                              {Corner{t.positions[0].x, t.positions[0].y}, Corner{t.positions[1].x, t.positions[1].y},
                               Corner{t.positions[2].x, t.positions[2].y}},
                              {Corner{t.uvs[0].x, t.uvs[0].y}, Corner{t.uvs[1].x, t.uvs[1].y},
                               Corner{t.uvs[2].x, t.uvs[2].y}},
                              {t.colour.r, t.colour.g, t.colour.b, t.colour.a});
    q.multiply = t.flag == 1 ? 1 : 0;
    state.pda_screen_quads.push_back(q);
  }
  state.pda_canvas = canvas;
  state.pda_screens = 1;
  // The px figure is the canvas area, so a 640x480 canvas is logged as 307200.
  log.push_back(kq::format("PDA screens: {} triangles, {} px, in {}", triangles.size(),
                           kq::float_display(canvas[0] * canvas[1]), duration_text(std::chrono::steady_clock::now() - start)));
}

// The area takes the full height and is centred across. A 1920x1080 screen gives a width of 1440
// and x from 240 to 1680; on a screen narrower than 4:3, such as 900x900, x runs from -150 to
// 1050, past both edges.
std::array<float, 4> pda_area(float screen_width, float screen_height) {
  const float width = screen_height * 4.0f / 3.0f;
  const float x0 = (screen_width - width) * 0.5f;
  return {x0, 0, x0 + width, screen_height};
}

}  // namespace kq::alpha::gamehud
