#pragma once
// The frame's "stream" phase: the streamed world follows the focus point, at most one finished
// result from each of the scene's two receiving ends goes into the scene, a loader thread
// starts for each model the game asked for since the last frame, and the props stream in.
#include <array>
#include <expected>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-core/error.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// How the streaming update starts its loader threads; the game's own start them as detached
// threads (`loader_thread_starter`).
struct ModelLoaderStarter {
  std::function<void(Sender<SceneLoad>, engine::GameInstall, std::string name, std::uint32_t key)> person;
  std::function<void(Sender<SceneLoad>, engine::GameInstall, std::uint32_t key)> delivery;
};
ModelLoaderStarter loader_thread_starter();

// The props stream this far beyond their own streaming distance.
inline constexpr float kPropsReachMargin = 100.0f;

// An error of the world's streaming, of a result's intake or of the props' streaming ends the
// call with that error; the steps after it wait for the next frame.
std::expected<void, Error> update_streaming(SceneState& scene, render::Gpu& gpu,
                                            const std::array<float, 3>& focus,
                                            const ModelLoaderStarter& start = loader_thread_starter());

}  // namespace kq::alpha::scene
