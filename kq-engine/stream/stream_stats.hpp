#pragma once
// The streaming reports written under developer switches: a line per uploaded scatter batch,
// a report per logged terrain cell, one per batch model with members, and the foliage census
// around the camera (at most once every five seconds).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-engine/stream/stream_world.hpp"

namespace kq::engine {

// A vector in the system's debug form, "Vec3(x, y, z)".
struct Vec3Form {
  std::array<float, 3> v;
};
void debug_fmt(DebugFormatter& f, const Vec3Form& p);

void log_scatter_batch(std::uint32_t cell, const ScatterBatch& batch);
// `drawn` holds, per payload range, the draw range made of it or none when it was dropped.
void log_terrain_report(const RenderCache& cache, std::uint32_t key, const TerrainPayload& payload,
                        std::span<const std::optional<DrawRange>> drawn);
void log_batch_report(const StreamWorld& world, std::uint32_t key, std::span<const std::uint32_t> ids);

// Runs when five seconds have passed since the last census; the clock is then reset.
void foliage_census(StreamWorld& world, const std::array<float, 3>& camera);

}  // namespace kq::engine
