/*
 * Keeps a short, time-ordered history of another hero's states and turns it into a pose for a
 * given moment. push_remote_hero learns the clock offset from arrivals and trims the ring;
 * sample_remote_hero_now uses that offset to pick a sender time, which sample_remote_hero answers
 * by interpolating or extrapolating. The track passed in is the only state they share, and it has
 * no lock of its own.
 */
#include "kq-net/remote_hero_track.hpp"

#include <algorithm>
#include <cmath>

namespace kq::net {
namespace {

RemotePose pose_of(const HeroState& s) {
  return RemotePose{s.position, s.velocity, s.facing, s.flags, s.gait};
}

}  // namespace

void push_remote_hero(RemoteHeroTrack& track, const HeroState& state, double received_at) {
  // Newer by number and by the sender's clock, or it is stale: the ring stays sorted by time, and
  // a sender that keeps its clock still cannot grow it.
  if ((track.last_seq && state.seq <= *track.last_seq) ||
      (!track.ring.empty() && !(state.time > track.ring.back().time))) {
    ++track.stale;
    return;
  }
  track.last_seq = state.seq;
  // With an offset of 5.0, a state stamped 10.0 and received at 15.2 gives 5.2 and moves the
  // offset only to 5.002.
  const double x = received_at - state.time;
  // Drops at once to the quickest arrival seen; creeps up by 1% of a later arrival's excess.
  if (track.offset && x >= *track.offset)
    track.offset = *track.offset + kOffsetCreep * (x - *track.offset);
  else
    track.offset = x;
  track.ring.push_back(state);
  while (!track.ring.empty() && (state.time - track.ring.front().time > kTrackWindow ||
                                  track.ring.size() > kTrackRing))
    track.ring.pop_front();
}

std::optional<RemotePose> sample_remote_hero_now(const RemoteHeroTrack& track, double now) {
  if (!track.offset) return std::nullopt;
  return sample_remote_hero(track, now - *track.offset - kTrackDelay);
}

std::optional<RemotePose> sample_remote_hero(const RemoteHeroTrack& track, double t) {
  if (track.ring.empty()) return std::nullopt;
  const HeroState& n = track.ring.back();
  if (!(t < n.time)) {
    // Sampled 1 s after the newest state, the hero stands 0.25 s along its last velocity and keeps
    // its last gait.
    const float dt = static_cast<float>(std::min(t - n.time, kTrackExtrapolation));
    RemotePose p = pose_of(n);
    for (size_t i = 0; i < 3; ++i) p.position[i] = n.position[i] + n.velocity[i] * dt;
    return p;
  }
  // t lies before the newest state, so a later neighbour exists, and a.time <= t < b.time keeps
  // the divisor below positive.
  auto it = std::upper_bound(track.ring.begin(), track.ring.end(), t,
                             [](double v, const HeroState& s) { return v < s.time; });
  const size_t i = static_cast<size_t>(it - track.ring.begin());
  if (i == 0) return pose_of(track.ring.front());
  const HeroState& a = track.ring[i - 1];
  const HeroState& b = track.ring[i];
  const float u = static_cast<float>((t - a.time) / (b.time - a.time));
  RemotePose p;
  for (size_t k = 0; k < 3; ++k) {
    p.position[k] = a.position[k] + (b.position[k] - a.position[k]) * u;
    p.velocity[k] = a.velocity[k] + (b.velocity[k] - a.velocity[k]) * u;
  }
  constexpr float kPi = 3.1415927f;
  constexpr float kTwoPi = 6.2831855f;
  // Turns the short way round: from 3.0 to -3.0, d comes to 0.283 and not -6.0, so the result may
  // pass pi.
  const float sum = b.facing - a.facing + kPi;
  float d = static_cast<float>(std::fmod(static_cast<double>(sum), static_cast<double>(kTwoPi)));
  if (d < 0) d += kTwoPi;
  d -= kPi;
  p.facing = a.facing + d * u;
  const HeroState& pick = u < kGaitSwitch ? a : b;
  p.flags = pick.flags;
  p.gait = pick.gait;
  return p;
}

void reset_remote_hero(RemoteHeroTrack& track) { track = RemoteHeroTrack{}; }

}  // namespace kq::net
