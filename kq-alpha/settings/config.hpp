#pragma once
// The settings record, its TOML reader and writer, and where the settings and the program's
// other data files live.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/settings/shell_options.hpp"
#include "kq-alpha/settings/toml_error.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha {

enum class Hero : uint8_t { Torben = 0, Rosalyn = 1, Dario = 2 };
enum class DisplayMode : uint8_t { Windowed = 0, Borderless = 1, Exclusive = 2 };
std::string_view hero_name(Hero h);  // lower case: the settings' and scripts' word
// "Torben", "Rosalyn" or "Dario": the name the game shows and the scripts' set-up takes.
std::string_view hero_display_name(Hero h);
std::string_view display_mode_name(DisplayMode m);

struct WindowConfig {
  uint32_t width = 1600;
  uint32_t height = 900;
  DisplayMode mode = DisplayMode::Windowed;
  uint32_t refresh = 0;  // exclusive fullscreen's rate in hertz; 0 is the monitor's own
  bool vsync = true;
  bool wide = true;
  bool fullscreen = false;  // an older form of `mode`, folded into it when the file is read
  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

struct CameraConfig {
  float fov = 60.0f;
  float mouse_sensitivity = 0.0025f;
  float speed = 8.0f;
  bool invert_y = false;
  friend bool operator==(const CameraConfig&, const CameraConfig&) = default;
};

struct WorldConfig {
  float sea_level = -36.0f;
  friend bool operator==(const WorldConfig&, const WorldConfig&) = default;
};

struct GameOptions {
  bool subtitles = true;
  bool tutorials = true;
  bool autosave = true;
  double pad_sensitivity = 50.0;
  bool invert_pad = false;
  bool rumble = true;
  double brightness = 50.0;
  double view_distance = 100.0;
  double sfx_volume = 100.0;
  double music_volume = 100.0;
  double dialog_volume = 100.0;
  double video_detail = 2.0;
  std::array<double, 8> advanced_video = kDefaultAdvancedVideo;
  friend bool operator==(const GameOptions&, const GameOptions&) = default;
};

struct SmarterAi {
  bool enabled = false;
  float callout_range = 40.0f;
  bool flank = true;
  float flank_distance = 25.0f;
  bool cover = true;
  float cover_search = 10.0f;
  float cover_time = 2.5f;
  float grenade_after = 2.0f;
  float grenade_gap = 8.0f;
  float accuracy_scale = 1.5f;
  friend bool operator==(const SmarterAi&, const SmarterAi&) = default;
};

struct ShopCheat {
  bool unlock_all = false;
  friend bool operator==(const ShopCheat&, const ShopCheat&) = default;
};

struct EnhancedConfig {
  SmarterAi smarter_ai;
  ShopCheat shop;
  friend bool operator==(const EnhancedConfig&, const EnhancedConfig&) = default;
};

struct Config {
  std::optional<std::filesystem::path> install;
  Hero hero = Hero::Rosalyn;
  WindowConfig window;
  CameraConfig camera;
  WorldConfig world;
  input::Bindings keys = input::default_key_bindings();
  GameOptions options;
  EnhancedConfig enhanced;
  friend bool operator==(const Config&, const Config&) = default;
};

void debug_fmt(DebugFormatter& f, Hero h);
void debug_fmt(DebugFormatter& f, DisplayMode m);
void debug_fmt(DebugFormatter& f, const WindowConfig& c);
void debug_fmt(DebugFormatter& f, const CameraConfig& c);
void debug_fmt(DebugFormatter& f, const WorldConfig& c);
void debug_fmt(DebugFormatter& f, const GameOptions& o);
void debug_fmt(DebugFormatter& f, const SmarterAi& s);
void debug_fmt(DebugFormatter& f, const ShopCheat& s);
void debug_fmt(DebugFormatter& f, const EnhancedConfig& e);
void debug_fmt(DebugFormatter& f, const Config& c);

// Parses the settings text and reads its root table; the error carries the document.
TomlResult<Config> parse_config(std::string_view text);

// --- files ---
// The default settings file: "kq-alpha.toml" in the working directory when a regular file of
// that name is there, else in the executable's folder when it is there, else the bare name.
std::filesystem::path settings_path();
// Where a data file the program writes goes: beside the default settings file when it
// exists, else in the executable's folder, else the bare name. `--config` does not move it.
std::filesystem::path data_file_path(std::string_view file_name);
// The two rules over given folders, for the functions above and their tests.
std::filesystem::path settings_path_in(const std::filesystem::path& working_dir,
                                       const std::optional<std::filesystem::path>& exe_dir);
std::filesystem::path data_file_path_in(std::string_view file_name,
                                        const std::filesystem::path& working_dir,
                                        const std::optional<std::filesystem::path>& exe_dir);
std::optional<std::filesystem::path> executable_dir();

// The settings file of this run, read at start and written back by the menus: the file
// named by `--config` when one was given, else `settings_path()`.
std::filesystem::path settings_file_for(const std::optional<std::filesystem::path>& config_option);

// Reads the settings: a missing file gives the defaults (nothing is written); any other
// failure is an error "{path}: {report}". The bindings are completed with the defaults of the
// actions the file lacks, and the older fullscreen flag is folded into the mode.
Result<Config> load_config(const std::filesystem::path& path);

// The settings as TOML text, in the file's key order. A record that has no TOML form (an
// install path that is not UTF-8) is an error, not a stop.
std::expected<std::string, std::string> config_toml_text(const Config& c);

// Writes the settings to `path` (the file that was read: the `--config` file when one was
// named, else `settings_path()`), replacing it through a temporary file, and logs
// "{activity}: settings kept, saved to {path}" or "{activity}: could not save {path}: {error}".
// Returns whether the file was written; the record is never changed.
bool save_config(const Config& c, std::string_view activity, const std::filesystem::path& path);

// The front end's option values derived from the settings.
ShellOptions config_to_shell_options(const Config& c);
// The mouse slider (0-100) of a mouse sensitivity.
double mouse_slider_from_sensitivity(float s);

// "windowed", "borderless" or "exclusive", ignoring ASCII case; else the text followed by
// ": expected windowed, borderless or exclusive".
std::expected<DisplayMode, std::string> parse_display_mode(std::string_view text);

}  // namespace kq::alpha
