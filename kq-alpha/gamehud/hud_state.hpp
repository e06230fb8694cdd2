#pragma once
// The HUD thread's state between turns, and the services of the neighbouring parts that the
// turn reaches through small interfaces: the Flash pass over the widgets' movies, the item
// painter, the picture loader and the two menu bridges.
#include <array>
#include <expected>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gamehud/hud_values.hpp"
#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-assets/map/minimap.hpp"
#include "kq-assets/table/font.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-game/gui/draw_list.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using game::gui::FlashArg;
using game::gui::HudPaintItem;

using alpha::MenuCall;

struct FlashCommand {
  std::string name;
  std::string argument;
  std::uint32_t widget = 0;
  friend bool operator==(const FlashCommand&, const FlashCommand&) = default;
};

struct HudState;

// The Flash pass over the widgets' movies (loads, keys, mouse, stepping, the widgets' queued
// calls, the movies' commands) and the movie services the turn calls.
class FlashPass {
 public:
  virtual ~FlashPass() = default;
  // Keeps `state.movies`, takes `state.key_queue`, queues `state.flash_commands`.
  virtual void run(HudState& state, std::vector<std::string>& log, double step) = 0;
  virtual void call_function(HudState& state, std::uint32_t widget, std::string_view name,
                             const std::vector<FlashArg>& args) = 0;
  virtual void mouse_to_movie(HudState& state, std::string_view movie, const HudMouseInput& mouse) = 0;
  // A movie variable as a byte, or none.
  virtual std::optional<std::uint8_t> read_variable(HudState& state, std::string_view movie,
                                                    std::string_view variable) = 0;
  // The path and rectangle of each clip of the movie whose drawing covers the point.
  virtual std::vector<std::string> clip_draw_rects(HudState& state, std::string_view movie, float x,
                                                   float y) = 0;
};

// The painter of paint items into quads; it names the pictures it used.
class ItemPainter {
 public:
  virtual ~ItemPainter() = default;
  virtual void paint(HudState& state, const HudPaintItem& item, std::vector<HudQuad>& quads,
                     std::vector<std::uint32_t>& pictures) = 0;
  // The triangles a Flash item yields when drawn into the given pixel rectangle.
  virtual std::size_t flash_triangles(HudState& state, const game::gui::PaintFlash& item,
                                      const std::array<std::int32_t, 4>& rect) = 0;
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  // The picture, or none when it cannot be loaded (the loader logs why).
  virtual std::optional<HudPicture> load(HudState& state, std::uint32_t hash, std::vector<std::string>& log) = 0;
};

// The front end's command bridge with its key-map page and its new-game hand-over.
class ShellBridge {
 public:
  virtual ~ShellBridge() = default;
  virtual void key_mapping_command(std::uint8_t kind, std::uint8_t code) = 0;
  // The calls to run on the shell movie now: the first calls once, then what is queued.
  virtual std::vector<MenuCall> initial_calls(const Settings& settings) = 0;
  virtual bool press_start_armed() const = 0;
  virtual void disarm_press_start() = 0;
  virtual bool handle_shell_command(std::string_view command, std::string_view argument) = 0;
  virtual bool handle_options_command(std::string_view name, std::string_view argument, const Video& video,
                                      const std::vector<Mode>& modes) = 0;
  virtual void set_wide_choice(std::uint8_t wide) = 0;
  // Moves the pending update out, leaving an empty one.
  virtual HudUpdate take_update() = 0;
  // Carries out the host's queued game-state requests; gives their log lines.
  virtual std::vector<std::string> apply_game_state_requests(lua_State* L, std::vector<game::ScriptRequest> requests,
                                                             std::string& game_state) = 0;
  // The hero the menus chose for a new game, taken once.
  virtual std::optional<std::string> take_new_game_choice(lua_State* L) = 0;
  // The front end's "LTIStartNewGame" with the chosen character: whether a callback of the
  // scripts took it. Without the front end's own handling none does, and it goes on as any
  // other command.
  virtual std::expected<bool, std::string> handle_start_new_game(lua_State* L, game::gui::GuiRuntime& rt,
                                                                 std::string_view character) {
    (void)L, (void)rt, (void)character;
    return false;
  }
};

