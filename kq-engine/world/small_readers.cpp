/*
 * Decodes component rows into typed maps and answers questions about map regions, with a few small
 * parsing and choice helpers beside them. The row readers find field offsets in the class view,
 * check that the words fit in the row, and skip rows that fail. The region readers join a
 * transform, an outline asset and a name by entity id, then store the outline in world space along
 * with its area. The point look-ups rely on that stored form: they test the outline directly and
 * compare the stored areas.
 */
#include "kq-engine/world/small_readers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/utf8.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {
namespace {

constexpr std::uint32_t kSpawnerValueField = 0xd192b18a;
constexpr std::uint32_t kPopulationFieldA = 0xee6a83a3;
constexpr std::uint32_t kPopulationFieldB = 0xf55054b8;
constexpr std::uint32_t kPlaylistField = 0x37edc753;
constexpr std::uint32_t kRangeField = 0xe0686a68;

// The sum is made in 64 bits: offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and pass.
bool lies_within(std::uint32_t offset, Row row) { return std::uint64_t{offset} + 4 <= row.size(); }

// Does no bounds check; callers must have tested the offset or the row size first.
std::uint32_t word_at(Row row, std::uint32_t offset) { return assets::load_le32(row.data() + offset); }

std::optional<float> finite_word(Row row, std::optional<std::uint32_t> offset) {
  return finite_f32(row_word(row, offset));
}

std::optional<std::uint32_t> field_offset(const ClassView& view, std::uint32_t key) {
  auto it = view.fields.find(key);
  if (it == view.fields.end()) return std::nullopt;
  return it->second.offset;
}

// The fallback serves classes whose field list lacks the key, so such rows are read at a fixed
// offset.
std::uint32_t offset_or(const ClassView& view, std::uint32_t key, std::uint32_t fallback) {
  return field_offset(view, key).value_or(fallback);
}

}  // namespace

std::optional<std::uint32_t> pick_weighted(std::span<const WeightedEntry> entries, float r) {
  if (entries.empty()) return std::nullopt;
  float sum = 0.0f;
  for (const auto& e : entries) sum += std::max(e.weight, 0.0f);
  // With no positive weight there is nothing to share out, and the first entry wins whatever r is.
  if (!(sum > 0.0f)) return entries.front().id;
  // r is held just below 1 so that t stays under the sum. With weights 1 and 3 and r = 0.5, t is
  // 2; the first entry leaves 1, and 3 > 1 picks the second.
  float t = std::min(std::max(r, 0.0f), 0.999999f) * sum;
  for (const auto& e : entries) {
    const float w = std::max(e.weight, 0.0f);
    // The comparison is strict so that an entry of weight 0 is not picked when t is 0.
    if (w > t) return e.id;
    t -= w;
  }
  return entries.back().id;  // rounding left a remainder
}

std::optional<std::uint32_t> schema_field_by_name(const ClassView& view, std::string_view name) {
  return field_offset(view, assets::hash_name(name));
}

// A missing class, a missing field and unreadable rows all give an empty list, so a caller cannot
// tell them apart. An entity with several rows appears once for each that fits.
std::vector<EntityWord> class_field_lookup(const assets::ComponentDb& db, std::string_view class_name,
                                           std::uint32_t field) {
  const auto* component = assets::find_component(db, class_name);
  if (!component) return {};
  auto record = std::find_if(component->fields.begin(), component->fields.end(),
                             [&](const auto& f) { return f.name == field; });
  if (record == component->fields.end()) return {};
  auto rows = assets::read_component_entries(*component);
  if (!rows) return {};
  std::vector<EntityWord> out;
  for (const auto& row : *rows) {
    if (lies_within(record->offset, row.data)) out.push_back({row.entity, word_at(row.data, record->offset)});
  }
  return out;
}

EntityMap<std::vector<std::pair<std::uint32_t, std::uint32_t>>> read_population_rows(const ClassView& view) {
  const std::uint32_t a = offset_or(view, kPopulationFieldA, 0);
  const std::uint32_t b = offset_or(view, kPopulationFieldB, 4);
  EntityMap<std::vector<std::pair<std::uint32_t, std::uint32_t>>> out;
  for (const auto& [entity, rows] : view.rows) {
    for (Row row : rows) {
      if (!lies_within(a, row) || !lies_within(b, row)) continue;
      const std::uint32_t vb = word_at(row, b);
      // The map entry is made here, on the first usable pair, so an entity without one is absent
      // rather than present with an empty list.
      if (vb != 0) out[entity].emplace_back(word_at(row, a), vb);
    }
  }
  return out;
}

