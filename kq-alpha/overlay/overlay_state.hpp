#pragma once
// The overlay record's hand-over between the per-frame pass and the painter.
#include <optional>

#include "kq-alpha/gui/gui_context.hpp"

namespace kq::alpha {

// Stores a frame's output for the painter. A job not yet painted keeps its texture changes,
// with this frame's appended after them (sets after sets, frees after frees), so that no
// change is lost; its primitives are replaced by this frame's, with this frame's pixels per
// point.
void hand_over_paint(std::optional<PendingPaint>& pending, PendingPaint frame);

}  // namespace kq::alpha
