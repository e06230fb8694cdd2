/*
 * Builds the world's roads from layer rows and then places trees away from them. Rows are
 * collected layer by layer into one list first, because a road's width comes from the median gap
 * measured over all rows that share its lane key. The finished roads fill the clearance grid, and
 * tree placement tests against that grid, so the order is collect, build, grid, trees. Path points
 * stay in the piece's own coordinates until the road record is written.
 */
#include "kq-engine/world/roads_trees.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/table/tree.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/name_rules.hpp"

namespace kq::engine {

namespace {

// Insertion into the grid reaches 3.5 units around a segment, and the look-up reads one cell. A
// larger clearance here would miss roads in neighbouring cells unless that reach grew too.
constexpr float kRoadClearance = 3.5f;

// The low corner lies at bytes 16 to 27 and the high corner at 28 to 39. A short row or a
// non-finite number gives no box, which costs the row its width sample but not its road.
std::optional<PointBox> road_box(assets::Bytes data) {
  if (data.size() < 40) return std::nullopt;
  PointBox box;
  for (std::size_t i = 0; i < 3; ++i) {
    box.low[i] = assets::f32_at(data, 16 + 4 * i);
    box.high[i] = assets::f32_at(data, 28 + 4 * i);
    if (!std::isfinite(box.low[i]) || !std::isfinite(box.high[i])) return std::nullopt;
  }
  return box;
}

Vec3f placed_point(const RoadRow& row, const Vec3f& p) {
  // The rotation is about the piece's own origin, so it has to come before the move.
  const Vec3f r = rotate_point(row.rotation, p);
  return {r[0] + row.position[0], r[1] + row.position[1], r[2] + row.position[2]};
}

QuatXyzw yaw_rotation(std::uint8_t yaw) {
  // A full turn is 15 steps, so 0 and 15 face the same way. Yaw 5 is 120 degrees, and the
  // quaternion takes the half angle: y = sin 60, w = cos 60.
  const float angle = static_cast<float>(yaw) / 15.0f * (2.0f * std::numbers::pi_v<float>);
  return {0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)};
}

std::optional<std::uint32_t> first_foliage_asset(const assets::WadTables& archive) {
  for (const auto& a : archive.assets) {
    if (a.type_index < archive.types.size() && archive.types[a.type_index] == kFoliageType) return a.name;
  }
  return std::nullopt;
}

// The result goes into the log line, where it can be compared with the range in which tree ids
// begin.
std::uint32_t highest_layer_entity(const World& world) {
  std::uint32_t highest = 0;
  for (const auto& kv : world.entity_keys) highest = std::max(highest, kv.first);
  for (const auto& p : world.placed) highest = std::max(highest, p.entity);
  return highest;
}

}  // namespace

const std::vector<Vec3f>& PathCache::points(AssetStore& store, std::uint32_t name) {
  auto it = cache_.find(name);
  if (it != cache_.end()) return it->second;
  std::vector<Vec3f> points;
  if (auto bytes = read_asset_bytes(store, name, kPathType)) {
    if (auto table = assets::read_ucfx_id_table(*bytes)) {
      points.reserve(table->records.size());
      for (const auto& r : table->records) {
        points.push_back({std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[2])});
      }
    }
  }
  // A failed read is stored as an empty list too, so it is not tried again. References handed out
  // stay valid as the map grows, since its elements do not move on a rehash.
  return cache_.emplace(name, std::move(points)).first->second;
}

void collect_road_rows(const assets::ComponentDb& layer, std::uint32_t layer_key, std::vector<RoadRow>& rows) {
  const assets::Component* road = assets::find_component(layer, "Road");
  if (!road) return;
  const auto transforms = assets::read_transform_component(layer);
  auto entries = assets::read_component_entries(*road);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.data.size() < 4) continue;
    auto t = transforms.find(e.entity);
    if (t == transforms.end()) continue;
    RoadRow row;
    row.box = road_box(e.data);
    row.entity = e.entity;
    row.layer_key = layer_key;
    row.template_id = t->second.value36;
    row.position = t->second.position;
    row.rotation = stored_rotation(t->second.rotation);
    row.path_name = assets::u32_at(e.data, 0);
    // Rows of 4 to 7 bytes have a path but no lane key; they share key 0 and so one width group.
    row.lane_key = e.data.size() >= 8 ? assets::u32_at(e.data, 4) : 0;
    rows.push_back(row);
  }
}

