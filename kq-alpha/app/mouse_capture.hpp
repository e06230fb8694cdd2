#pragma once
// The mouse capture: whether the window holds the pointer, decided anew on every call from the
// menus, the focus and the two flags (captured, let go by its key).
#include <optional>
#include <string_view>

namespace kq::alpha {

// The window's side of the capture.
class PointerGrab {
 public:
  virtual ~PointerGrab() = default;
  // Each returns whether the window took the request.
  virtual bool lock_pointer() = 0;
  virtual bool confine_pointer() = 0;
  virtual bool release_pointer() = 0;
  virtual void show_pointer(bool shown) = 0;
};

struct CaptureFlags {
  bool captured = false;
  bool let_go = false;
};

struct CaptureWish {
  bool capture = false;
  std::string_view reason;
  friend bool operator==(const CaptureWish&, const CaptureWish&) = default;
};

// The state wanted now, or none when nothing is to be done.
std::optional<CaptureWish> capture_wish(const CaptureFlags& flags, bool menus, bool focused);

// Brings the grab in line with the wish, logging each change; a refused grab sets `let_go` so
// the mouse stays free until a click.
void capture_mouse(CaptureFlags& flags, bool menus, bool focused, PointerGrab& window);

}  // namespace kq::alpha
