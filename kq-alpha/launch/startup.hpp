#pragma once
// The program's start: the crash handler, the command line, the settings with the command
// line's overrides, --write-config, the install search, the scene choice and the launch.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-alpha/app/scene_choice.hpp"
#include "kq-alpha/platform/platform.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha {

// How weapons are drawn in the hand: 1 on the hand's attach node as posed, 0 worked out from
// the hands. Set once at start, before the settings are read.
extern std::atomic<uint8_t> attach_grip;

// The command line's overrides folded into the settings, in their fixed order.
void apply_overrides(Config& config, const LaunchOptions& o);

// The install the settings name, else the first one found in the usual places. A named folder
// that is no install is an error; a failed search prints the not-found line and gives none.
std::expected<std::optional<engine::GameInstall>, Error> find_game_install(
    const Config& config, const std::filesystem::path& settings_file, platform::Platform& platform,
    const std::function<std::optional<std::string>(std::string_view)>& getenv);

SceneChoice choose_scene(const LaunchOptions& o, bool have_install);

// The whole start; returns the process's exit status.
int run_program(std::span<const std::string> args, platform::Platform& platform);

}  // namespace kq::alpha