EntityMap<SpawnerRow> read_spawner_rows(const ClassView& view) {
  const std::uint32_t seconds = offset_or(view, assets::hash_name("SecondsPerCycle"), 52);
  const std::uint32_t radius = offset_or(view, assets::hash_name("ActiveRadius"), 60);
  const std::uint32_t type = offset_or(view, assets::hash_name("SpawnerType"), 84);
  const auto value = field_offset(view, kSpawnerValueField);
  EntityMap<SpawnerRow> out;
  for (const auto& [entity, rows] : view.rows) {
    for (Row row : rows) {
      // Covers the unchecked read of the word at byte 44, which ends at byte 48. The other fields
      // are checked one by one.
      if (row.size() < 48) continue;
      auto s = finite_word(row, seconds);
      auto r = finite_word(row, radius);
      auto t = row_word(row, type);
      if (!s || !r || !t) continue;
      // A later usable row of the same entity replaces the earlier one. The value field may be
      // missing without costing the row, unlike the three before it.
      out.insert_or_assign(entity, SpawnerRow{finite_word(row, value), word_at(row, 44), *s, *r, *t});
    }
  }
  return out;
}

EntityMap<MusicSource> read_music_sources(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "MusicSource");
  const auto playlist = field_offset(view, kPlaylistField);
  const auto range = field_offset(view, kRangeField);
  EntityMap<MusicSource> out;
  // These two fields have no fallback offset, so a class that lacks either yields no sources.
  if (!playlist || !range) return out;
  for (const auto& [entity, rows] : view.rows) {
    for (Row row : rows) {
      auto p = row_word(row, playlist);
      auto r = row_word(row, range);
      if (!p || !r || *p == 0) continue;
      // Compares raw bits: negative numbers have the top bit set and land above the limit,
      // infinity starts at 0x7f800000, and zero is below 1.
      if (*r < 0x00000001u || *r > 0x7f7fffffu) continue;  // positive and finite
      out.insert_or_assign(entity, MusicSource{*p, std::bit_cast<float>(*r)});
    }
  }
  return out;
}

std::vector<OutlinePoint> world_outline(std::span<const OutlinePoint> local, const RegionPose& pose) {
  // The binding copies the rotation, so normalising it leaves the caller's pose as it was.
  auto [qx, qy, qz, qw] = pose.rotation;
  const float len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (len > 0.0f && std::isfinite(len)) {
    qx /= len, qy /= len, qz /= len, qw /= len;
  } else {
    qx = qy = qz = 0.0f, qw = 1.0f;  // nothing to normalise: no rotation
  }
  std::vector<OutlinePoint> out;
  out.reserve(local.size());
  for (const auto& [x, z] : local) {
    const Vec3f r = rotate_point({qx, qy, qz, qw}, {x, 0.0f, z});
    // Height is dropped after the rotation, so a tilted region keeps just its footprint on the x-z
    // plane.
    out.push_back({r[0] + pose.position[0], r[2] + pose.position[2]});
  }
  return out;
}

float outline_area(std::span<const OutlinePoint> outline) {
  if (outline.empty()) return 0.0f;
  float sum = 0.0f;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    // The first point pairs with the last, which closes the outline without a repeated point. The
    // square (0,0), (2,0), (2,2), (0,2) sums to 8, giving area 4.
    const auto& p = outline[i == 0 ? outline.size() - 1 : i - 1];
    const auto& q = outline[i];
    sum += p[0] * q[1] - p[1] * q[0];
  }
  // The sum's sign depends on the direction in which the points run; the absolute value makes both
  // directions equal.
  return std::fabs(sum) / 2.0f;
}

bool outline_contains(std::span<const OutlinePoint> outline, float x, float z) {
  bool inside = false;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto& a = outline[i];
    const auto& b = outline[i == 0 ? outline.size() - 1 : i - 1];
    // Passes on edges with one end above z and the other not, so b[1] - a[1] below is never 0, and
    // a vertex shared by two edges is not counted twice on a crossing.
    if ((a[1] > z) == (b[1] > z)) continue;
    const float edge_x = a[0] + (z - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
    // Counts crossings on the +x side. For point (1,1) in the square from (0,0) to (2,2), the edge
    // at x = 2 counts and the one at x = 0 does not: one crossing, inside.
    if (edge_x > x) inside = !inside;
  }
  return inside;
}

