/*
 * Fills a bomb bay from the dumb bomb template for the tilt-rotor. Every early exit returns the
 * bay with its default values.
 */
#include "kq-alpha/scene/bomb_bay.hpp"

#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/world/builtin_templates.hpp"

namespace kq::alpha::scene {

namespace {

constexpr float kDropInterval = 1.0f;  // seconds between two drops

}  // namespace

traffic::BombBay bomb_bay_for(const engine::WorldTables* tables, const engine::DrivableRig& rig) {
  traffic::BombBay bay;
  // The null test comes first because the tables are dereferenced below.
  if (!tables || rig.model_key != engine::kOspreyModelKey) return bay;
  const auto bomb = engine::dumb_bomb_template(*tables);
  if (!bomb) return bay;
  bay.bomb = static_cast<std::int32_t>(bomb->entity);
  bay.blast.state = 0;  // a blast without a damage key of its own
  bay.blast.entity = bomb->entity;
  // The four values are read by position, so this order must match the one the template uses.
  bay.blast.radius = bomb->values[0];
  bay.blast.damage = bomb->values[1];
  bay.blast.min_damage = bomb->values[2];
  bay.blast.max_force = bomb->values[3];
  bay.offset = engine::build_osprey_data().spawn_offset;
  bay.interval = kDropInterval;
  return bay;
}

}  // namespace kq::alpha::scene