// The pause menu's bridge with its key-map page.
class PauseBridge {
 public:
  virtual ~PauseBridge() = default;
  // Not initialised, queued calls emptied, a pending key wait cancelled.
  virtual void reset() = 0;
  virtual void key_mapping_command(std::uint8_t kind, std::uint8_t code) = 0;
  virtual std::vector<MenuCall> initial_calls(const Settings& settings) = 0;
  virtual bool handle_command(std::string_view command, std::string_view argument) = 0;
  virtual bool handle_options_command(std::string_view name, std::string_view argument) = 0;
  virtual void set_wide_choice(std::uint8_t wide) = 0;
  virtual HudUpdate take_update() = 0;
};

struct HudServices {
  std::unique_ptr<FlashPass> flash;
  std::unique_ptr<ItemPainter> painter;
  std::unique_ptr<PictureLoader> pictures;
  std::unique_ptr<ShellBridge> shell;
  std::unique_ptr<PauseBridge> pause;
};
// Services that have nothing to do: no movies, nothing painted, no pictures, bridges that take
// no command. A headless HUD runs on them.
HudServices null_hud_services();
// Pictures from the main archive, else from English.wad; a miss is logged by the loader.
std::unique_ptr<PictureLoader> archive_picture_loader();

struct HudState {
  std::uint8_t mode = 0;  // 1 front end, 0 in-game HUD
  std::unique_ptr<game::ScriptHost> host;
  std::unique_ptr<engine::AssetStore> main_store;     // the main archive's second handle
  std::unique_ptr<engine::AssetStore> english_store;  // English.wad, when it opened
  std::unique_ptr<engine::AssetStore> font_store;     // the third handle, the fonts' source
  std::map<std::string, std::shared_ptr<const assets::Font>> game_fonts;
  HudServices services;

  FlashMovieMap movies;  // by widget id, kept by the Flash pass
  std::vector<HudKeyEvent> key_queue;
  std::vector<FlashCommand> flash_commands;
  std::string game_state;

  // The game turn's remembered values.
  std::uint8_t last_hero = 255;
  HudValuesSent values_sent;
  HudVehicleValues vehicle_values;
  // PDA and pause.
  bool top_bar_found = false;
  std::uint32_t top_bar_turns = 0;
  std::uint32_t toggle_turns = 0;
  bool pda_shown = false;
  std::uint8_t pda_opened_by_script = 2;
  std::optional<std::string> pda_contract;
  bool paused = false;
  std::set<std::uint32_t> held_keys;
  std::array<float, 2> last_stick{0, 0};
  // Satellite targeting and binoculars.
  bool satellite_on = false;
  std::optional<std::string> tutorial_text;
  std::string wheel_report;
  std::uint8_t binoculars = 2;
  BinocularsInput binoculars_view;
  bool binoculars_logged = false;
  std::uint8_t binoculars_logged_zoom = 0;
  std::uint32_t binoculars_logged_handlers = 0;
  // Support item, support menu, options.
  std::uint8_t bomb_state = 255;
  std::uint32_t bomb_quantity = 0;
  std::uint8_t support_menu = 2;
  std::array<std::uint8_t, 4> options_mirrored{2, 0, 0, 0};
  // Pause menu.
  bool pause_bound = false;
  std::uint32_t pause_widget = 0;
  std::uint32_t pause_movie = 0;
  PauseRequests pause_requests;
  // Front end.
  std::vector<MenuCall> menu_calls;
  std::string shell_widgets_report;
  // Drawing.
  std::map<std::string, std::shared_ptr<const assets::Font>> text_fonts;
  std::set<std::string> tried_fonts;
  std::set<std::uint32_t> loaded_pictures;
  std::string gun_box_report;
  std::size_t missing_natives_count = 0;
  std::string fullscreen_report;
  std::size_t radar_region_count = 0;
  std::vector<RadarRegion> radar_regions;  // the radar widget's regions, resolved
  // What the radar widget's region entries resolve against, by guid.
  RegionShapes region_shapes;
  RegionPlacements region_placements;
  bool pda_hide_logged = false;
  bool reticle_hide_logged = false;
  double probe_clock = 0;
  std::string cover_report;
  // Radar picture and the HUD's own PDA screens.
  std::vector<assets::RoadStroke> radar_paths;
  // Rasterises the island's terrain tiles into the radar's height grid, logging a tile that
  // cannot be read; unset when no tile source is known.
  std::function<void(assets::SquareGrid&, std::vector<std::string>&)> terrain_tiles;
  std::uint8_t pda_screens = 0;          // 0 not built, 1 built, 2 failed
  std::array<float, 2> pda_canvas{0, 0};
  std::vector<HudQuad> pda_screen_quads;  // on the canvas, mapped each turn
};

}  // namespace kq::alpha::gamehud
