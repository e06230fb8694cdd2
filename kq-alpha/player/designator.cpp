#include "kq-alpha/player/designator.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::alpha::player {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.2831855f;  // the remainders' divisor, as an f32

// A ring's length in seconds: 1.2^min(i, 64) in double, rounded to f32, at most 7.
float ring_seconds(uint32_t i) {
  const auto p = static_cast<float>(std::pow(1.2, static_cast<double>(std::min<uint32_t>(i, 64))));
  return std::min(p, 7.0f);
}

// Into [0, 2π), the remainder taken in double precision.
float normalise(float a) {
  double r = std::fmod(static_cast<double>(a), static_cast<double>(kTwoPi));
  if (r < 0.0) r += static_cast<double>(kTwoPi);
  return static_cast<float>(r);
}

constexpr float kReach = 100.0f;  // metres from the centre the aim point may go

}  // namespace

std::optional<SweepPosition> sweep_position(float seconds) {
  float b = seconds - 0.5f;
  if (!(b >= 0.0f)) return std::nullopt;
  uint32_t i = 0;
  float d = 1.0f;
  while (b >= d) {
    i = wrapping_add(i, 1);
    const float c = ring_seconds(i);
    b -= d;
    if (c >= 7.0f) {
      // Every later ring lasts 7 s: skip the whole rings at once.
      const float k = std::floor(b / 7.0f);
      b -= k * 7.0f;
      // An endless sweep leaves no remainder (NaN); the NaN-ignoring max puts it at the
      // ring's start.
      const float turn = nan_max(b, 0.0f) / 7.0f * kTwoPi;
      const auto angle =
          static_cast<float>(std::fmod(static_cast<double>(turn), static_cast<double>(kTwoPi)));
      return SweepPosition{wrapping_add(i, sat_cast<uint32_t>(k)), angle};
    }
    d = c;
  }
  return SweepPosition{i, b / d * kTwoPi};
}

std::optional<HitSector> ring_hit_sector(uint32_t ring, float angle) {
  const float w = kPi / 2.0f + 0.2f * kPi / ring_seconds(ring);
  if (normalise(angle - 3.0f * kPi / 4.0f) <= w) return HitSector::Sector0;
  if (normalise(angle + kPi / 4.0f) <= w) return HitSector::Sector1;
  return std::nullopt;
}

std::optional<HitSector> centre_hit_sector(float angle) {
  if (std::fabs(normalise(angle) - kPi) <= kPi / 4.0f) return HitSector::Sector0;
  if (std::fabs(normalise(angle + kPi) - kPi) <= kPi / 4.0f) return HitSector::Sector1;
  return std::nullopt;
}

bool target_kind_eq(const DesignatorState& a, const DesignatorState& b) { return a == b; }

std::array<float, 2> designator_point_step(float x, float z, std::array<float, 2> input, float c,
                                           std::array<float, 2> centre) {
  const std::array<float, 2> p{x - 5 * c * input[0], z + 5 * c * input[1]};
  const float ex = p[0] - centre[0], ez = p[1] - centre[1];
  const float d2 = ex * ex + ez * ez;
  if (!(d2 > kReach * kReach)) return p;
  const float scale = kReach / std::sqrt(d2);
  return {centre[0] + ex * scale, centre[1] + ez * scale};
}

}  // namespace kq::alpha::player
