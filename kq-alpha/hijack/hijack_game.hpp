#pragma once
// What the hijack module reads and writes of the game beyond the scene record (which holds the
// riders it poses): her seat drawing, the prop seats the mission scripts fill and the prop
// riders' poses they read back, and the flags and timers the hijack scripts share with the
// rest of the tick.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/traffic/prop_seats.hpp"

namespace kq::alpha::hijack {

struct HijackGame {
  std::vector<PropSeatList> prop_seats;
  std::vector<PropRiderPose> prop_poses;
  // Her own seat: whether she is posed and drawn there, and the matrix she is drawn at.
  bool hero_seated_drawn = false;
  std::optional<engine::Mat4> hero_drawn_matrix;
  // The hijack scripts' side: the hijackable model keys, a hijack in progress, the grapple's
  // one-shot request and the pad's rumble time.
  std::set<std::uint32_t> hijackable_models;
  bool hijack_in_progress = false;
  // Her busy-with-hijack flag, and whether the view follows her (the scripts' camera anchor
  // let go when a hijack fails).
  bool hero_busy = false;
  bool view_follows_her = true;
  bool grapple_request = false;
  double rumble = 0;  // seconds
};

}  // namespace kq::alpha::hijack
