#include "kq-alpha/testruns/probe_run.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

constexpr std::array<float, 4> kRingHeights{0.2f, 0.6f, 1.2f, 2.5f};
constexpr Vec3 kDown{0, -1, 0};

std::array<float, 3> shown(const Vec3& v) { return {v.x, v.y, v.z}; }

void ring_lines(std::vector<std::string>& out, const engine::PhysicsWorld& physics,
                const Vec3& her, float ground, float height, const DescribeCollider& describe) {
  std::vector<std::string> hits;
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> * 0.0625f;
    const Vec3 from(her.x, ground + height, her.z);
    const auto hit =
        engine::ray_cast_with_owner(physics, from, Vec3(std::sin(a), 0, std::cos(a)), kRingReach);
    if (!hit) continue;
    hits.push_back(kq::format("  {:>3.0} deg: {:4.1} m, normal {:.2}, {}", a * 57.29578f,
                              hit->hit.distance, shown(hit->hit.normal), describe(hit->owner)));
  }
  out.push_back(kq::format("{} m up, {} of 16 rays hit:", height, hits.size()));
  for (auto& h : hits) out.push_back(std::move(h));
}

std::string profile_line(const engine::PhysicsWorld& physics, const Vec3& her, float dx, float dz,
                         std::string_view axis, const DescribeCollider& describe) {
  std::vector<std::string> events;
  std::optional<float> previous_height;
  engine::ColliderOwner previous_owner = engine::kNoOwner;
  for (int s = -kProfileHalf; s <= kProfileHalf; ++s) {
    const float step = static_cast<float>(s);
    const Vec3 from(her.x + step * dx, her.y + kProbeAbove, her.z + step * dz);
    const auto hit = engine::ray_cast_with_owner(physics, from, kDown, kProbeReach);
    if (!hit) {
      events.push_back(kq::format("no ground at {:+}", s));
      continue;
    }
    const float height = her.y + kProbeAbove - hit->hit.distance;
    if (previous_height) {
      const float change = height - *previous_height;
      if (std::abs(change) > kStepHeight)
        events.push_back(kq::format("{:+.2} m at {:+} ({})", change, s, describe(hit->owner)));
      else if (!(hit->owner == previous_owner))
        events.push_back(kq::format("onto {} at {:+}", describe(hit->owner), s));
    }
    previous_height = height;
    previous_owner = hit->owner;
  }
  std::string joined;
  for (const auto& e : events) joined += (joined.empty() ? "" : "; ") + e;
  return kq::format("along {} from -30 to +30 m: {}", axis, events.empty() ? "smooth" : joined);
}

}  // namespace

std::vector<std::string> probe_lines(const engine::PhysicsWorld& physics, const Vec3& her,
                                     const DescribeCollider& describe) {
  const Vec3 top(her.x, her.y + kProbeAbove, her.z);
  const auto ground_hit = engine::ray_cast_with_owner(physics, top, kDown, kProbeReach);
  if (!ground_hit) return {kq::format("no ground under {:.1}", shown(her))};
  const float ground = her.y + kProbeAbove - ground_hit->hit.distance;
  std::vector<std::string> out;
  out.push_back(kq::format("at {:.1}, ground {:.2}, normal {:.2} ({})", shown(her), ground,
                           shown(ground_hit->hit.normal), describe(ground_hit->owner)));
  for (const float h : kRingHeights) ring_lines(out, physics, her, ground, h, describe);
  out.push_back(profile_line(physics, her, 1, 0, "x", describe));
  out.push_back(profile_line(physics, her, 0, 1, "z", describe));
  return out;
}

void run_probe_shot(ScenarioInputs& in) {
  game::Game& game = in.game;
  if (!game.scene.stream_world || !game.scene.hero) return;
  const auto& world = *game.scene.stream_world;
  const DescribeCollider describe = [&world](const engine::ColliderOwner& owner) {
    return describe_hit_target(combat::hit_target_of(owner), world);
  };
  for (const auto& line : probe_lines(world.physics, game.scene.hero->body.position, describe))
    log_line(line.starts_with("  ") ? line : "probe: " + line);
}

}  // namespace kq::alpha::testruns
