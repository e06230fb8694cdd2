/*
 * Finds, loads, saves and translates the settings record. A run picks its path with
 * settings_file_for, and load_config turns that file into a Config through parse_config, then
 * fills in missing bindings and folds the older fullscreen flag into the mode. In the other
 * direction save_config renders the record with config_toml_text and replaces the file, while
 * config_to_shell_options derives the values the front end shows. Nothing here keeps state between
 * calls: the caller owns the Config and must pass save_config the same path it loaded from.
 */
#include "kq-alpha/settings/config.hpp"

#include <array>
#include <cmath>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/platform/running_executable.hpp"
#include "kq-alpha/settings/toml_write.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kSettingsFile = "kq-alpha.toml";

// The error_code overload keeps a missing or unreachable path from throwing; such a path counts as
// no file, and so does a directory of that name.
bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Each hero's two names, in the enum's order; a value past them is Rosalyn.
struct HeroNames {
  std::string_view word, shown;
};
// Indexed by the enum's numeric value, so a new hero must be added here at the same position.
constexpr std::array<HeroNames, 3> kHeroNames = {{{"torben", "Torben"}, {"rosalyn", "Rosalyn"}, {"dario", "Dario"}}};
const HeroNames& names_of(Hero h) {
  const auto i = static_cast<std::size_t>(h);
  return i < kHeroNames.size() ? kHeroNames[i] : kHeroNames[1];
}
}  // namespace

std::string_view hero_name(Hero h) { return names_of(h).word; }

// These words are written to the file and compared by parse_display_mode, and the file's reader
// has its own list of them, so a change of spelling has to be made in both places. The return
// after the switch covers a value outside the enum.
std::string_view display_mode_name(DisplayMode m) {
  switch (m) {
    case DisplayMode::Windowed: return "windowed";
    case DisplayMode::Borderless: return "borderless";
    case DisplayMode::Exclusive: return "exclusive";
  }
  return "windowed";
}

std::string_view hero_display_name(Hero h) { return names_of(h).shown; }

void debug_fmt(DebugFormatter& f, Hero h) { f.unit(hero_display_name(h)); }

void debug_fmt(DebugFormatter& f, DisplayMode m) {
  f.unit(m == DisplayMode::Windowed     ? "Windowed"
         : m == DisplayMode::Borderless ? "Borderless"
                                        : "Exclusive");
}

void debug_fmt(DebugFormatter& f, const WindowConfig& c) {
  f.record("WindowConfig")
      .field("width", c.width)
      .field("height", c.height)
      .field("mode", c.mode)
      .field("refresh", c.refresh)
      .field("vsync", c.vsync)
      .field("wide", c.wide)
      .field("fullscreen", c.fullscreen)
      .finish();
}

void debug_fmt(DebugFormatter& f, const CameraConfig& c) {
  f.record("CameraConfig")
      .field("fov", c.fov)
      .field("mouse_sensitivity", c.mouse_sensitivity)
      .field("speed", c.speed)
      .field("invert_y", c.invert_y)
      .finish();
}

void debug_fmt(DebugFormatter& f, const WorldConfig& c) {
  f.record("WorldConfig").field("sea_level", c.sea_level).finish();
}

void debug_fmt(DebugFormatter& f, const GameOptions& o) {
  f.record("GameOptions")
      .field("subtitles", o.subtitles)
      .field("tutorials", o.tutorials)
      .field("autosave", o.autosave)
      .field("pad_sensitivity", o.pad_sensitivity)
      .field("invert_pad", o.invert_pad)
      .field("rumble", o.rumble)
      .field("brightness", o.brightness)
      .field("view_distance", o.view_distance)
      .field("sfx_volume", o.sfx_volume)
      .field("music_volume", o.music_volume)
      .field("dialog_volume", o.dialog_volume)
      .field("video_detail", o.video_detail)
      .field("advanced_video", o.advanced_video)
      .finish();
}

