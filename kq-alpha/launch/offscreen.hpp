#pragma once
// The offscreen picture run of --screenshot: the whole game without a window, the island let
// load and settle, the frame cost measured, the asked scenario played, her walk, and one
// picture of the last frame written as a binary PPM file, all reported on standard error.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kq-alpha/app/frame_draw.hpp"
#include "kq-alpha/app/scene_choice.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha {

// What the run draws on and times with: the device's offscreen renderer and the steady clock in
// the program; a test hands a recording renderer and a clock of its own.
struct OffscreenDevices {
  std::function<std::expected<std::unique_ptr<FrameRenderer>, Error>(std::uint32_t width,
                                                                     std::uint32_t height)>
      make_renderer;
  std::function<double()> clock;  // seconds
  // The island's catalogue thread body; none starts no catalogue.
  scene::CatalogueBody catalogue;
};
OffscreenDevices device_offscreen();

// The run; nothing on success, else the first error, which ends the program with a failure.
std::expected<void, Error> run_offscreen(const Config& config, const LaunchOptions& options,
                                         const std::optional<engine::GameInstall>& install,
                                         const SceneChoice& scene, const std::filesystem::path& out,
                                         const OffscreenDevices& devices = device_offscreen(),
                                         std::span<const std::string> arguments = {});

// The readiness facts the waits look at. Polling the start-up layers keeps its answer (or its
// end) in the game.
bool waiting_for_startup_layers(game::Game& game);
bool she_is_on_foot(const game::Game& game);

}  // namespace kq::alpha
