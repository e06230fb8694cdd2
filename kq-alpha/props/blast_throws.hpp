#pragma once
// Explosions throw what stands around them: placed objects that still have a fixed body come
// loose, standing props shatter, each pushed away from the blast and spun so it tips over.
// Damage is dealt elsewhere.
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

using Vec3 = std::array<float, 3>;

// The push of a thing at horizontal offset (dx, dz) from a blast, `distance` from it: linear
// and angular velocity. A thing right at the blast is pushed along +x.
std::pair<Vec3, Vec3> blast_push(float dx, float dz, float distance, float radius);

// Whether blasts move objects of this kind: a kind marked in the prop physics table keeps its
// flag's say; a kind with a damage row moves when explosions or bullets harm it.
bool blast_moves_kind(const engine::WorldTables& tables, std::uint32_t kind);

// For each blast in order, the objects and then the props within `radius`. With `all` clear
// only kinds a blast moves, and no exempt prop, are thrown.
void throw_from_blasts(props::PropsState& props, engine::StreamWorld& stream_world, float radius,
                       std::span<const Vec3> blast_positions, bool all);

}  // namespace kq::alpha::game