void debug_fmt(DebugFormatter& f, const SmarterAi& s) {
  f.record("SmarterAi")
      .field("enabled", s.enabled)
      .field("callout_range", s.callout_range)
      .field("flank", s.flank)
      .field("flank_distance", s.flank_distance)
      .field("cover", s.cover)
      .field("cover_search", s.cover_search)
      .field("cover_time", s.cover_time)
      .field("grenade_after", s.grenade_after)
      .field("grenade_gap", s.grenade_gap)
      .field("accuracy_scale", s.accuracy_scale)
      .finish();
}

void debug_fmt(DebugFormatter& f, const ShopCheat& s) {
  f.record("ShopCheat").field("unlock_all", s.unlock_all).finish();
}

void debug_fmt(DebugFormatter& f, const EnhancedConfig& e) {
  f.record("EnhancedConfig")
      .field("smarter_ai", e.smarter_ai)
      .field("shop", e.shop)
      .finish();
}

void debug_fmt(DebugFormatter& f, const Config& c) {
  // The path becomes display text while staying optional, so an unset install still prints
  // differently from an empty one.
  std::optional<std::string> install;
  if (c.install) install = display_path(*c.install);
  f.record("Config")
      .field("install", install)
      .field("hero", c.hero)
      .field("window", c.window)
      .field("camera", c.camera)
      .field("world", c.world)
      .field("keys", c.keys)
      .field("options", c.options)
      .field("enhanced", c.enhanced)
      .finish();
}

// --- placing files ---

std::optional<fs::path> executable_dir() {
  // Gives nothing when the executable's path is unknown or has no folder part; the placing rules
  // then fall back to the bare name.
  const auto exe = platform::running_executable();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

// A hit in the working directory comes back as the bare name, not joined to working_dir. It is
// resolved when the file is opened, so it reaches the file found here as long as working_dir is
// the process's current directory. The working directory is tested first and wins when both
// folders hold a settings file.
fs::path settings_path_in(const fs::path& working_dir, const std::optional<fs::path>& exe_dir) {
  if (regular_file_at(working_dir / kSettingsFile)) return fs::path(kSettingsFile);
  if (exe_dir && regular_file_at(*exe_dir / kSettingsFile)) return *exe_dir / kSettingsFile;
  return fs::path(kSettingsFile);
}

// For "x.dat", a settings file in the working directory gives "x.dat"; without one the result is
// exe_dir/"x.dat", or "x.dat" again when the executable's folder is unknown. With no settings file
// anywhere this differs from settings_path_in, which stays with the bare name.
fs::path data_file_path_in(std::string_view file_name, const fs::path& working_dir,
                           const std::optional<fs::path>& exe_dir) {
  // Beside a settings file in the working directory the name stays bare; a settings file in
  // the executable's folder, or none at all, puts the data file in that folder alike, so one
  // look at the working directory decides.
  if (!regular_file_at(working_dir / kSettingsFile) && exe_dir)
    return *exe_dir / std::string(file_name);
  return fs::path(std::string(file_name));
}

fs::path settings_path() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // If the current directory can't be read, "." stands in for it, so the lookup still goes ahead
  // without an exception.
  return settings_path_in(ec ? fs::path(".") : cwd, executable_dir());
}

fs::path data_file_path(std::string_view file_name) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return data_file_path_in(file_name, ec ? fs::path(".") : cwd, executable_dir());
}

// A path given by option is returned without a check that it exists; load_config answers a missing
// one with the defaults.
fs::path settings_file_for(const std::optional<fs::path>& config_option) {
  return config_option ? *config_option : settings_path();
}

// --- reading ---

