#pragma once
// The support strikes that landed this tick come down where the ground is under their point:
// the bomb's blast hurts people, vehicles and her, throws what stands around and breaks the
// layer objects in its two radii. The scripts' flying objects that reached their target blow
// up with the blasts of their linked explosive entities.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

// A support strike that comes down this tick: a bomb, or the smart bomb's large explosion;
// the end marker closes a list early.
inline constexpr std::uint32_t kStrikeBomb = 0, kStrikeLarge = 1, kStrikesEnd = 2;
struct LandingStrike {
  std::uint32_t kind = kStrikeBomb;
  float x = 0, z = 0;
  friend bool operator==(const LandingStrike&, const LandingStrike&) = default;
};

// The strikes that came down in the designator's tick: its landings are bombs. A blast that
// stops showing 2 s later is the designator's other expiry, not a strike of its own.
std::vector<LandingStrike> designator_strikes(const player::Designator& designator);

// With a world and a hero placed, each strike up to the end marker lands on the ground under
// its point. A strike of no known kind, or at a point that is not finite, lands nowhere; it is
// counted, and the first is logged.
void land_strikes(Game& game, std::span<const LandingStrike> strikes);
// This tick's strikes of the designator.
void land_strikes(Game& game);

// Each of this tick's arrivals up to the list's end marker: the first blast of its linked
// chain drops bomblets, every further one is a "BulletLarge" blast; what stands around is
// thrown by the largest radius. Needs a world and a hero placed.
void land_arrivals(Game& game, std::span<const OrdnanceArrival> arrivals);

// With a world and a hero placed: the flying objects move, and those that reached their
// target this tick blow up. A flyover's id names the flying object's entity.
void land_ordnance(Game& game, float dt);

// The (radius, damage) of each explosive entity of an entity's linked chain, in chain order.
std::vector<std::pair<float, float>> arrival_blasts(const engine::World& world,
                                                    std::uint32_t entity);

// The ground under a strike's point: a ray 1200 m down from 600 m above her height; her own
// height over open sea.
float strike_height(const engine::PhysicsWorld& physics, float x, float z, float her_height);

// The blast of the named template against the layer objects, else the given default.
destruct::LayerBlast strike_blast(const engine::WorldTables& tables, std::string_view name,
                                  const destruct::Vec3& point, float radius, float damage);

}  // namespace kq::alpha::game
