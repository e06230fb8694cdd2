#pragma once
// What the whole-game launch shows before and around play, tick by tick: the two boot movies,
// the front end (the game's Flash menus on a HUD thread of their own, over a looping title
// movie), a fallback front end when those menus cannot start, and once play has begun the
// movies the mission scripts ask for, with their subtitles.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-alpha/gui/gui_shapes.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/subtitles/subtitle_font.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/audio/mixer.hpp"
#include "kq-game/mission/subtitle_track.hpp"

namespace kq::alpha::frontend {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

enum class FlowState : std::uint8_t { BootMovies = 0, FrontEnd = 1, Game = 2 };

// The one movie that plays: the movie player's record as the flow reads it.
class FlowMovie {
 public:
  virtual ~FlowMovie() = default;
  virtual const std::string& name() const = 0;
  // Advances the movie to now; whether it has ended.
  virtual bool clock(engine::Mixer& mixer) = 0;
  // Advances it on a clock of the caller's instead: frames are taken until `seconds` of its
  // rate have been, waiting for each (within a cap). No sound.
  virtual void take_frames_until(double seconds) = 0;
  virtual bool has_frame() const = 0;
  virtual std::uint64_t frame_index() const = 0;
  virtual std::optional<std::uint64_t> voice() const = 0;
  // The frame shown, RGBA rows, with its size; none before the first frame.
  virtual const std::vector<std::uint8_t>* frame(std::uint32_t& width,
                                                 std::uint32_t& height) const = 0;
};

// Opens movies by name with the decoder found at creation.
class MovieOpener {
 public:
  virtual ~MovieOpener() = default;
  virtual bool has_decoder() const = 0;
  virtual Result<std::unique_ptr<FlowMovie>> open(std::string_view name) = 0;
};

enum class MenuStatus : std::uint8_t { Starting = 0, Running = 1, Failed = 2 };

class ScreenPainter;

struct MenuMovieRequest {
  std::string name;
  std::array<float, 4> rect{};
};

// The front end's HUD link as the flow reads it.
class FrontEndLink {
 public:
  virtual ~FrontEndLink() = default;
  virtual MenuStatus status() const = 0;
  // The latest update, leaving an empty one.
  virtual gamehud::HudUpdate take_update() = 0;
  // The character name the menus gave for a new game, taken once.
  virtual std::optional<std::string> take_new_game_choice() = 0;
  virtual std::optional<MenuMovieRequest> movie_request() const = 0;
  // The front-end screen's share, once a frame: the request sent and the replies already
  // waiting applied; then the latest frame's items painted in runs around the movie.
  virtual void pump(gamehud::HudRequest request, ScreenPainter& painter) = 0;
  virtual std::size_t item_count() const = 0;
  // How many of the items lie beneath the movie.
  virtual std::size_t movie_depth() const = 0;
  virtual void paint_items(ScreenPainter& painter, std::size_t from, std::size_t to) = 0;

  // Set by the first request with a time; the screen's time when the last one went out.
  bool timed = false;
  double last_time = 0;
};

struct ScriptMovie {
  std::string name;
  std::vector<kq::game::SubtitleRow> rows;
};

// The mission session's share in the flow.
class FlowSession {
 public:
  virtual ~FlowSession() = default;
  virtual std::optional<ScriptMovie> next_script_movie() = 0;
  virtual bool host_running() const = 0;
  // Runs the scripts' "movie done" callback and writes the host's pending log lines to the
  // mission log.
  virtual void finish_script_movie() = 0;
  // A copy of the running host's string table (empty without one).
  virtual std::shared_ptr<const assets::StringTable> string_table() const = 0;
};

enum class FontState : std::uint8_t { NotTried, Failed, Loaded };

struct ShellFlow {
  FlowState state = FlowState::BootMovies;
  gamehud::HudUpdate pending;
  std::unique_ptr<FlowMovie> movie;
  bool shell_movie = false;
  std::array<float, 4> shell_movie_rect{};
  std::unique_ptr<FrontEndLink> link;
  std::optional<Settings> settings;
  std::deque<std::string> boot_queue;
  std::unique_ptr<MovieOpener> opener;
  // Starts the front end's HUD thread.
  std::function<std::unique_ptr<FrontEndLink>()> start_menus;
  // Loads the subtitle font with a string table.
  std::function<std::expected<subtitles::SubtitleFont, std::string>(
      std::shared_ptr<const assets::StringTable>)>
      load_font;
  double subtitle_time = 0;
  std::optional<kq::game::SubtitleTrack> track;
  FontState font_state = FontState::NotTried;
  std::optional<subtitles::SubtitleFont> font;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> key_queue;  // (Windows key code, down)
  std::vector<std::pair<std::uint8_t, std::uint8_t>> capture_queue;
  Hero hero = Hero::Torben;
  std::int32_t steps = 0;
  bool confirm = false;
  bool script_movie = false;
  bool subtitles = true;
  std::optional<Hero> new_game_hero;
  // The front-end screen's picture of the movie, and the (movie, frame index) it holds.
  std::optional<GuiTextureId> movie_texture;
  std::array<std::uint32_t, 2> movie_texture_size{};
  std::optional<std::pair<std::string, std::uint64_t>> uploaded;
  bool pointer_down = false;  // the toolkit's pointer at the last frame
};

struct FlowServices {
  std::unique_ptr<MovieOpener> opener;
  std::function<std::unique_ptr<FrontEndLink>()> start_menus;
  std::function<std::expected<subtitles::SubtitleFont, std::string>(
      std::shared_ptr<const assets::StringTable>)>
      load_font;
};

inline constexpr std::string_view kBootMovies[] = {"Orvane", "Bramblecat"};

ShellFlow new_shell_flow(FlowServices services, bool front_end, bool boot_movies, Hero hero,
                         bool subtitles);
void run_shell_flow(ShellFlow& flow, FlowSession* session, engine::Mixer& mixer);
// One key press by the window library's key name ("KeyA", "Enter").
void flow_key_press(ShellFlow& flow, std::string_view key);
void replace_display_record(ShellFlow& flow, Settings settings);

bool start_flow_movie(ShellFlow& flow, std::string_view name, engine::Mixer& mixer);
void stop_flow_movie(ShellFlow& flow, engine::Mixer& mixer);
void play_title_movie(ShellFlow& flow, engine::Mixer& mixer);

// The Windows virtual-key code the Flash menus take for a key name, or none.
std::optional<std::uint32_t> menu_key_code(std::string_view key);

// The movie player behind the flow's opener: the decoder found once, movies from the data
// folder's "Movies".
std::unique_ptr<MovieOpener> decoder_movie_opener(std::filesystem::path data_folder);

}  // namespace kq::alpha::frontend
