/*
 * Joins a layer's component tables by entity id into region records and turns points by a pose.
 * Both region readers first build the transform, shape and name maps, then pass them by reference
 * to build_region_shape for each entity; an entity whose shape fails is left out of the result,
 * whatever settings it has. The atmosphere records keep views into the component database, while
 * the sound records hold plain values.
 */
#include "kq-alpha/gamehud/hud_regions.hpp"

#include <algorithm>
#include <bit>

#include "kq-alpha/gamehud/zone_records.hpp"
#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::gamehud {
namespace {

constexpr std::uint32_t kAmbienceField = 0xdc0a5e16;

// The first row in table order wins when an entity has several.
std::optional<std::uint32_t> first_value(std::span<const engine::EntityWord> rows, std::uint32_t entity) {
  for (const auto& r : rows) {
    if (r.entity == entity) return r.value;
  }
  return std::nullopt;
}

// One lane of the rotation: 2(u.p)u + (w^2 - u.u)p + 2w(u x p) + t.
inline Point3 rotate_one(const std::array<float, 4>& q, const Point3& p, const Point3& t) {
  // The quaternion must have unit length, as any other would also scale the point by its squared
  // length. A quarter turn about y, q = (0, 0.7071, 0, 0.7071), takes (1, 0, 0) to about (0, 0,
  // -1) before t is added: the dot product and s are 0, and only cz = -0.7071 remains, times 2w.
  const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
  const float dot = ux * p[0] + uy * p[1] + uz * p[2];
  const float s = w * w - (ux * ux + uy * uy + uz * uz);
  const float cx = uy * p[2] - uz * p[1];
  const float cy = uz * p[0] - ux * p[2];
  const float cz = ux * p[1] - uy * p[0];
  return {2 * dot * ux + s * p[0] + 2 * w * cx + t[0], 2 * dot * uy + s * p[1] + 2 * w * cy + t[1],
          2 * dot * uz + s * p[2] + 2 * w * cz + t[2]};
}

}  // namespace

std::optional<RegionShape> build_region_shape(std::uint32_t entity, const RegionShapeMaps& maps) {
  auto pose = maps.transforms.find(entity);
  auto shape = maps.shape_names.find(entity);
  // The map lookups come first, so the asset source is asked only for entities that have both a
  // pose and a shape hash.
  if (pose == maps.transforms.end() || shape == maps.shape_names.end()) return std::nullopt;
  auto bytes = maps.source.read_member(kRegionShapeType, shape->second);
  if (!bytes) return std::nullopt;
  auto records = assets::read_ucfx_records(*bytes);
  if (!records) return std::nullopt;
  std::vector<engine::OutlinePoint> local;
  local.reserve(records->points.size());
  // The record holds the coordinates as raw 32-bit words, so their bits are reinterpreted; a
  // numeric conversion would give wrong values.
  for (const auto& [x, z] : records->points) local.push_back({std::bit_cast<float>(x), std::bit_cast<float>(z)});
  RegionShape out;
  out.entity = entity;
  out.outline = engine::world_outline(local, engine::RegionPose{pose->second.rotation, pose->second.position});
  // A missing name is no failure: the region is kept with an empty one. The area is taken from the
  // outline after it is placed in the world.
  if (auto name = maps.names.find(entity); name != maps.names.end()) out.name = name->second;
  out.area = engine::outline_area(out.outline);
  return out;
}

engine::AtmosphereParameters read_atmosphere_params(engine::Row row) { return engine::AtmosphereParameters{{row}}; }

