#pragma once
// The support strikes that landed this tick come down where the ground is under their point:
// the bomb's blast hurts people, vehicles and her, throws what stands around and breaks the
// layer objects in its two radii.
#include <optional>

#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

// With a world and a hero placed, for each strike the designator landed this tick.
void land_strikes(Game& game);

// The ground under a strike's point: a ray 1200 m down from 600 m above her height; her own
// height over open sea.
float strike_height(const engine::PhysicsWorld& physics, float x, float z, float her_height);

// The blast of the named template against the layer objects, else the given default.
destruct::LayerBlast strike_blast(const engine::WorldTables& tables, std::string_view name,
                                  const destruct::Vec3& point, float radius, float damage);

}  // namespace kq::alpha::game
