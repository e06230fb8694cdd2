#pragma once
// Small operations that live beside the vehicle code and serve other parts of the engine: the
// chain of linked entities, the engine's block read of the main archive, the least-squares
// ground plane that settles a vehicle on uneven ground, the road builder's junction id filter
// and the test of one candidate install folder.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::engine {

// The world model's stored chains and links, both by entity id.
struct EntityLinks {
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> chains;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> links;
};
std::vector<std::uint32_t> linked_entity_chain(const EntityLinks& links, std::uint32_t entity);

// Block `index` of the archive, decoded: kind NoSuchBlock for an index past the table, Io for
// a failed read, Block for a failed decode.
std::expected<std::vector<std::uint8_t>, assets::WadError> wad_entry(assets::WadArchive& archive,
                                                                     std::uint32_t index);

// Samples are (x, ignored, z, height); the plane height = a x + b z + c, or none when fewer
// than three samples or the system is (nearly) singular.
std::optional<std::array<float, 3>> fit_ground_plane(std::span<const std::array<float, 4>> samples);

inline constexpr std::string_view kRoadIntersectionClass = "RoadIntersection";
void keep_non_intersection_id(const std::unordered_set<std::uint32_t>& junction_ids,
                              std::vector<std::uint32_t>& output, std::string_view class_name,
                              std::uint32_t id);

std::optional<GameInstall> search_install_folders(std::filesystem::path folder);

}  // namespace kq::engine
