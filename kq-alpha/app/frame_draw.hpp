#pragma once
// The render half of a frame, shared by the window's frame and the picture runs: the camera and
// atmosphere for the frame, the streaming around the view, the scene's draws and the present,
// each timed into the thread's profile; and the picture the test launches write of it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-core/error.hpp"
#include "kq-render/gpu.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::alpha {

// Profile labels of the render half.
inline constexpr std::string_view kStreamPhase = "stream";
inline constexpr std::string_view kDrawPhase = "draw";
inline constexpr std::string_view kPresentPhase = "present";

// What a frame is drawn with: the `Gpu` the scene makes its resources and draws on, the end of
// a frame with the overlay painted over it, and the read-back of the frame drawn last. The
// device renderer (window or offscreen) is one; tests draw through a recording one.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual render::Gpu& gpu() = 0;
  virtual render::RenderResult<void> end_frame_with_overlay(const render::OverlayPainter& overlay) = 0;
  // RGBA rows of the last frame, top first, width x height x 4 bytes.
  virtual render::RenderResult<std::vector<std::uint8_t>> read_back_frame() = 0;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  virtual render::AdapterSummary adapter_info() const = 0;
};

// The device renderer as a frame's renderer.
class DeviceFrameRenderer final : public FrameRenderer {
 public:
  explicit DeviceFrameRenderer(std::unique_ptr<render::Renderer> renderer) : renderer_(std::move(renderer)) {}
  render::Gpu& gpu() override { return *renderer_; }
  render::RenderResult<void> end_frame_with_overlay(const render::OverlayPainter& overlay) override {
    return renderer_->end_frame_with_overlay(overlay);
  }
  render::RenderResult<std::vector<std::uint8_t>> read_back_frame() override { return renderer_->read_back_frame(); }
  std::uint32_t width() const override { return renderer_->width(); }
  std::uint32_t height() const override { return renderer_->height(); }
  render::AdapterSummary adapter_info() const override { return renderer_->gpu_adapter_info(); }
  render::Renderer& device() { return *renderer_; }

 private:
  std::unique_ptr<render::Renderer> renderer_;
};

// The offscreen device renderer of width x height.
std::expected<std::unique_ptr<DeviceFrameRenderer>, Error> render_offscreen(std::uint32_t width,
                                                                            std::uint32_t height);

// One drawn frame: fov (vertical, degrees) and aspect go into the game's camera, the atmosphere
// is blended into the frame description, the world streams around the view ("stream"), the
// frame is begun, the scene's objects drawn and their draw keys assigned ("draw"), and the
// frame ends ("present"), with the overlay painted over it when one is given. The first error
// ends the frame and is returned.
std::optional<Error> stream_draw_present(FrameRenderer& renderer, game::Game& game, float fov, float aspect,
                                         const render::OverlayPainter* overlay = nullptr);

// The three parts of a frame, for callers that time them themselves: the streaming around the
// focus, the frame begun with the scene's objects drawn and keyed, and its end (with the
// overlay painted over it when one is given).
std::optional<Error> stream_frame_part(FrameRenderer& renderer, game::Game& game);
std::optional<Error> draw_frame_part(FrameRenderer& renderer, game::Game& game, const render::FrameDescription& frame);
std::optional<Error> present_frame_part(FrameRenderer& renderer, const render::OverlayPainter* overlay = nullptr);

// The last frame read back and written as a binary PPM file at `path`.
std::optional<Error> write_picture(FrameRenderer& renderer, const std::filesystem::path& path);

}  // namespace kq::alpha
