/*
 * Builds the flying pieces of a broken vehicle and moves them with a simple fall that needs no
 * physics body. make_debris_piece fixes the start values from the vehicle's matrix at that moment;
 * step_debris then changes the offset, spin, velocity and age. A velocity of exactly zero is the
 * mark of a piece at rest.
 */
#include "kq-alpha/traffic/debris_pieces.hpp"

#include <cmath>

namespace kq::alpha::scene {

namespace {

engine::Vec3 apply(const engine::Mat4& m, const engine::Vec3& p) {
  return engine::Vec3(m * glm::vec4(p, 1.0f));
}

}  // namespace

DebrisPiece make_debris_piece(std::span<const std::optional<std::uint32_t>> parents,
                              std::uint32_t node, std::uint32_t id, const engine::Vec3& point,
                              const engine::Mat4& world, const engine::Vec3& box_min,
                              const engine::Vec3& box_max) {
  DebrisPiece d;
  d.node_mask.assign(parents.size(), 1);
  for (std::size_t n = 0; n < parents.size(); ++n) {
    // A walk up the parent links, bounded by the node count so that a loop ends.
    std::optional<std::uint32_t> at = static_cast<std::uint32_t>(n);
    for (std::size_t steps = 0; at && steps <= parents.size(); ++steps) {
      if (*at == node) {
        d.node_mask[n] = 0;
        break;
      }
      // A parent index outside the list ends the walk like a root does, so the node keeps its 1.
      at = *at < parents.size() ? parents[*at] : std::nullopt;
    }
  }
  d.frame = world;
  d.pivot = apply(world, point);
  const engine::Vec3 centre = apply(world, (box_min + box_max) * 0.5f);
  const float dx = d.pivot.x - centre.x, dz = d.pivot.z - centre.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  // Thrown away from the box centre at 2.5 m/s level and 3.5 m/s up: an offset of (3, 4) gives
  // (1.5, 3.5, 2). A break point right over the centre has no direction and goes along x.
  d.velocity = len > 0.0f && std::isfinite(len)
                   ? engine::Vec3(2.5f * dx / len, 3.5f, 2.5f * dz / len)
                   : engine::Vec3(2.5f, 3.5f, 0.0f);
  const float k = static_cast<float>(id);
  // The id varies the axis between pieces; the fixed 0.5 keeps an upward part in it.
  d.spin_axis = glm::normalize(engine::Vec3(std::sin(k), 0.5f, std::cos(k)));
  d.rest_height = apply(world, engine::Vec3(0.0f, box_min.y, 0.0f)).y + 0.15f;
  return d;
}

void add_debris_piece(std::vector<DebrisPiece>& pieces, DebrisPiece piece) {
  while (pieces.size() >= kMaxDebrisPieces) pieces.erase(pieces.begin());
  pieces.push_back(std::move(piece));
}

void step_debris(std::vector<DebrisPiece>& pieces, float dt) {
  for (DebrisPiece& d : pieces) {
    d.age += dt;
    // A resting piece still ages but no longer moves. The level speed is not slowed in flight, so
    // the top of the arc is not mistaken for rest.
    if (d.velocity == engine::Vec3(0.0f)) continue;
    d.velocity.y -= 9.81f * dt;
    d.offset += d.velocity * dt;
    d.spin_angle += d.spin_rate * dt;
    if (d.rest_height >= d.pivot.y + d.offset.y) {
      d.offset.y = d.rest_height - d.pivot.y;
      d.velocity = engine::Vec3(0.0f);
    }
  }
  std::erase_if(pieces, [](const DebrisPiece& d) { return d.age >= kDebrisLifetime; });
}

}  // namespace kq::alpha::scene
