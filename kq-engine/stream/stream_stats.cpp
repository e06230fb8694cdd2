/*
 * Formats streaming state into log lines. The scatter, terrain and batch reports depend only on
 * their arguments and keep nothing between calls, while the census stores the time of its last run
 * in the world. The census makes two passes within one radius of the camera: placed objects
 * grouped by label, then recorded foliage verdicts grouped by base name and verdict. Both tables
 * are gathered in ordered maps and then stably sorted by falling count, so rows with equal counts
 * keep the same order from one census to the next.
 */
#include "kq-engine/stream/stream_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/world/foliage.hpp"
#include "kq-engine/world/ground_under_objects.hpp"
#include "kq-engine/world/terrain_cell.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::engine {

namespace {

// Caps each of the two census tables separately. The cut comes after sorting by count, so the rows
// left out are those with the fewest objects.
constexpr std::size_t kListed = 60;
constexpr auto kCensusEvery = std::chrono::seconds(5);

// A texture hash that may be absent, in the optional's debug form with the hash in hexadecimal.
std::string hash_text(std::optional<std::uint32_t> h) {
  return h ? kq::format("Some({:08x})", *h) : std::string("None");
}

// The first three floats are the low corner and the last three the high corner, the order in which
// the census subtracts them for its size. Each corner prints through Vec3Form.
struct BoundsForm {
  std::array<float, 6> b;
};
void debug_fmt(DebugFormatter& f, const BoundsForm& p) {
  f.tuple("").field(Vec3Form{{p.b[0], p.b[1], p.b[2]}}).field(Vec3Form{{p.b[3], p.b[4], p.b[5]}}).finish();
}

}  // namespace

void debug_fmt(DebugFormatter& f, const Vec3Form& p) { f.tuple("Vec3").field(p.v[0]).field(p.v[1]).field(p.v[2]).finish(); }

