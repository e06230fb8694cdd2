/*
 * Writes a PropsStatus as a debug record, each count labelled with its member's name, in the order
 * of declaration.
 */
#include "kq-alpha/props/props_state.hpp"

namespace kq::alpha::props {

void debug_fmt(DebugFormatter& f, const PropsStatus& s) {
  f.record("PropsStatus")
      .field("placed", s.placed)
      .field("built", s.built)
      .field("waiting", s.waiting)
      .field("pending_in_range", s.pending_in_range)
      .field("pending", s.pending)
      .field("failed", s.failed)
      .finish();
}

}  // namespace kq::alpha::props