namespace {

struct RegionShape {
  std::string name;
  std::vector<OutlinePoint> outline;
  float area = 0.0f;
};

std::optional<RegionShape> read_region_shape(const RegionReaderContext& ctx, std::uint32_t entity) {
  auto pose = ctx.transforms.find(entity);
  auto key = ctx.outline_keys.find(entity);
  // Both the pose and the outline key are required, while a missing name further down just leaves
  // the name empty.
  if (pose == ctx.transforms.end() || key == ctx.outline_keys.end()) return std::nullopt;
  auto bytes = read_asset_bytes(ctx.store, key->second, kLineRegionType);
  if (!bytes) return std::nullopt;
  auto records = assets::read_ucfx_records(*bytes);
  if (!records) return std::nullopt;
  std::vector<OutlinePoint> local;
  local.reserve(records->points.size());
  for (const auto& [x, z] : records->points) local.push_back({std::bit_cast<float>(x), std::bit_cast<float>(z)});
  RegionShape shape;
  shape.outline = world_outline(local, pose->second);
  if (auto name = ctx.names.find(entity); name != ctx.names.end()) shape.name = name->second;
  // Measured on the moved outline, so that it matches the shape the point test uses.
  shape.area = outline_area(shape.outline);
  return shape;
}

std::optional<std::uint32_t> first_nonzero(std::span<const EntityWord> rows, std::uint32_t entity) {
  for (const auto& r : rows) {
    // The entity's first row decides: a zero there gives none, even if a later row of the same
    // entity holds a value.
    if (r.entity == entity) return r.value != 0 ? std::optional(r.value) : std::nullopt;
  }
  return std::nullopt;
}

template <class Has>
const MusicRegionRecord* smallest_holding(std::span<const MusicRegionRecord> regions, float x, float z, Has has) {
  const MusicRegionRecord* best = nullptr;
  for (const auto& r : regions) {
    if (!has(r) || r.outline.empty() || !outline_contains(r.outline, x, z)) continue;
    // The result points into the caller's span and is valid as long as those records stay in
    // place; it is null when no region qualifies.
    if (!best || r.area < best->area) best = &r;
  }
  return best;
}

}  // namespace

std::optional<AtmosphereRegionRecord> read_atmosphere_region(const RegionReaderContext& ctx,
                                                             std::uint32_t entity, AtmosphereRows rows) {
  auto shape = read_region_shape(ctx, entity);
  if (!shape) return std::nullopt;
  return AtmosphereRegionRecord{std::move(shape->name), std::move(shape->outline), std::move(rows), entity,
                                shape->area};
}

std::optional<MusicRegionRecord> read_music_region(const RegionReaderContext& ctx, std::uint32_t entity) {
  auto shape = read_region_shape(ctx, entity);
  if (!shape) return std::nullopt;
  // A region with neither value is still returned; the look-ups pass over it by their own
  // condition.
  return MusicRegionRecord{first_nonzero(ctx.music_rows, entity), first_nonzero(ctx.ambience_rows, entity),
                           std::move(shape->name), std::move(shape->outline), entity, shape->area};
}

const MusicRegionRecord* ambience_region_at(std::span<const MusicRegionRecord> regions, float x, float z) {
  return smallest_holding(regions, x, z, [](const auto& r) { return r.ambience.has_value(); });
}

const MusicRegionRecord* music_region_at(std::span<const MusicRegionRecord> regions, float x, float z) {
  return smallest_holding(regions, x, z, [](const auto& r) { return r.music.has_value(); });
}

bool env_flag(std::string_view name, std::string_view word) {
  // The copy into a string supplies the terminating zero that getenv needs and a view does not
  // promise.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return false;
  const std::string_view value(v);
  return is_valid_utf8(value) && value == word;
}

std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> out;
  for (std::string_view item : split_at(text, ',')) {
    // An item that does not parse is dropped without a placeholder, so later values move up and
    // positions in the result may not match those in the text.
    if (auto v = parse_f32(assets::flash::avm1::trim_white_space(item))) out.push_back(*v);
  }
  return out;
}

float clamped_inverse_scale(float a, float x) {
  // The factor is 1 at x = 0.355, stops at 2 for x of 0.1775 or less, and at 0.5 from x = 0.71 on.
  // Zero, negative and NaN x skip the division and return a unchanged.
  if (x > 0.0f) return a * std::min(2.0f, std::max(0.5f, 0.355f / x));
  return a;
}

}  // namespace kq::engine