void log_scatter_batch(std::uint32_t cell, const ScatterBatch& b) {
  std::optional<std::uint32_t> texture;
  // A first hash of zero counts as no texture, just like an empty list, and prints as None.
  if (!b.material.textures.empty() && b.material.textures.front() != 0) texture = b.material.textures.front();
  // The limits start reversed so that the first vertex replaces both. With no vertices they stay
  // that way, and the line shows a huge low and a hugely negative high.
  float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
  for (std::uint32_t v = 0; v < b.vertex_count(); ++v) {
    float y;
    // The height is the second float of the position, hence the offset of 4 into the 32-byte
    // vertex. The vertices are plain bytes, so the float is copied out rather than read through a
    // cast pointer. vertex_count() rounds down, which keeps a partial vertex at the end from being
    // read.
    std::memcpy(&y, b.vertices.data() + std::size_t{v} * kScatterVertexSize + 4, 4);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  float scale = 1.0f;
  if (!b.instances.empty()) {
    const auto& m = b.instances.front();
    // Matrices are in column order, so the first three elements are the first column and their
    // length is the scale along x. Only the first instance is measured: a column of (0, 2, 0)
    // prints as 2.00 whatever the other instances hold.
    scale = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  }
  log_line(kq::format("foliage scatter {:08x}: texture {} flags {:04x} fade ({}, {}) instances {} height {:.1}..{:.1} m "
                      "scale {:.2} triangles {}",
                      cell, hash_text(texture), b.material.flags, b.fade[0], b.fade[1], b.instances.size(), lo, hi, scale,
                      b.indices.size() / 3));
}

void log_terrain_report(const RenderCache& cache, std::uint32_t key, const TerrainPayload& p,
                        std::span<const std::optional<DrawRange>> drawn) {
  const auto kept = std::count_if(drawn.begin(), drawn.end(), [](const auto& d) { return d.has_value(); });
  log_line(kq::format("terrain {:08x} at {:?}: {} ranges drawn of {}, {} triangles turned round", key, Vec3Form{p.origin},
                      kept, p.ranges.size(), p.flipped));
  for (std::size_t i = 0; i < p.ranges.size(); ++i) {
    const MeshRange& r = p.ranges[i];
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    // Both the index range and the vertex it names are checked against the payload, so a range
    // running past the end is measured only over the part that exists.
    for (std::uint32_t k = r.first_index; k < r.first_index + r.index_count && k < p.indices.size(); ++k) {
      if (p.indices[k] >= p.vertex_count()) continue;
      // Vertices are stored relative to the cell's origin; adding the origin's height gives the
      // world height.
      const float y = terrain_vertex_at(p.vertices, p.indices[k]).position[1] + p.origin[1];
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    std::string part = "?";
    if (r.material < p.materials.size()) {
      const CellMaterial& m = p.materials[r.material];
      if (const auto* g = std::get_if<CellMaterial::Layered>(&m.v)) {
        // Also false when the layered material names no colour map, so that case prints None
        // together with the "not loaded" note.
        const bool held = g->base_texture && render_cache_contains(cache, *g->base_texture);
        part = kq::format("ground (colour map {}, {} layers{})", hash_text(g->base_texture), g->layers.size(),
                          held ? "" : ", colour map not loaded");
      } else {
        const auto& rec = std::get<CellMaterial::AsRead>(m.v).material;
        part = kq::format("surface {:08x} flags {:04x} textures {}", material_name(rec), rec.flags,
                          texture_hash_list(rec.textures));
      }
    }
    std::string draw = "not drawn";
    // Ranges past the end of `drawn` count as not drawn, so a shorter span is accepted.
    if (i < drawn.size() && drawn[i]) {
      draw = kq::format("material {}{}", kq::debug(drawn[i]->material), drawn[i]->translucent ? ", blends" : "");
    }
    log_line(kq::format("  {} triangles, y {:.1}..{:.1}: {}: {}", r.index_count / 3, lo, hi, part, draw));
  }
}

void log_batch_report(const StreamWorld& world, std::uint32_t key, std::span<const std::uint32_t> ids) {
  const auto placed = std::count_if(ids.begin(), ids.end(), [&](std::uint32_t id) { return world.separately_placed.contains(id); });
  log_line(kq::format("batch {:08x}: {} members, {} placed by their own models", key, ids.size(), placed));
}

void foliage_census(StreamWorld& world, const std::array<float, 3>& camera) {
  const auto now = world.clock();
  // The time is stamped before the work starts, so the five seconds run from the start of one
  // census to the start of the next.
  if (now - world.foliage_log_time < kCensusEvery) return;
  world.foliage_log_time = now;
  const float radius = world.switches.log_foliage_near.value_or(300.0f);
  const World& w = *world.world;

  struct Group {
    std::uint32_t count = 0, ready = 0, failed = 0, in_reach = 0;
    float nearest = std::numeric_limits<float>::infinity();
    float size = 0.0f;
    std::uint32_t model = 0;
    std::array<float, 6> bounds{};
    bool has_model = false;
  };
  std::map<std::string, Group> groups;  // by label, so that equal counts list in label order
  for (const PlacedObject& o : w.placed) {
    const float d = distance3(o.position, camera);
    // Written as a negated test so that a distance that is not a number is rejected too.
    if (!(d <= radius)) continue;
    Group& g = groups[object_label(w, o.entity, o.model_key)];
    g.count += 1;
    g.nearest = std::min(g.nearest, d);
    // The object is already counted here, so ready plus failed may be less than the count; the
    // rest have models still pending or not asked for.
    const auto entry = world.models.find(o.model_key);
    if (entry == world.models.end()) continue;
    if (is_failed(entry->second)) g.failed += 1;
    if (const RenderModel* m = loaded_value(entry->second)) {
      g.ready += 1;
      const auto& b = m->bounds;
      // The diagonal of the model's bounds before any instance scale: sides of 3, 4 and 12 give
      // 13.
      g.size = std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) + (b[5] - b[2]) * (b[5] - b[2]));
      if (in_draw_reach(o, b, world.settings, camera)) g.in_reach += 1;
      // Objects under one label may use different models, so the model key and bounds shown are
      // those of the first loaded one met.
      if (!g.has_model) {
        g.has_model = true;
        g.model = o.model_key;
        g.bounds = b;
      }
    }
  }

  // Rises are signed, positive above the ground. Median and p90 use their absolute values, while
  // the counts beyond 1 m and the two extremes keep the sign.
  auto rises = ground_under_objects(w.placed, camera, radius, world.physics);
  if (!rises.empty()) {
    std::vector<float> sorted;
    for (float r : rises) sorted.push_back(std::fabs(r));
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const auto above = std::count_if(rises.begin(), rises.end(), [](float r) { return r > 1.0f; });
    const auto below = std::count_if(rises.begin(), rises.end(), [](float r) { return r < -1.0f; });
    // With n at least 1 both positions are in range: n = 10 reads elements 5 and 9, and n = 1
    // reads element 0 twice.
    log_line(kq::format("foliage trees over the ground: {} measured, |rise| median {:.1} p90 {:.1} m; above 1 m {}, "
                        "below -1 m {}; lowest {:.1}, highest {:.1}",
                        n, sorted[n / 2], sorted[9 * n / 10], above, below, *std::min_element(rises.begin(), rises.end()),
                        *std::max_element(rises.begin(), rises.end())));
  }
  // The figure is the number of distinct labels, not of objects; the objects are counted in the
  // rows below.
  log_line(kq::format("foliage at {:.0},{:.0},{:.0}: {} stems placed within {} m", camera[0], camera[1], camera[2],
                      groups.size(), radius));
  std::vector<std::pair<std::string, Group>> listed(groups.begin(), groups.end());
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  for (std::size_t i = 0; i < std::min(listed.size(), kListed); ++i) {
    const auto& [label, g] = listed[i];
    log_line(kq::format("foliage placed {}: {} (ready {}, failed {}, in reach {}) nearest {:.0} m size {:.1} m model {:08x} "
                        "bounds {:.1?}",
                        label, g.count, g.ready, g.failed, g.in_reach, g.nearest, g.size, g.model, BoundsForm{g.bounds}));
  }

  struct Unplaced {
    std::uint32_t count = 0;
    float nearest = std::numeric_limits<float>::infinity();
    std::uint32_t type = 0;
  };
  // The verdict is part of the key, so one base name with two verdicts gives two rows.
  std::map<std::pair<std::string, std::uint32_t>, Unplaced> unplaced;
  std::vector<std::uint32_t> ids;
  for (const auto& [id, v] : w.foliage_log) ids.push_back(id);
  // Going through the ids in ascending order makes the asset type of a row that of its lowest id
  // in reach, whatever order the log is stored in.
  std::sort(ids.begin(), ids.end());
  for (std::uint32_t id : ids) {
    const FoliageVerdict& v = w.foliage_log.at(id);
    if (v.verdict == 'm' || v.verdict == 'p') continue;
    const auto keys = w.entity_keys.find(id);
    // An id without entity keys has no position to measure from, so it is left out of the table.
    if (keys == w.entity_keys.end()) continue;
    const float d = distance3(keys->second.position, camera);
    if (!(d <= radius)) continue;
    Unplaced& u = unplaced[{std::string(object_base_name(v.name)), v.verdict}];
    if (u.count == 0) u.type = v.asset_type;
    u.count += 1;
    u.nearest = std::min(u.nearest, d);
  }
  std::vector<std::pair<std::pair<std::string, std::uint32_t>, Unplaced>> rows(unplaced.begin(), unplaced.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  for (std::size_t i = 0; i < std::min(rows.size(), kListed); ++i) {
    const auto& [key, u] = rows[i];
    // The verdict is held as a number in the key and is turned back into its character for
    // printing.
    log_line(kq::format("foliage unplaced {} [{}]: {} nearest {:.0} m asset type {:08x}", key.first,
                        std::string(1, static_cast<char>(key.second)), u.count, u.nearest, u.type));
  }
}

}  // namespace kq::engine