Result<Config> load_config(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    // Only a missing file counts as a first run. Config{} already holds the full default bindings
    // and a cleared fullscreen flag, so the steps further down aren't needed for it. Any other
    // read failure is reported, since falling back to defaults there could lead a later save to
    // overwrite the player's settings.
    if (text.error().kind == FileReadError::Kind::NotFound) return Config{};
    return std::unexpected(
        Error::msg(kq::format("{}: {}", display_path(path), text.error().message)));
  }
  auto parsed = parse_config(*text);
  if (!parsed)
    return std::unexpected(
        Error::msg(kq::format("{}: {}", display_path(path), parsed.error().report())));
  Config c = std::move(*parsed);
  // A keys table in the file replaces the default map as a whole, so actions it leaves out are put
  // back here. The test looks at the action alone: one that is present with an empty list stays
  // unbound and doesn't regain its defaults.
  for (auto& [action, list] : input::default_key_bindings())
    if (!c.keys.contains(action)) c.keys.emplace(action, std::move(list));
  // With fullscreen set and mode windowed, refresh 0 becomes borderless and refresh 144 becomes
  // exclusive; a mode that is already borderless or exclusive is kept. The flag is cleared so that
  // the next save writes it as false. Left set, it would turn a later choice of windowed back into
  // fullscreen at the next load.
  if (c.window.fullscreen) {
    c.window.fullscreen = false;
    if (c.window.mode == DisplayMode::Windowed)
      c.window.mode = c.window.refresh == 0 ? DisplayMode::Borderless : DisplayMode::Exclusive;
  }
  return c;
}

// --- writing ---

std::expected<std::string, std::string> config_toml_text(const Config& c) {
  TomlWriter w;
  using W = TomlWriter;
  // The install and hero keys have to come before the first table, because in TOML a key after a
  // table header belongs to that table. An unset install is left out altogether, as TOML has no
  // null value.
  if (c.install) {
    if (auto text = path_text(*c.install)) {
      w.value("install", w.string(*text));
    } else {
      // Recording the failure doesn't leave the function; the remaining keys are still written and
      // the outcome is settled by finish at the end.
      w.fail(kq::format("the install path {} is not valid UTF-8 and has no TOML form",
                        quote_string(display_path(*c.install))));
    }
  }
  w.value("hero", w.string(hero_name(c.hero)));

  w.table("window");
  w.value("width", W::integer(c.window.width));
  w.value("height", W::integer(c.window.height));
  w.value("mode", w.string(display_mode_name(c.window.mode)));
  w.value("refresh", W::integer(c.window.refresh));
  w.value("vsync", W::boolean(c.window.vsync));
  w.value("wide", W::boolean(c.window.wide));
  w.value("fullscreen", W::boolean(c.window.fullscreen));

  w.table("camera");
  w.value("fov", W::f32(c.camera.fov));
  w.value("mouse_sensitivity", W::f32(c.camera.mouse_sensitivity));
  w.value("speed", W::f32(c.camera.speed));
  w.value("invert_y", W::boolean(c.camera.invert_y));

  w.table("world");
  w.value("sea_level", W::f32(c.world.sea_level));

  w.table("keys");
  // An action without controls is still written, as an empty array, which keeps it unbound after a
  // reload; leaving it out would bring its defaults back.
  for (const auto& [action, list] : c.keys) {
    std::vector<std::string> names;
    for (auto control : list) {
      const auto name = input::control_name(control);
      // A code past the named keys would be written as a name no reader takes back.
      if (name.empty())
        w.fail(kq::format("a binding of {} has no name (code {})", input::action_name(action),
                          static_cast<unsigned>(control.code)));
      names.push_back(w.string(name));
    }
    w.value(input::action_name(action), W::array(names));
  }

  // These numbers are doubles in the record and use the f64 form, while the camera, world and AI
  // values are floats and use f32. The reader makes the same split, so a field that changes type
  // must change in both.
  const auto& o = c.options;
  w.table("options");
  w.value("subtitles", W::boolean(o.subtitles));
  w.value("tutorials", W::boolean(o.tutorials));
  w.value("autosave", W::boolean(o.autosave));
  w.value("pad_sensitivity", W::f64(o.pad_sensitivity));
  w.value("invert_pad", W::boolean(o.invert_pad));
  w.value("rumble", W::boolean(o.rumble));
  w.value("brightness", W::f64(o.brightness));
  w.value("view_distance", W::f64(o.view_distance));
  w.value("sfx_volume", W::f64(o.sfx_volume));
  w.value("music_volume", W::f64(o.music_volume));
  w.value("dialog_volume", W::f64(o.dialog_volume));
  w.value("video_detail", W::f64(o.video_detail));
  // All eight values go out as one array, since the reader asks for an array of length 8.
  std::vector<std::string> advanced;
  for (double v : o.advanced_video) advanced.push_back(W::f64(v));
  w.value("advanced_video", W::array(advanced));

  const auto& s = c.enhanced.smarter_ai;
  // The dotted header makes this a table inside enhanced, which is where the reader looks for it.
  // The enhanced record has no plain values of its own, so it gets no header.
  w.table("enhanced.smarter_ai");
  w.value("enabled", W::boolean(s.enabled));
  w.value("callout_range", W::f32(s.callout_range));
  w.value("flank", W::boolean(s.flank));
  w.value("flank_distance", W::f32(s.flank_distance));
  w.value("cover", W::boolean(s.cover));
  w.value("cover_search", W::f32(s.cover_search));
  w.value("cover_time", W::f32(s.cover_time));
  w.value("grenade_after", W::f32(s.grenade_after));
  w.value("grenade_gap", W::f32(s.grenade_gap));
  w.value("accuracy_scale", W::f32(s.accuracy_scale));

  w.table("enhanced.shop");
  w.value("unlock_all", W::boolean(c.enhanced.shop.unlock_all));
  return std::move(w).finish();
}

