#pragma once
// The game's own loading screen on the main thread: the loading movie read from the data
// folder with its fonts, title and hints; each frame the schedule decides what the movie is
// told, and the painter draws the movie fitted into its layer with the pictures it names.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-alpha/gamehud/loading_schedule.hpp"
#include "kq-alpha/gui/gui_context.hpp"
#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/flash/movie.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::gamehud {

inline constexpr std::uint32_t kLoadingTitleKey = 0x39712df8;
inline constexpr std::uint32_t kStringTableType = 0x39e5e978;
inline constexpr std::uint32_t kLoadingTextureMaxWidth = 2048;

// A picture the movie names: its GUI texture and the same pixels for multiply batches.
struct LoadingPicture {
  GuiTextureId texture = default_gui_texture;
  SharedImage image;
};

struct LoadingScreen {
  std::optional<double> last_time;
  std::optional<assets::flash::avm1::ScriptedPlayer> player;
  // By the texture name's hash; none: no archive has it (logged once).
  std::unordered_map<std::uint32_t, std::optional<LoadingPicture>> pictures;
  std::vector<std::string> hints;
  std::string title;
  // Searched in order for pictures: Loading.wad, then vz.wad and English.wad when they opened.
  std::vector<std::shared_ptr<engine::AssetStore>> archives;
  // Taken and written out by the overlay pass after each drive.
  std::vector<std::string> log_lines;
  LoadingSchedule schedule;
  assets::flash::MovieHandle movie;
  std::shared_ptr<const assets::flash::FontStore> fonts;
  SharedImage white;
};

// Reads the screen from the data folder (the one holding vz.wad); the error text otherwise.
std::expected<LoadingScreen, std::string> open_loading_screen(const std::filesystem::path& data_folder);

// A screen over a movie already read, with the given texts and picture stores.
LoadingScreen make_loading_screen(assets::flash::MovieHandle movie, assets::flash::FontStore fonts,
                                  std::string title, std::vector<std::string> hints,
                                  std::vector<std::shared_ptr<engine::AssetStore>> archives);

// The caller's line after set-up: "loading screen: loadingscreen_standalone read, N of 57
// hints", or "loading screen: none (error)".
std::string loading_screen_line(const std::expected<LoadingScreen, std::string>& opened);

// One frame: whether the screen is up (fade and island loading), the schedule's commands
// carried out on the movie, then the movie advanced and its "close" command heeded.
void drive_loading_movie(LoadingScreen& screen, bool island_loading, float fade, double now);

// Draws the movie into the painter's clip rectangle: false, painting nothing, without a player
// or with a movie of no area.
bool paint_loading_screen(LoadingScreen& screen, GuiContext& gui, LayerPainter& painter);

}  // namespace kq::alpha::gamehud
