#pragma once
// The game's half of co-op: starting the session from the options, and the step once a tick that
// acts on its events, sends her state about thirty times a second and poses the other hero.
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/coop/coop_game.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-net/coop_session.hpp"
#include "kq-net/remote_hero_track.hpp"

namespace kq::alpha::coop {

inline constexpr double kSendInterval = 1.0 / 30.0;
inline constexpr double kSlotSlack = 1e-6;

struct CoopState {
  net::RemoteHeroTrack track;
  std::optional<std::pair<std::array<float, 3>, double>> last_drawn;
  std::optional<double> joined_after;
  std::vector<double> rtts_ms;
  std::vector<float> speeds;
  uint32_t received = 0;
  uint32_t sent = 0;
  uint8_t path = 2;  // 0 direct, 1 relayed, 2 unknown
  net::CoopSession session;
  double started = 0;  // on the clock below
  std::optional<net::Hello> peer;
  double last_sent = -std::numeric_limits<double>::infinity();
  double last_log = 0;
  bool copy_link = true;
  // The session clock when set (a test's manual one); else the session's own.
  std::function<double()> clock;
};

// A state over a session that is already running (the one `start_coop` starts, or a test's).
CoopState make_coop_state(net::CoopSession session, bool copy_link,
                          std::function<double()> clock = {});

// `factory` is the co-op thread's network runtime: QUIC unless a test gives its own.
CoopState start_coop(const CoopOptions& options, Hero hero, net::RuntimeFactory factory = {});

void step_coop(CoopState& state, CoopGame& game, float step);

void apply_remote_hero_pose(PartnerFigure& figure, const net::RemotePose& pose, float step);

// Seconds on the session clock since the state was made.
double coop_seconds(const CoopState& state);
// "direct", "relayed" or "path unknown".
std::string_view coop_path_name(uint8_t path);

using alpha::hero_display_name;

}  // namespace kq::alpha::coop
