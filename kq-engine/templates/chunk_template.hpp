#pragma once
// The chunks a breaking object throws off ("DebrisEffect" rows) and the weapon parts linked
// to a vehicle ("PhysicalLink" rows).
#include <cstdint>
#include <optional>

#include "kq-engine/templates/class_view.hpp"

namespace kq::engine {

struct ChunkTemplate {
  std::optional<std::uint32_t> physics_model;  // the thrown object's model, when it has physics
  std::optional<std::uint32_t> hardpoint;      // a node name hash of the broken object's model
  std::uint32_t template_id = 0;               // "Template": the entity thrown
  std::uint32_t min_chunks = 0;
  std::uint32_t max_chunks = 0;
  float min_chunk_vel = 0.0f;
  float max_chunk_vel = 0.0f;
  float min_chunk_time = 0.0f;
  float max_chunk_time = 0.0f;
  friend bool operator==(const ChunkTemplate&, const ChunkTemplate&) = default;
};

struct PartLink {
  std::uint32_t part = 0;       // the link row's "Name"; 0 when absent
  std::uint32_t weapon = 0;     // the linked weapon's entity id
  std::uint32_t hardpoint = 0;  // a model node name hash; 0 when absent
  friend bool operator==(const PartLink&, const PartLink&) = default;
};

std::optional<ChunkTemplate> read_chunk_template(const ClassView& debris_effect,
                                                 const EntityMap<std::uint32_t>& models,
                                                 const ClassView& debris_physics, Row row);

// Accepted only when the linked entity is a key of `table`.
template <class T>
std::optional<PartLink> read_chunk_hardpoint(const ClassView& physical_link,
                                             const EntityMap<T>& table, Row row);

// The link field of "PhysicalLink", "EquipmentLink", "SeatLink" and "EntranceLink" rows: the
// entity id of another entity.
inline constexpr std::uint32_t kLinkField = 0x54704554;

template <class T>
std::optional<PartLink> read_chunk_hardpoint(const ClassView& physical_link,
                                             const EntityMap<T>& table, Row row) {
  auto weapon = view_read_u32(physical_link, row, kLinkField);
  if (!weapon || !table.contains(*weapon)) return std::nullopt;
  PartLink link;
  link.weapon = *weapon;
  link.part = view_read_u32(physical_link, row, assets::hash_name("Name")).value_or(0);
  link.hardpoint = view_read_u32(physical_link, row, assets::hash_name("Hardpoint")).value_or(0);
  return link;
}

}  // namespace kq::engine