std::vector<HudAtmosphereRegion> read_hud_atmosphere_regions(const assets::ComponentDb& db, HudAssetSource& source) {
  const engine::ClassView view = engine::class_view_by_name(db, "AtmosphereBase");
  std::vector<HudAtmosphereRegion> out;
  if (view.rows.empty()) return out;
  std::optional<std::uint32_t> name_offset;
  if (auto f = view.fields.find(assets::hash_name("Name")); f != view.fields.end()) name_offset = f->second.offset;
  const auto shapes = assets::read_component_map(db, "LineRegion");
  const auto transforms = assets::read_transform_component(db);
  const auto names = assets::read_name_component(db);
  // Holds references to the three local maps, so it must not outlive this call.
  const RegionShapeMaps maps{transforms, shapes, names, source};
  for (std::uint32_t entity : engine::view_entities(view)) {
    std::vector<std::pair<std::uint32_t, engine::AtmosphereParameters>> list;
    for (engine::Row row : engine::view_rows(view, entity)) {
      std::uint32_t name = 0;
      // The sum is made in 64 bits because an offset of 0xFFFFFFFC plus 4 would wrap to 0 in 32
      // and pass the check. A row too short for the field, or a class without one, keeps the name
      // 0 and its settings are still listed.
      if (name_offset && std::uint64_t{*name_offset} + 4 <= row.size()) name = assets::load_le32(row.data() + *name_offset);
      list.emplace_back(name, read_atmosphere_params(row));
    }
    if (auto shape = build_region_shape(entity, maps)) out.push_back({std::move(*shape), std::move(list)});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.shape.entity < b.shape.entity; });
  return out;
}

// An entity becomes a region when it has a row in either table, and the value it lacks stays
// empty. The ids are visited in ascending order, so the result needs no sort of its own.
std::vector<SoundRegion> read_sound_regions(const assets::ComponentDb& db, HudAssetSource& source) {
  const auto music = engine::class_field_lookup(db, "MusicRegion", assets::hash_name("faction"));
  const auto ambience = engine::class_field_lookup(db, "SoundAmbience", kAmbienceField);
  std::vector<std::uint32_t> ids;
  for (const auto& r : music) ids.push_back(r.entity);
  for (const auto& r : ambience) ids.push_back(r.entity);
  std::sort(ids.begin(), ids.end());
  // unique removes only neighbouring repeats, hence the sort before it: music ids 7, 3 and
  // ambience ids 3, 9 become 3, 3, 7, 9 and then 3, 7, 9.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const auto shapes = assets::read_component_map(db, "LineRegion");
  const auto transforms = assets::read_transform_component(db);
  const auto names = assets::read_name_component(db);
  const RegionShapeMaps maps{transforms, shapes, names, source};
  std::vector<SoundRegion> out;
  for (std::uint32_t id : ids) {
    auto shape = build_region_shape(id, maps);
    if (!shape) continue;
    SoundRegion r;
    // The count must be read before the shape is moved away on the next line.
    r.point_count = shape->outline.size();
    r.shape = std::move(*shape);
    r.music = first_value(music, id);
    r.ambience = first_value(ambience, id);
    out.push_back(std::move(r));
  }
  return out;
}

std::set<std::uint32_t> entities_with_components(std::optional<std::set<std::uint32_t>> start,
                                                 std::span<const std::string> components,
                                                 const assets::ComponentDb& db) {
  std::set<std::uint32_t> out = start ? std::move(*start) : std::set<std::uint32_t>{};
  for (const auto& name : components) {
    const auto* c = assets::find_component(db, name);
    // A component that the database lacks, or whose entries cannot be read, adds nothing and does
    // not stop the others.
    if (!c) continue;
    if (auto rows = assets::read_component_entries(*c)) {
      for (const auto& r : *rows) out.insert(r.entity);
    }
  }
  return out;
}

// Existing contents of `out` are kept. `points` must not view `out`, because reserve can move its
// storage before the points are read. Ten points go through as two blocks of four and a tail of
// two, in their original order.
void rotate_translate_points(std::span<const Point3> points, const std::array<float, 4>& q, const Point3& t,
                             std::vector<Point3>& out) {
  out.reserve(out.size() + points.size());
  std::size_t i = 0;
  // Four lanes at a time, each lane the scalar arithmetic, so the vectorised loop gives the
  // same bits as the tail.
  for (; i + 4 <= points.size(); i += 4) {
    std::array<Point3, 4> lanes;
    for (std::size_t k = 0; k < 4; ++k) lanes[k] = rotate_one(q, points[i + k], t);
    out.insert(out.end(), lanes.begin(), lanes.end());
  }
  for (; i < points.size(); ++i) out.push_back(rotate_one(q, points[i], t));
}

// Takes only the rotation and position from the record.
void rotate_translate_points_pose(std::span<const Point3> points, const assets::TransformRecord& pose,
                                  std::vector<Point3>& out) {
  rotate_translate_points(points, pose.rotation, pose.position, out);
}

}  // namespace kq::alpha::gamehud