void build_roads(World& world, std::span<const RoadRow> rows, const WorldTables& tables, PathCache& paths,
                 AssetStore& store) {
  std::unordered_map<std::uint32_t, std::vector<float>> samples;
  std::vector<std::pair<const RoadRow*, std::vector<Vec3f>>> kept;
  for (const auto& row : rows) {
    const auto& points = paths.points(store, row.path_name);
    if (points.size() < 2) continue;
    if (row.box) {
      // Box and points are both in the piece's coordinates here; after placement the comparison
      // would no longer hold.
      const auto gap = points_box_gap(points, static_cast<std::uint32_t>(std::min<std::size_t>(points.size(), UINT32_MAX)),
                                      *row.box);
      if (gap) samples[row.lane_key].push_back(*gap);
    }
    // Rows are held by pointer, so the caller's list must not change during the build. The points
    // are copied.
    kept.emplace_back(&row, points);
  }
  std::unordered_map<std::uint32_t, float> medians;
  for (auto& [key, list] : samples) {
    std::sort(list.begin(), list.end());
    // For an even count this takes the upper of the two middle values: gaps 3, 4, 6, 9 give 6, and
    // a road width of 12. A list is created by its first sample, so it is never empty.
    medians.emplace(key, list[list.size() / 2]);
  }
  for (auto& [row, points] : kept) {
    RoadRecord road;
    std::string name;
    if (auto named = name_and_entry_by_id(tables, row->template_id)) name = named->name;
    const auto& lanes = tables.population_tables.road_lanes;
    if (auto lane = lanes.find(row->lane_key); lane != lanes.end()) {
      road.lane = lane->second.lane;
      // Keeps "entry found, but no lane in it" apart from "no entry at all": the lane code gives
      // the former one default lane and the latter none.
      road.lane_entry_without_record = !lane->second.lane.has_value();
    }
    road.points.reserve(points.size());
    for (const auto& p : points) road.points.push_back(placed_point(*row, p));
    auto median = medians.find(row->lane_key);
    // The gap reaches from the centre line to one side, hence the doubling. Without a positive
    // median the width comes from the template's name, which is empty when the template is
    // unknown.
    road.width = median != medians.end() && median->second > 0.0f ? 2.0f * median->second : road_width_from_name(name);
    road.entity = row->entity;
    road.layer_key = row->layer_key;
    road.lane_key = row->lane_key;
    world.roads.push_back(std::move(road));
  }
}

RoadGrid road_clearance_grid(std::span<const RoadRecord> roads) {
  RoadGrid grid;
  for (const auto& road : roads) {
    // Comparing i + 1 with the size keeps an empty road from wrapping below zero. Height is
    // dropped, so a bridge clears the ground beneath it as well.
    for (std::size_t i = 0; i + 1 < road.points.size(); ++i) {
      const auto& a = road.points[i];
      const auto& b = road.points[i + 1];
      insert_road_segment(grid, RoadSegment{a[0], a[2], b[0], b[2]});
    }
  }
  return grid;
}

void place_trees(World& world, AssetStore& store, const WorldTables& tables, const RoadGrid& grid) {
  const auto asset = first_foliage_asset(store.archive);
  if (!asset) return;
  auto bytes = read_asset_bytes(store, *asset, kFoliageType);
  if (!bytes) {
    log_line(kq::format("trees {:08x}: {}", *asset, bytes.error()));
    return;
  }
  auto file = assets::read_tree(*bytes);
  if (!file) {
    log_line(kq::format("trees {:08x}: {}", *asset, file.error()));
    return;
  }
  const std::uint32_t highest = highest_layer_entity(world);
  std::uint32_t placed_species = 0, trees = 0, cleared = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> left_out;
  for (std::size_t i = 0; i < file->records.size(); ++i) {
    auto& record = file->records[i];
    const std::uint32_t key = record.id;
    world.tree_species_keys.push_back(key);
    const std::size_t n = record.placement.leaves.size();
    const auto named = name_and_entry_by_id(tables, key);
    const bool placed = named && named->entry.model_present == 1 && i < kPlacedSpeciesLimit && n <= kSpeciesInstanceLimit;
    if (!placed) {
      left_out.emplace_back(key, static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)));
      // An empty entry keeps the species list in step with the keys pushed above, one of each per
      // record.
      world.tree_species.emplace_back(std::nullopt);
      continue;
    }
    ++placed_species;
    for (std::size_t j = 0; j < n; ++j) {
      const auto& leaf = record.placement.leaves[j];
      if (is_near_road(grid, leaf.position[0], leaf.position[2], kRoadClearance)) {
        ++cleared;
        continue;
      }
      // The tree's record carries no draw distance of its own, so the tree keeps the default.
      world.placed.push_back(PlacedObject{std::nullopt,
                                          kFirstTreeId + static_cast<std::uint32_t>(i) * 65536u + static_cast<std::uint32_t>(j),
                                          named->entry.model_key, leaf.position, yaw_rotation(leaf.kind), key, true});
      ++trees;
    }
    // The trees now live in the placed list, so the species record is kept without its placements.
    // The count n was taken before this.
    record.placement.leaves.clear();
    world.tree_species.emplace_back(TreeSpecies{std::move(record)});
  }
  log_line(kq::format(
      "trees: {} of {} species placed, {} trees ({} cleared off roads; layer entity ids up to {:#x}); left out for "
      "want of a model (template, trees): {:08x?}",
      placed_species, file->records.size(), trees, cleared, highest, left_out));
}

}  // namespace kq::engine
