/*
 * Writes the designator's point, kind and state as debug text into the formatter the caller passes
 * in. State alternatives without data come out as a bare word, the others as a record whose fields
 * appear in the order of the calls here.
 */
#include <variant>

#include "kq-alpha/player/designator.hpp"

namespace kq::alpha::player {

void debug_fmt(kq::DebugFormatter& f, const GroundPoint& p) {
  kq::DebugFormatter::Record(f, "GroundPoint").field("x", p.x).field("z", p.z).finish();
}

// Satellite is the one kind tested for; whatever else comes in prints as Laser.
void debug_fmt(kq::DebugFormatter& f, DesignatorKind k) {
  f.unit(k == DesignatorKind::Satellite ? "Satellite" : "Laser");
}

namespace designator {

void debug_fmt(kq::DebugFormatter& f, const DesignatorState& s) {
  using R = kq::DebugFormatter::Record;
  // The last branch has no type test. An alternative added to the state would land there, and
  // would print as Designating if it happened to have the same four fields.
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The branches not taken are discarded at compile time, which lets each one name fields
        // the other alternatives lack.
        if constexpr (std::is_same_v<T, Idle>) f.unit("Idle");
        else if constexpr (std::is_same_v<T, Menu>) f.unit("Menu");
        else if constexpr (std::is_same_v<T, Holding>) R(f, "Holding").field("left", v.left).finish();
        else if constexpr (std::is_same_v<T, Viewing>)
          R(f, "Viewing").field("at", v.at).field("open", v.open).finish();
        else if constexpr (std::is_same_v<T, Timing>)
          R(f, "Timing")
              .field("at", v.at)
              .field("from", v.from)
              .field("open", v.open)
              .field("turned", v.turned)
              .field("hit", v.hit)
              .field("mark", v.mark)
              .field("mark_age", v.mark_age)
              .finish();
        else if constexpr (std::is_same_v<T, Confirmed>)
          R(f, "Confirmed")
              .field("at", v.at)
              .field("open", v.open)
              .field("turned", v.turned)
              .field("left", v.left)
              .finish();
        else
          R(f, "Designating")
              .field("aim", v.aim)
              .field("at", v.at)
              .field("open", v.open)
              .field("held", v.held)
              .finish();
      },
      s);
}

}  // namespace designator
}  // namespace kq::alpha::player
