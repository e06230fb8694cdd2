#pragma once
// The other player's hero as drawn here: the snapshots of the last second, sampled 0.1 s in the
// past on a clock mapped from the sender's to this game's, and carried on along the last
// velocity for at most 0.25 s when they stop.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "kq-net/coop_message.hpp"

namespace kq::net {

inline constexpr double kTrackDelay = 0.1;
inline constexpr double kTrackExtrapolation = 0.25;
inline constexpr double kTrackWindow = 1.0;
inline constexpr size_t kTrackRing = 256;  // far above a second of snapshots at 30/s
inline constexpr double kOffsetCreep = 0.01;
inline constexpr float kGaitSwitch = 0.5f;

struct RemoteHeroTrack {
  std::optional<double> offset;  // this side's clock minus the sender's, as arrivals show it
  std::optional<uint32_t> last_seq;
  std::deque<HeroState> ring;  // oldest first
  uint32_t stale = 0;
};

struct RemotePose {
  std::array<float, 3> position{};
  std::array<float, 3> velocity{};
  float facing = 0;
  uint8_t flags = 0;
  Gait gait = Gait::Idle;
};

void push_remote_hero(RemoteHeroTrack& track, const HeroState& state, double received_at);
std::optional<RemotePose> sample_remote_hero(const RemoteHeroTrack& track, double sender_time);
std::optional<RemotePose> sample_remote_hero_now(const RemoteHeroTrack& track, double now);
void reset_remote_hero(RemoteHeroTrack& track);

}  // namespace kq::net
