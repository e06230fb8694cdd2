/*
 * Makes one pass over the archive's blocks and gathers what vehicle animation needs into a single
 * VehicleAnimGroups. Blocks are picked first, by path or by what the asset table lists in them,
 * and only those are read. Each entry then goes by its type to the durations, the two animation
 * tables or take_vehicle_tables, which rekeys a database's rows from entity id to lower-cased
 * name. Blocks run in index order and writes replace, so the last value read for a key wins.
 */
#include "kq-alpha/loading/vehicle_anim_groups.hpp"

#include <set>
#include <string_view>

#include "kq-assets/anim/animation.hpp"
#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-core/ascii.hpp"

namespace kq::alpha::scene {

namespace {

constexpr std::uint32_t kAnimationType = 0x18166555;  // "animation"

// The words match anywhere in the path and case counts.
bool is_named_block(std::string_view path) {
  for (std::string_view word : {"hijack_", "vehiclenameanimgroup_", "vehicleclassanimgroup_"}) {
    if (path.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Takes the entity's value out of a reader's map, when it has one.
template <class Map>
std::optional<typename Map::mapped_type> take(Map& map, std::uint32_t entity) {
  auto it = map.find(entity);
  if (it == map.end()) return std::nullopt;
  // Moved out before the erase, which destroys the element.
  auto value = std::move(it->second);
  map.erase(it);
  return value;
}

void take_vehicle_tables(const assets::ComponentDb& db, VehicleAnimGroups& out) {
  auto sets = engine::read_vehicle_animation_set(db);
  auto links = engine::read_seat_links(db);
  auto params = engine::read_osm_state_params(db);
  auto seats = engine::read_vehicle_seats(db);
  const auto names = assets::read_name_component(db);

  // Runs before the loop below, because take() there empties lists out of `seats`. A field value
  // that is no named entity is passed over.
  for (const auto& [entity, seat_list] : seats) {
    for (const engine::SeatFields& seat : seat_list) {
      for (const engine::SeatField& pair : seat) {
        if (auto it = names.find(pair.value); it != names.end())
          out.seat_entity_names[pair.value] = it->second;
      }
    }
  }
  // In ascending entity id, and a lower-cased name already given by this database keeps its
  // first (smallest) entity, so that runs repeat.
  const std::map<std::uint32_t, std::string> ordered(names.begin(), names.end());
  std::set<std::string> given;
  for (const auto& [entity, stored] : ordered) {
    const std::string name = ascii_lower(stored);
    // With "Tank" as entity 5 and "tank" as entity 9, only 5 is used. The name counts as given
    // even if 5 has no rows, so 9's rows are not used instead.
    if (!given.insert(name).second) continue;
    if (auto it = sets.find(entity); it != sets.end())
      out.animation_sets.insert_or_assign(name, it->second);
    if (auto rows = take(links, entity)) out.seat_links.insert_or_assign(name, std::move(*rows));
    if (auto list = take(seats, entity)) out.seats.insert_or_assign(name, std::move(*list));
    if (auto rows = take(params, entity)) out.state_params.insert_or_assign(name, std::move(*rows));
  }
}

}  // namespace

VehicleAnimGroups load_vehicle_anim_groups(assets::WadArchive& archive) {
  VehicleAnimGroups out;
  std::vector<std::string> paths;
  paths.reserve(archive.blocks.size());
  for (const assets::WadBlock& b : archive.blocks) paths.push_back(b.path);
  std::set<std::uint32_t> wanted;
  for (const assets::WadAsset& a : archive.assets) {
    if (a.type_index >= archive.types.size()) continue;  // cannot be classified
    const std::uint32_t type = archive.types[a.type_index];
    // `primary` is a block index, matched against `index` in the loop below.
    if (type == kTypeDatabaseType || type == kAnimationTableType) wanted.insert(a.primary);
  }

  // Kept outside the loop because the two tables may come from different blocks.
  std::optional<assets::TypedTable> first, second;
  for (std::uint32_t index = 0; index < paths.size(); ++index) {
    const bool named = is_named_block(paths[index]);
    if (!named && !wanted.contains(index)) continue;
    auto bytes = assets::read_wad_block(archive, index);
    if (!bytes) continue;
    auto dir = assets::read_block_directory(*bytes);
    if (!dir) continue;
    for (const assets::BlockDirectoryEntry& e : dir->entries) {
      const assets::Bytes item = assets::block_bytes(*dir, e);
      // A block read only for its table or database adds no durations.
      if (e.type == kAnimationType && named) {
        if (auto clip = assets::read_animation_file(item))
          out.durations.insert_or_assign(e.name, clip->duration);
      } else if (e.type == kAnimationTableType &&
                 (e.name == kVehicleAnimTableKey || e.name == kVehicleSeatAnimTableKey)) {
        auto table = assets::read_typed_table(item);
        if (!table) continue;
        (e.name == kVehicleAnimTableKey ? first : second) = std::move(*table);
      } else if (e.type == kTypeDatabaseType) {
        if (auto db = assets::read_schema_records(item)) take_vehicle_tables(*db, out);
      }
    }
  }
  // One table without the other is dropped.
  if (first && second) out.tables.emplace(std::move(*first), std::move(*second));
  return out;
}

}  // namespace kq::alpha::scene