bool save_config(const Config& c, std::string_view activity, const fs::path& path) {
  // The text is complete before the file is touched, so a record with no TOML form leaves the
  // existing file as it was. Both kinds of failure carry a string and end in the same log line.
  auto text = config_toml_text(c);
  std::expected<void, std::string> written;
  if (text) written = write_file_replacing(path, *text);
  else written = std::unexpected(text.error());
  if (written) {
    log_line(kq::format("{}: settings kept, saved to {}", activity, display_path(path)));
    return true;
  }
  log_line(kq::format("{}: could not save {}: {}", activity, display_path(path), written.error()));
  return false;
}

// --- the front end's view ---

double mouse_slider_from_sensitivity(float s) {
  // The slider is logarithmic: 0.0005 is 0 and twenty times that, 0.01, is 100. The default 0.0025
  // has ratio 5, and 100 * ln 5 / ln 20 is about 53.7, shown as 54. Raising the ratio to at least
  // 1 keeps zero and negative sensitivities out of the logarithm and puts them at 0; larger ones
  // stop at 100.
  const double ratio = std::max(static_cast<double>(s) / 0.0005, 1.0);
  const double v = std::min(100.0, std::max(0.0, 100.0 * std::log(ratio) / std::log(20.0)));
  return round_half_away(v);
}

// Only the mouse sensitivity is rescaled and only the bindings change form; the other values are
// copied, some under another name, such as wide to widescreen. Window size, display mode and
// refresh are not passed on here.
ShellOptions config_to_shell_options(const Config& c) {
  ShellOptions o;
  o.mouse_sensitivity = mouse_slider_from_sensitivity(c.camera.mouse_sensitivity);
  o.pad_sensitivity = c.options.pad_sensitivity;
  o.brightness = c.options.brightness;
  o.view_distance = c.options.view_distance;
  o.sfx_volume = c.options.sfx_volume;
  o.music_volume = c.options.music_volume;
  o.dialog_volume = c.options.dialog_volume;
  o.video_detail = c.options.video_detail;
  o.advanced_video = c.options.advanced_video;
  o.subtitles = c.options.subtitles;
  o.tutorials = c.options.tutorials;
  o.autosave = c.options.autosave;
  o.invert_mouse = c.camera.invert_y;
  o.invert_pad = c.options.invert_pad;
  o.rumble = c.options.rumble;
  o.vsync = c.window.vsync;
  o.widescreen = c.window.wide;
  o.key_table = input::keymap_table_from_bindings(c.keys);
  return o;
}

std::expected<DisplayMode, std::string> parse_display_mode(std::string_view text) {
  const std::string l = kq::ascii_lower(text);
  // Comparing with display_mode_name keeps the accepted words equal to the written ones. The input
  // is lowered first, so "Borderless" matches, while the error repeats the text as it was typed.
  for (auto m : {DisplayMode::Windowed, DisplayMode::Borderless, DisplayMode::Exclusive})
    if (l == display_mode_name(m)) return m;
  return std::unexpected(
      kq::format("{}: expected windowed, borderless or exclusive", text));
}

}  // namespace kq::alpha
