/*
 * Merges a GUI frame's output into the job waiting for the painter, so skipped paints lose no
 * texture change.
 */
#include "kq-alpha/overlay/overlay_state.hpp"

namespace kq::alpha {

void hand_over_paint(std::optional<PendingPaint>& pending, PendingPaint frame) {
  if (!pending) {
    pending = std::move(frame);
    return;
  }
  pending->textures.append(std::move(frame.textures));
  pending->primitives = std::move(frame.primitives);
  pending->pixels_per_point = frame.pixels_per_point;
}

}  // namespace kq::alpha
