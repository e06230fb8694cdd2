// The record readers of the settings file: every key optional, unknown keys rejected.
#include <array>

#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/config_read.hpp"

namespace kq::alpha {
namespace {

using namespace toml_read;

// The order must follow DisplayMode's values, because read_display_mode casts the matched position
// straight to the enum: "exclusive" is at 2, which is DisplayMode::Exclusive.
constexpr std::array<std::string_view, 3> kModeNames = {"windowed", "borderless", "exclusive"};
// In this and the following field lists a key's position is the number its reader's switch
// receives, and the last key is taken by the default branch. Inserting or reordering a key means
// renumbering the cases; the compiler won't notice a mismatch where the types agree, as between
// width and height.
constexpr std::array<std::string_view, 8> kConfigFields = {
    "install", "hero", "window", "camera", "world", "keys", "options", "enhanced"};
constexpr std::array<std::string_view, 7> kWindowFields = {
    "width", "height", "mode", "refresh", "vsync", "wide", "fullscreen"};
constexpr std::array<std::string_view, 4> kCameraFields = {"fov", "mouse_sensitivity", "speed",
                                                           "invert_y"};
constexpr std::array<std::string_view, 1> kWorldFields = {"sea_level"};
// Thirteen keys: cases 0 to 11 take the first twelve, and the default branch takes advanced_video
// at 12. A key appended here without its own case would be read as advanced_video.
constexpr std::array<std::string_view, 13> kOptionsFields = {
    "subtitles",  "tutorials",     "autosave",   "pad_sensitivity", "invert_pad",
    "rumble",     "brightness",    "view_distance", "sfx_volume",   "music_volume",
    "dialog_volume", "video_detail", "advanced_video"};
constexpr std::array<std::string_view, 2> kEnhancedFields = {"smarter_ai", "shop"};
constexpr std::array<std::string_view, 10> kSmarterAiFields = {
    "enabled",      "callout_range", "flank",        "flank_distance", "cover",
    "cover_search", "cover_time",    "grenade_after", "grenade_gap",   "accuracy_scale"};
constexpr std::array<std::string_view, 1> kShopFields = {"unlock_all"};

// The shape refers to the key list without copying it, which works because the lists are constants
// that last for the whole run.
RecordShape settings_shape(std::string_view expected, std::span<const std::string_view> fields) {
  return RecordShape{expected, expected, fields, false, 0};
}

}  // namespace

TomlResult<Hero> read_hero(const toml::node& v) {
  // The words come from hero_name, so the reader accepts just what config_toml_text writes. They
  // stand in the enum's order because the matched position is cast to Hero: "dario" at 2 gives
  // Hero::Dario.
  static const std::array<std::string_view, 3> names = {hero_name(Hero::Torben), hero_name(Hero::Rosalyn),
                                                        hero_name(Hero::Dario)};
  auto i = read_enum(v, names);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Hero>(*i);
}

TomlResult<DisplayMode> read_display_mode(const toml::node& v) {
  auto i = read_enum(v, kModeNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<DisplayMode>(*i);
}

TomlResult<std::filesystem::path> read_install_path(const toml::node& v) {
  // The exact form does no conversion, so a number or a boolean is refused as an invalid type.
  // Whether the folder exists is not looked at here.
  if (auto s = v.value_exact<std::string>()) return path_from_text(*s);
  return std::unexpected(invalid_type(v, "path string"));
}

// The record starts from its defaults and each key found overwrites one field, so a window table
// holding just width = 1920 gives 1920 by 900, windowed. On an error the half-filled record is
// dropped and only the error is returned. The other record readers work the same way.
TomlResult<WindowConfig> read_window_config(const toml::node& v) {
  WindowConfig c;
  auto r = read_record(v, settings_shape("struct WindowConfig", kWindowFields),
                       [&](size_t f, const toml::node& n) -> TomlResult<void> {
                         switch (f) {
                           case 0: return set(c.width, read_u32(n));
                           case 1: return set(c.height, read_u32(n));
                           case 2: return set(c.mode, read_display_mode(n));
                           case 3: return set(c.refresh, read_u32(n));
                           case 4: return set(c.vsync, read_bool(n));
                           case 5: return set(c.wide, read_bool(n));
                           // The older flag is stored as read. Folding it into the mode is left to
                           // load_config, so a Config straight from parse_config can still have it
                           // set.
                           default: return set(c.fullscreen, read_bool(n));
                         }
                       });
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

TomlResult<CameraConfig> read_camera_config(const toml::node& v) {
  CameraConfig c;
  auto r = read_record(v, settings_shape("struct CameraConfig", kCameraFields),
                       [&](size_t f, const toml::node& n) -> TomlResult<void> {
                         switch (f) {
                           case 0: return set(c.fov, read_f32(n));
                           case 1: return set(c.mouse_sensitivity, read_f32(n));
                           case 2: return set(c.speed, read_f32(n));
                           default: return set(c.invert_y, read_bool(n));
                         }
                       });
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

TomlResult<WorldConfig> read_world_config(const toml::node& v) {
  WorldConfig c;
  auto r = read_record(v, settings_shape("struct WorldConfig", kWorldFields),
                       [&](size_t, const toml::node& n) { return set(c.sea_level, read_f32(n)); });
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

TomlResult<GameOptions> read_game_options(const toml::node& v) {
  GameOptions o;
  auto r = read_record(
      v, settings_shape("struct GameOptions", kOptionsFields),
      [&](size_t f, const toml::node& n) -> TomlResult<void> {
        switch (f) {
          case 0: return set(o.subtitles, read_bool(n));
          case 1: return set(o.tutorials, read_bool(n));
          case 2: return set(o.autosave, read_bool(n));
          case 3: return set(o.pad_sensitivity, read_f64(n));
          case 4: return set(o.invert_pad, read_bool(n));
          case 5: return set(o.rumble, read_bool(n));
          case 6: return set(o.brightness, read_f64(n));
          case 7: return set(o.view_distance, read_f64(n));
          case 8: return set(o.sfx_volume, read_f64(n));
          case 9: return set(o.music_volume, read_f64(n));
          case 10: return set(o.dialog_volume, read_f64(n));
          case 11: return set(o.video_detail, read_f64(n));
          default:
            // The array is one key and is replaced as a whole: a file can't change a single entry,
            // and leaving the key out keeps all of kDefaultAdvancedVideo.
            return set(o.advanced_video, read_array<double, 8>(n, "an array of length 8", read_f64));
        }
      });
  if (!r) return std::unexpected(std::move(r.error()));
  return o;
}

// A table with only enabled = true switches the feature on with the default tuning, such as a
// callout range of 40 and a flank distance of 25.
TomlResult<SmarterAi> read_smarter_ai(const toml::node& v) {
  SmarterAi s;
  auto r = read_record(v, settings_shape("struct SmarterAi", kSmarterAiFields),
                       [&](size_t f, const toml::node& n) -> TomlResult<void> {
                         switch (f) {
                           case 0: return set(s.enabled, read_bool(n));
                           case 1: return set(s.callout_range, read_f32(n));
                           case 2: return set(s.flank, read_bool(n));
                           case 3: return set(s.flank_distance, read_f32(n));
                           case 4: return set(s.cover, read_bool(n));
                           case 5: return set(s.cover_search, read_f32(n));
                           case 6: return set(s.cover_time, read_f32(n));
                           case 7: return set(s.grenade_after, read_f32(n));
                           case 8: return set(s.grenade_gap, read_f32(n));
                           default: return set(s.accuracy_scale, read_f32(n));
                         }
                       });
  if (!r) return std::unexpected(std::move(r.error()));
  return s;
}

TomlResult<ShopCheat> read_shop_cheat(const toml::node& v) {
  ShopCheat s;
  auto r = read_record(v, settings_shape("struct ShopCheat", kShopFields),
                       [&](size_t, const toml::node& n) { return set(s.unlock_all, read_bool(n)); });
  if (!r) return std::unexpected(std::move(r.error()));
  return s;
}

// Each inner table is optional too: a file with only enhanced.shop leaves the smarter AI at its
// defaults, which is switched off.
TomlResult<EnhancedConfig> read_enhanced_config(const toml::node& v) {
  EnhancedConfig e;
  auto r = read_record(v, settings_shape("struct EnhancedConfig", kEnhancedFields),
                       [&](size_t f, const toml::node& n) -> TomlResult<void> {
                         if (f == 0) return set(e.smarter_ai, read_smarter_ai(n));
                         return set(e.shop, read_shop_cheat(n));
                       });
  if (!r) return std::unexpected(std::move(r.error()));
  return e;
}

// Unlike the records, this table has action names for keys, and the result starts empty instead of
// from the defaults. It holds just the actions the file names; load_config adds the rest.
TomlResult<input::Bindings> read_key_bindings(const toml::node& v) {
  const auto* t = v.as_table();
  if (!t) return std::unexpected(error_at(
      kq::format("invalid type: {}, expected a map", unexpected_text(v)), v));
  // Built on the first call and kept for the run, for the message that lists the accepted names.
  // It stores views, so the text behind action_name has to last as long.
  static const std::vector<std::string_view> action_names = [] {
    std::vector<std::string_view> names;
    for (auto a : input::all_actions()) names.push_back(input::action_name(a));
    return names;
  }();
  input::Bindings out;
  for (const auto& [key, value] : *t) {
    auto action = input::action_from_name(key.str());
    // One unknown action rejects the whole table, so a misspelt name is reported instead of
    // quietly losing its binding. The error is placed at the key, since that is the part at fault.
    if (!action)
      return std::unexpected(error_at(kq::format("unknown variant `{}`, expected {}", key.str(),
                                                 expected_names(action_names)),
                                      key));
    auto list = under(read_list<input::Control>(
                          value,
                          [](const toml::node& e) -> TomlResult<input::Control> {
                            // A control has to be a string that names a known control. An entry of
                            // another type and a string with an unknown name both fall through to
                            // the same error, placed at that entry.
                            if (auto s = e.value_exact<std::string>())
                              if (auto c = input::control_from_name(*s)) return *c;
                            return std::unexpected(error_at(
                                "data did not match any variant of untagged enum Control", e));
                          }),
                      key.str());
    if (!list) return std::unexpected(std::move(list.error()));
    // An empty list is stored as well, and its presence is what tells load_config to leave the
    // action unbound.
    out[*action] = std::move(*list);
  }
  return out;
}

TomlResult<Config> read_config(const toml::table& root) {
  Config c;
  auto r = read_record(root, settings_shape("struct Config", kConfigFields),
                       [&](size_t f, const toml::node& n) -> TomlResult<void> {
                         switch (f) {
                           // Written out by hand because the field is an optional path while the
                           // reader yields a plain one. Without the key it stays unset.
                           case 0: {
                             auto p = read_install_path(n);
                             if (!p) return std::unexpected(std::move(p.error()));
                             c.install = std::move(*p);
                             return {};
                           }
                           case 1: return set(c.hero, read_hero(n));
                           case 2: return set(c.window, read_window_config(n));
                           case 3: return set(c.camera, read_camera_config(n));
                           case 4: return set(c.world, read_world_config(n));
                           // This replaces the default bindings that Config starts with, even if
                           // the file's table names a single action. Without a keys table the
                           // defaults stay untouched.
                           case 5: return set(c.keys, read_key_bindings(n));
                           case 6: return set(c.options, read_game_options(n));
                           default: return set(c.enhanced, read_enhanced_config(n));
                         }
                       });
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

// Parsing comes first, and a syntax error returns before any record is read. Bindings may be
// incomplete and the older fullscreen flag unfolded in the result, so code that wants settings
// ready for use goes through load_config.
TomlResult<Config> parse_config(std::string_view text) {
  auto doc = parse_toml_document(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto c = read_config(*doc);
  // The record readers see nodes and not the source text, so the document is added to their errors
  // here, where it is at hand. It is attached as a copy, which lets the error outlive the caller's
  // buffer.
  if (!c) c.error().attach_document(std::string(text));
  return c;
}

}  // namespace kq::alpha
