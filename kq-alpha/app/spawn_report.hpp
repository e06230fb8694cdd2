#pragma once
// The picture run's `--spawns` report: how many population spawners the island has, how many
// of them are named for a soldier the game has a people kind of, and the nearest ones to
// where she starts, one line each.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha {

// Whether a soldier template stands in for the spawner's unit name and the loaded people
// kinds have a kind of exactly that name (byte for byte); a story kind does not count.
bool spawner_named_for_soldier(const engine::Spawner& spawner,
                               std::span<const npc::PersonTemplate> kinds);

// "spawns: {} ({} named for a soldier); nearest: {}", then, for the `nearest` spawners nearest
// `from` (by their distance across the ground, ties in the world's order), the lines
// "  spawn {:08x} {} {:.0} m at {:.0}, template {}, layer {} ({}), {} route points, {}{}{}".
std::vector<std::string> spawn_report(std::span<const engine::Spawner> spawners,
                                      std::span<const npc::PersonTemplate> kinds,
                                      engine::Vec3f from, std::uint32_t nearest);

}  // namespace kq::alpha
