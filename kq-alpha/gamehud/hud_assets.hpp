#pragma once
// The HUD thread's asset services: the stores it reads members and pictures from, the cache
// of its Flash movies by name, the texture loader with its fallback store, the file-stem rule
// of movie names, the walk to the next Flash widget that is not the radar, and the bridge that
// hands the mouse to one named movie.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

inline constexpr std::uint32_t kMovieAssetType = 0xfe0e8320;
inline constexpr std::uint32_t kHudTextureMaxWidth = 2048;

// What the HUD reads from an asset store; tests put a counting fake in its place.
class HudAssetSource {
 public:
  virtual ~HudAssetSource() = default;
  virtual std::expected<std::vector<std::uint8_t>, engine::AssetError> read_member(std::uint32_t type,
                                                                                  std::uint32_t name) = 0;
  // The texture's levels from the largest one not wider than `max_width`.
  virtual std::expected<engine::TextureImage, engine::AssetError> load_texture(std::uint32_t name,
                                                                              std::uint32_t max_width) = 0;
};

// The source over one of the program's asset stores.
class StoreAssetSource final : public HudAssetSource {
 public:
  explicit StoreAssetSource(engine::AssetStore& store) : store_(store) {}
  std::expected<std::vector<std::uint8_t>, engine::AssetError> read_member(std::uint32_t type,
                                                                          std::uint32_t name) override;
  std::expected<engine::TextureImage, engine::AssetError> load_texture(std::uint32_t name,
                                                                      std::uint32_t max_width) override;

 private:
  engine::AssetStore& store_;
};

// Movies by name; a movie that could not be read is remembered as none and not read again.
using HudMovieCache = std::map<std::string, std::optional<assets::flash::MovieHandle>>;

std::optional<assets::flash::MovieHandle> load_hud_movie(std::string_view name, HudMovieCache& cache,
                                                         HudAssetSource& source);

// The top level of a picture: RGBA bytes, width and height.
struct HudImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const HudImage&, const HudImage&) = default;
};

// From the primary store, else from the second one; when neither has it, one log line with
// the primary store's error.
std::optional<HudImage> load_hud_texture(std::uint32_t name_hash, HudAssetSource& primary,
                                         HudAssetSource* second, std::vector<std::string>& log);

// The file name after the last "\" or "/", cut at its first ".", A-Z lower-cased.
std::string movie_file_stem(std::string_view path);

// One Flash widget with an SWF file that is not the radar.
struct FlashWidgetEntry {
  std::uint32_t id = 0;
  std::string stem;
  std::uint32_t swf_load_count = 0;
  bool paused = false;
  friend bool operator==(const FlashWidgetEntry&, const FlashWidgetEntry&) = default;
};

// A walk over the runtime's widgets in ascending id order.
struct WidgetWalk {
  const game::gui::GuiRuntime& runtime;
  std::optional<std::uint32_t> after;  // the last id given out
};

std::optional<FlashWidgetEntry> next_widget_not_minimap(WidgetWalk& walk);

// What the last "flash" layout line said about a Flash widget.
struct LoggedLayout {
  std::uint8_t drawn = 2;  // 2 never logged, 1 drawn, 0 not drawn
  std::array<std::int32_t, 4> rect{};
  bool had_triangles = false;
};

// One Flash widget's movie as the HUD keeps it, keyed by widget id: the player, the movie's
// name (the file stem), the layout rectangle the painter stored on the last frame, and what
// the Flash pass keeps of it between passes.
struct FlashMovieState {
  assets::flash::avm1::ScriptedPlayer player;
  std::string name;
  bool has_layout = false;
  game::gui::Rect layout{};
  std::uint32_t load_number = 0;  // changes whenever the widget's movie is loaded anew
  std::array<float, 2> pointer{0, 0};  // the last mouse point handed in, stage coordinates
  std::string file_name;  // the widget's movie file name when the player was made
  LoggedLayout logged;
  double report_timer = 0;  // seconds since the last report line
};
using FlashMovieMap = std::map<std::uint32_t, FlashMovieState>;

// A record of the movie's name alone, with no player (what the turn's tests and a stand-in
// Flash pass keep).
FlashMovieState named_movie(std::string name, std::uint32_t load_number = 0);
// The movie's stage in pixels; zeros without a movie.
std::array<float, 2> movie_stage(const FlashMovieState& movie);

// The frame's mouse: a position in HUD pixels, and the button events (0 released, else pressed).
struct FrameMouse {
  std::optional<std::array<float, 2>> position;
  std::vector<std::uint8_t> buttons;
};

// Feeds the mouse to the first movie of that name (in widget order) and logs each button
// event; `trace` (KQ_MOUSE_TRACE) lists the movie's buttons on a press that hits none.
void mouse_to_movie(std::string_view movie_name, FlashMovieMap& movies, const FrameMouse& mouse, bool trace,
                    std::vector<std::string>& log);
// Whether KQ_MOUSE_TRACE is set, read once.
bool mouse_trace_enabled();

}  // namespace kq::alpha::gamehud
