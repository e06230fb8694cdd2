/*
 * Decides from the menus, the focus and the two flags whether the pointer should change hands,
 * then carries that out on the window and records it.
 */
#include "kq-alpha/app/mouse_capture.hpp"

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::optional<CaptureWish> capture_wish(const CaptureFlags& flags, bool menus, bool focused) {
  if (menus) {
    if (!flags.captured) return std::nullopt;
    return CaptureWish{false, "menus"};
  }
  if (!focused) {
    if (!flags.captured) return std::nullopt;
    return CaptureWish{false, "window not focused"};
  }
  // Different flags mean a settled state (held, or let go and free); equal flags mean one change
  // is due.
  if (flags.let_go != flags.captured) return std::nullopt;
  if (flags.let_go) return CaptureWish{false, "let go by its key"};
  return CaptureWish{true, "play"};
}

void capture_mouse(CaptureFlags& flags, bool menus, bool focused, PointerGrab& window) {
  auto wish = capture_wish(flags, menus, focused);
  if (!wish) return;
  bool granted = wish->capture ? (window.lock_pointer() || window.confine_pointer()) : window.release_pointer();
  if (!granted) {
    if (wish->capture != flags.captured) {
      kq::log_line("mouse: the window would not capture it");
      // With `captured` still false, this makes the next call in play find nothing to do instead
      // of asking the window again.
      flags.let_go = true;
    }
    return;
  }
  window.show_pointer(!wish->capture);
  flags.captured = wish->capture;
  kq::log_line(kq::format("mouse: {} ({})", wish->capture ? "captured, pointer hidden" : "free, pointer shown",
                          wish->reason));
}

}  // namespace kq::alpha
