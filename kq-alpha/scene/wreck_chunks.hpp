#pragma once
// The chunks a wreck throws: drawn once per wrecked vehicle from a generator seeded by the
// vehicle's place in the list and its class, then moved each step until they land, aged out,
// and their models asked for from loader threads.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-engine/templates/chunk_template.hpp"

namespace kq::alpha::scene {

inline constexpr std::size_t kMaxSceneChunks = 64;
// A row's count comes from the data: more than this many chunks a row are never thrown.
inline constexpr std::uint64_t kMaxChunksPerRow = 64;

// The chunks of every row that throws (its thrown object has a model), from the box centre.
std::vector<WreckChunk> throw_wreck_chunks(std::uint32_t vehicle_index, std::uint32_t class_key,
                                           std::span<const engine::ChunkTemplate> rows,
                                           const std::array<float, 3>& centre);

// The distance to the ground straight below a point within a reach, or none.
using GroundProbe =
    std::function<std::optional<float>(const std::array<float, 3>& from, float reach)>;

// One step of the scene's chunks: falling ones land on the ground they would pass, expired
// ones go, the thrown ones join, and only the last 64 stay.
void step_chunks(std::vector<WreckChunk>& chunks, float dt, const GroundProbe& ground,
                 std::vector<WreckChunk> thrown);

// Marks every chunk model the scene lacks as loading and, with a loader context, starts one
// loader thread for it.
void request_chunk_models(SceneState& scene);

}  // namespace kq::alpha::scene
