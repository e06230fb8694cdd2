#include "kq-alpha/app/frame_draw.hpp"

#include <chrono>

#include "kq-alpha/game/atmosphere_blend.hpp"
#include "kq-alpha/game/loads_in_flight.hpp"
#include "kq-alpha/scene/scene_draw.hpp"
#include "kq-alpha/scene/streaming_update.hpp"
#include "kq-core/profile.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/picture.hpp"

namespace kq::alpha {

namespace {

// Times one phase into the thread's profile when it goes out of scope.
class PhaseTimer {
 public:
  explicit PhaseTimer(std::string_view label) : label_(label), start_(std::chrono::steady_clock::now()) {}
  ~PhaseTimer() { kq::profile_phase(label_, std::chrono::steady_clock::now() - start_); }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  std::string_view label_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::expected<std::unique_ptr<DeviceFrameRenderer>, Error> render_offscreen(std::uint32_t width,
                                                                            std::uint32_t height) {
  auto made = render::new_offscreen_renderer(width, height);
  if (!made) return std::unexpected(Error::from(made.error()));
  return std::make_unique<DeviceFrameRenderer>(std::move(*made));
}

std::optional<Error> stream_frame_part(FrameRenderer& renderer, game::Game& game) {
  // The frame takes what the loaders have sent; in a picture run, what the last frame or tick
  // asked for must all be in by now, however busy the machine, or a load would land a frame
  // early on a fast machine and late on a slow one.
  if (game.ticks_wait_for_loads) game::wait_for_loads_in_flight(game);
  const engine::Vec3 focus = game::focus_point(game);
  auto streamed = scene::update_streaming(game.scene, renderer.gpu(), {focus.x, focus.y, focus.z});
  if (!streamed) return streamed.error();
  return std::nullopt;
}

std::optional<Error> draw_frame_part(FrameRenderer& renderer, game::Game& game, const render::FrameDescription& frame) {
  render::Gpu& gpu = renderer.gpu();
  if (auto begun = gpu.begin_frame(frame); !begun) return Error::from(begun.error());
  render::DrawList list;
  if (auto drawn = scene::draw_scene_objects(game.scene, gpu, list, frame); !drawn) return Error::from(drawn.error());
  if (auto keyed = render::assign_draw_keys(list, frame, gpu); !keyed) return Error::from(keyed.error());
  return std::nullopt;
}

std::optional<Error> present_frame_part(FrameRenderer& renderer, const render::OverlayPainter* overlay) {
  auto ended = overlay ? renderer.end_frame_with_overlay(*overlay) : renderer.gpu().end_frame();
  if (!ended) return Error::from(ended.error());
  return std::nullopt;
}

std::optional<Error> stream_draw_present(FrameRenderer& renderer, game::Game& game, float fov, float aspect,
                                         const render::OverlayPainter* overlay) {
  game.fov = fov;
  game.aspect = aspect;
  const render::FrameDescription frame = game::blend_atmosphere(game, fov, aspect);
  {
    PhaseTimer timer(kStreamPhase);
    if (auto e = stream_frame_part(renderer, game)) return e;
  }
  {
    PhaseTimer timer(kDrawPhase);
    if (auto e = draw_frame_part(renderer, game, frame)) return e;
  }
  PhaseTimer timer(kPresentPhase);
  return present_frame_part(renderer, overlay);
}

std::optional<Error> write_picture(FrameRenderer& renderer, const std::filesystem::path& path) {
  auto rgba = renderer.read_back_frame();
  if (!rgba) return Error::from(rgba.error());
  return render::write_picture_pixels(renderer.width(), renderer.height(), *rgba, path);
}

}  // namespace kq::alpha
