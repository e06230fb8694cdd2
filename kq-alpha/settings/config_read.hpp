#pragma once
// The record readers of the settings file, over the TOML library's nodes: for the settings
// reader itself and its tests (everyone else reads the text through parse_config).
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/toml_read.hpp"

namespace kq::alpha {

TomlResult<Config> read_config(const toml::table& root);
TomlResult<WindowConfig> read_window_config(const toml::node& v);
TomlResult<CameraConfig> read_camera_config(const toml::node& v);
TomlResult<WorldConfig> read_world_config(const toml::node& v);
TomlResult<GameOptions> read_game_options(const toml::node& v);
TomlResult<EnhancedConfig> read_enhanced_config(const toml::node& v);
TomlResult<SmarterAi> read_smarter_ai(const toml::node& v);
TomlResult<ShopCheat> read_shop_cheat(const toml::node& v);
TomlResult<Hero> read_hero(const toml::node& v);
TomlResult<DisplayMode> read_display_mode(const toml::node& v);
TomlResult<std::filesystem::path> read_install_path(const toml::node& v);
TomlResult<input::Bindings> read_key_bindings(const toml::node& v);

}  // namespace kq::alpha
