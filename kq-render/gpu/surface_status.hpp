#pragma once
// What the frame does with each answer of a surface asked for its next texture.
#include <cstdint>

namespace kq::render {

enum class SurfaceStatus : std::uint8_t {
  SuccessOptimal,
  SuccessSuboptimal,
  Timeout,
  Outdated,
  Lost,
  Error,
};

enum class SurfaceAction : std::uint8_t {
  Draw,               // draw into the texture
  Drop,               // end the frame quietly, nothing drawn
  ReconfigureAndDrop, // reconfigure the surface with the kept configuration, then drop
  Fail,               // a Device error with the status's text
};

constexpr SurfaceAction surface_action(SurfaceStatus s) {
  switch (s) {
    case SurfaceStatus::SuccessOptimal:
    case SurfaceStatus::SuccessSuboptimal: return SurfaceAction::Draw;
    case SurfaceStatus::Timeout: return SurfaceAction::Drop;
    case SurfaceStatus::Outdated:
    case SurfaceStatus::Lost: return SurfaceAction::ReconfigureAndDrop;
    case SurfaceStatus::Error: return SurfaceAction::Fail;
  }
  return SurfaceAction::Fail;
}

const char* surface_status_text(SurfaceStatus s);

}  // namespace kq::render
