/*
 * Gives callers template tables that are never null, and places the over-the-shoulder camera from
 * two positions on the ground plane.
 */
#include "kq-alpha/mission/shots_and_tables.hpp"

#include <cmath>

namespace kq::alpha::mission {

const engine::WorldTables& empty_world_tables() {
  static const engine::WorldTables kEmpty{};
  return kEmpty;
}

const engine::WorldTables& tables_or_empty(const MissionWorld& world) {
  if (const engine::WorldTables* t = world.tables()) return *t;
  return empty_world_tables();
}

std::pair<Position, Position> over_shoulder_shot(std::string_view shot, Position hero,
                                                 Position target) {
  // Every name not ending in "Right" counts as left.
  const float side = shot.size() >= 5 && shot.ends_with("Right") ? 1.0f : -1.0f;
  float dx = target[0] - hero[0];
  float dz = target[2] - hero[2];
  const float length = std::sqrt(dx * dx + dz * dz);
  // Guards against hero and target sharing one ground point; the shot then faces +z.
  if (length > 0 && std::isfinite(length) && std::isfinite(dx / length) &&
      std::isfinite(dz / length)) {
    dx /= length;
    dz /= length;
  } else {
    dx = 0;
    dz = 1;
  }
  // The view direction turned a quarter: from the origin towards (0, 0, 10), "Right" puts the
  // camera at (-0.45, 1.65, -1.1).
  float px = -dz;
  float pz = dx;
  const float p_length = std::sqrt(px * px + pz * pz);
  if (p_length > 0 && std::isfinite(p_length)) {
    px /= p_length;
    pz /= p_length;
  } else {
    px = 1;
    pz = 0;
  }
  const Position camera{hero[0] - 1.1f * dx + 0.45f * side * px, hero[1] + 1.65f,
                        hero[2] - 1.1f * dz + 0.45f * side * pz};
  return {camera, Position{target[0], target[1] + 1.5f, target[2]}};
}

}  // namespace kq::alpha::mission
