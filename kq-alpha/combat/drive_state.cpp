/*
 * Puts a vehicle's physical situation into one line of log text. describe_drive_state fetches the
 * vehicle's matrix once and hands it to three helpers, which probe what stands ahead, how the
 * ground rises and what touches the body; each returns a list that joined turns into one bracketed
 * part. The physics world is only read. The props line is separate and just formats counts.
 */
#include "kq-alpha/combat/drive_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

using engine::Vec3;

// Metres above the bottom of the model box, so a low kerb and a wall can be told apart.
constexpr std::array<float, 3> kAheadHeights{0.3f, 0.8f, 1.5f};
constexpr std::array<float, 3> kGroundDistances{3, 6, 10};

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The clamp keeps a matrix entry slightly beyond 1 from rounding from turning into an angle that
// is not a number.
float degrees_of_asin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)) * kDegreesPerRadian; }

}  // namespace

std::vector<std::string> describe_ahead_rays(const engine::PhysicsWorld& physics, const engine::Mat4& m,
                                             const traffic::ModelBox& box, const DescribeOwner& describe) {
  std::vector<std::string> out;
  const Vec3 forward = Vec3(m[2]);
  for (const float h : kAheadHeights) {
    // Starts on the centre line, 0.1 m in front of the box, so that the ray begins outside the
    // vehicle's own box.
    const Vec3 from = Vec3(m * glm::vec4(0, box.min[1] + h, box.max[2] + 0.1f, 1.0f));
    const auto hit = engine::ray_cast_with_owner(physics, from, forward, 6.0f);
    if (!hit) {
      out.push_back(kq::format("{} m up: clear", float_display(h)));
      continue;
    }
    // Measured from the upward part of the surface normal: level ground has 1 and gives 0 degrees,
    // a wall has 0 and gives 90.
    const float face = std::acos(std::clamp(hit->hit.normal.y, -1.0f, 1.0f)) * kDegreesPerRadian;
    out.push_back(kq::format("{} m up: {:.1} m to {} (face {:.0} deg from flat)", float_display(h), hit->hit.distance,
                             describe(hit->owner), face));
  }
  return out;
}

std::vector<std::string> describe_ground_ahead(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                               const engine::Mat4& m, const traffic::ModelBox& box) {
  std::vector<std::string> out;
  const Vec3 r = Vec3(m * glm::vec4((box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                                    (box.min[2] + box.max[2]) / 2, 1.0f));
  // Flattened so the distances run along the ground even when the nose points up. A vehicle
  // standing exactly on end gets a zero vector, and both probes then fall on the same spot.
  const Vec3 f = engine::normalize_or_zero(Vec3(m[2].x, 0, m[2].z));
  // Probes start 30 m above the box centre and reach 80 m down, so ground up to 50 m below the
  // centre is found; higher ground within the lift is found too.
  const Vec3 lift{0, 30, 0};
  for (const float d : kGroundDistances) {
    const Vec3 a = r + lift, b = r + d * f + lift;
    const auto ha = engine::ray_cast_excluding_vehicle(physics, a, {0, -1, 0}, 80.0f, vehicle);
    const auto hb = engine::ray_cast_excluding_vehicle(physics, b, {0, -1, 0}, 80.0f, vehicle);
    if (ha && hb) {
      // The rise from under the vehicle to the point ahead: drops of 31 m here and 29.5 m there
      // print +1.5. If either probe finds nothing, a question mark is printed instead.
      out.push_back(kq::format("{:+.1} m at {} m", (b.y - hb->distance) - (a.y - ha->distance), float_display(d)));
    } else {
      out.push_back(kq::format("? at {} m", float_display(d)));
    }
  }
  return out;
}

std::vector<std::string> describe_body_contacts(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                                const engine::Mat4& m, const DescribeOwner& describe) {
  std::vector<std::string> out;
  for (const engine::TouchContact& c : engine::vehicle_touching_owners(physics, vehicle)) {
    // Contact points come in the vehicle's frame and are moved into the world before printing.
    const Vec3 p = Vec3(m * glm::vec4(c.point, 1.0f));
    out.push_back(kq::format("{} at {:.1}", describe(c.owner), std::array<float, 3>{p.x, p.y, p.z}));
  }
  return out;
}

std::string describe_drive_state(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                 const traffic::ModelBox& box, bool backing_out, const DescribeOwner& describe) {
  const auto m = engine::vehicle_matrix(physics, vehicle);
  // Without a matrix none of the other values can be worked out.
  if (!m) return "not placed";
  const auto [down, wheels] = engine::wheels_on_ground(physics, vehicle);
  // The height part of the forward axis gives the nose angle and that of the side axis the roll:
  // 0.5 reads as 30 degrees.
  return kq::format("{:.1} m/s{}, nose {:+.0} deg, rolled {:+.0} deg, {} of {} wheels down; ahead [{}]; ground [{}]; "
                    "body touching [{}]",
                    engine::vehicle_speed(physics, vehicle), backing_out ? " backing out" : "",
                    degrees_of_asin((*m)[2].y), degrees_of_asin((*m)[0].y), down, wheels,
                    joined(describe_ahead_rays(physics, *m, box, describe), "; "),
                    joined(describe_ground_ahead(physics, vehicle, *m, box), ", "),
                    joined(describe_body_contacts(physics, vehicle, *m, describe), "; "));
}

std::string write_props_status(const props::PropsStatus& s) {
  // The words differ from the field names: waiting prints as loading, and pending_in_range as
  // waiting within reach.
  return kq::format("{} shown; their models: {} loaded, {} loading, {} waiting within reach ({} in all), {} failed",
                    s.placed, s.built, s.waiting, s.pending_in_range, s.pending, s.failed);
}

}  // namespace kq::alpha::combat
