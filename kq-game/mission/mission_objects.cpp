/*
 * Collects the named objects of all layers in an archive, then joins them to the type data they
 * refer to. The walk over the blocks only fills tables and notes links, since an object can be
 * read before the labels, riders, shapes or paths it points at. Once the last block is read,
 * `resolve_links` looks up each link and fills in the objects. `mission_scripts_of` then reshapes
 * the finished result for the script host. Where the archive order does not fix the outcome, ids
 * are visited in ascending order so that repeated runs agree.
 */
#include "kq-game/mission/mission_objects.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/narrow_field.hpp"
#include "kq-engine/templates/pickup_template.hpp"
#include "kq-engine/world/builtin_templates.hpp"
#include "kq-engine/world/road_lanes.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-game/host/parsed_chunk.hpp"

namespace kq::game {

namespace {

using RiderRows =
    std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (seat hash, character id)
template <class T>
using ById = std::unordered_map<std::uint32_t, T>;

constexpr std::string_view kDriverSeat = "seat_driver";

// The kept tables of the last type database read.
struct TypeDatabase {
  // These three are replaced as a whole by each type database read, so links are resolved against
  // the last one only.
  ById<std::vector<std::uint32_t>> labels;
  ById<RiderRows> riders;
  ById<std::string> names;
};

// Names an object by layer and position instead of by pointer, because a layer's vector may
// reallocate while it grows. The index stays valid as long as lists are only appended to.
struct Link {
  std::string layer;
  std::size_t index = 0;
};
// Carries the transform along with the link, since the object itself keeps only the yaw and the
// path points need the full rotation.
struct PathLink {
  Link at;
  std::uint32_t path = 0;
  assets::TransformRecord transform;
};

// The state of one walk: the result being built, the tables keyed by id, and the links waiting to
// be joined. The links hold ids that mean nothing until the walk is over.
struct Walk {
  MissionObjects out;
  TypeDatabase types;
  ById<LineRegionShape> shapes;
  ById<std::vector<Point3>> paths;
  std::vector<std::pair<Link, std::uint32_t>> region_links, reference_links, faction_links;
  std::vector<std::pair<Link, RiderRows>> rider_links;
  std::vector<PathLink> path_links;

  MissionObject& object(const Link& l) { return out.layers[l.layer][l.index]; }
};

// A name of the kept type database by id, then by the id with its top bit set.
const std::string* type_name(const TypeDatabase& t, std::uint32_t id) {
  if (auto it = t.names.find(id); it != t.names.end()) return &it->second;
  if (auto it = t.names.find(id | 0x80000000u); it != t.names.end()) return &it->second;
  return nullptr;
}

// Turns rows of hashes into readable (seat, character) pairs in row order. A row whose character
// id has no name is dropped, so the result can be shorter than the input or empty.
std::vector<std::pair<std::string, std::string>> rider_pairs(const TypeDatabase& t,
                                                             const RiderRows& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [seat, character] : rows) {
    if (const std::string* name = type_name(t, character))
      out.emplace_back(engine::seat_name_of_hash(seat), *name);
  }
  return out;
}

// Entity ids in ascending order, so that the objects of a layer and the winner among names
// equal once lower-cased repeat from run to run.
std::map<std::uint32_t, std::string> ordered_names(const assets::ComponentDb& db) {
  const auto names = assets::read_name_component(db);
  return {names.begin(), names.end()};
}

ById<RiderRows> rider_rows(const assets::ComponentDb& db) {
  auto rows = engine::read_population_rows(engine::class_view_by_name(db, "Rider"));
  return {rows.begin(), rows.end()};
}

ById<std::vector<std::uint32_t>> label_index(const assets::ComponentDb& db) {
  auto rows = engine::fold_pickup_label_rows(engine::class_view_by_name(db, "Label"));
  return {rows.begin(), rows.end()};
}

void read_type_database(const assets::ComponentDb& db, Walk& w) {
  w.types.labels = label_index(db);
  w.types.riders = rider_rows(db);
  const auto names = ordered_names(db);
  auto weapons = read_weapon_template_values(db);
  w.out.reserve_ammo = std::move(weapons.reserve_ammo);
  w.out.thrown_weapons = std::move(weapons.thrown_weapons);
  w.types.names = {names.begin(), names.end()};
  std::unordered_set<std::string> given;
  for (const auto& [id, name] : names) {
    auto labels = w.types.labels.find(id);
    // An id without labels is passed over before it can claim its name, so a larger id with the
    // same name and some labels still counts.
    if (labels == w.types.labels.end()) continue;
    // With ids 5 "Foo" and 9 "foo", both labelled, 5 takes the key "foo" and 9 is skipped. The set
    // lasts for one database, so a later database still replaces the entry.
    std::string lower = ascii_lower(name);
    if (!given.insert(lower).second) continue;  // the smallest id of this database wins
    w.out.labels_by_template.insert_or_assign(std::move(lower), labels->second);
  }
}

void read_layer(const assets::ComponentDb& db, const std::string& layer, Walk& w) {
  // Blocks that give the same layer key share one list; the later block's objects are appended
  // after the earlier ones.
  std::vector<MissionObject>& list = w.out.layers[layer];
  const auto regions = assets::read_component_map(db, "LineRegion");
  const auto scripts = assets::read_component_map(db, "ObjectScript");
  const auto factions = assets::read_component_map(db, "FactionZone");
  const auto paths = assets::read_component_map(db, "Path");
  auto riders = rider_rows(db);
  const auto transforms = assets::read_transform_component(db);
  auto labels = label_index(db);
  for (const auto& [entity, name] : ordered_names(db)) {
    // The index of the object pushed further down. Each pass must push exactly one object, or the
    // links would point at a neighbour.
    const Link at{layer, list.size()};
    const auto transform = transforms.find(entity);
    const bool placed = transform != transforms.end();
    if (auto r = regions.find(entity); r != regions.end())
      w.region_links.emplace_back(at, r->second);
    // The id in `value36` is looked up twice later, for the labels and for the riders of the type
    // database.
    if (placed) w.reference_links.emplace_back(at, transform->second.value36);
    if (auto f = factions.find(entity); f != factions.end())
      w.faction_links.emplace_back(at, f->second);
    MissionObject o;
    o.entity = entity;
    o.name = name;
    if (placed) {
      o.position = transform->second.position;
      o.yaw = yaw_from_rotation(transform->second.rotation);
    }
    if (auto l = labels.find(entity); l != labels.end()) o.labels = std::move(l->second);
    if (auto s = scripts.find(entity); s != scripts.end()) o.script = s->second;
    list.push_back(std::move(o));
    if (auto r = riders.find(entity); r != riders.end()) {
      w.rider_links.emplace_back(at, std::move(r->second));
      riders.erase(r);
    }
    // A path is linked only for an object with a transform, because its points have to be turned
    // and moved by it.
    if (auto p = paths.find(entity); p != paths.end() && placed) {
      w.path_links.push_back(PathLink{at, p->second, transform->second});
    }
  }
}

// Sends one directory entry to the reader for its type. For shapes and paths the entry's name is
// the id that layer objects refer to, and a later entry with the same name replaces the earlier.
// An entry that does not parse leaves the walk as it was.
void read_entry(const assets::BlockDirectoryEntry& e, assets::Bytes bytes, const std::string& path,
                Walk& w, std::uint32_t english) {
  switch (e.type) {
    case kStringDbType:
      if (e.name != english) return;
      if (auto t = assets::read_string_table(bytes)) w.out.strings = std::move(*t);
      return;
    case kScriptType:
      if (auto chunk = read_script_entry(bytes))
        add_scripts_to_library(w.out.scripts, e.name, std::move(*chunk));
      return;
    case kTypeDbType:
      if (auto db = assets::read_schema_records(bytes)) read_type_database(*db, w);
      return;
    case kLineRegionType: {
      auto records = assets::read_ucfx_records(bytes);
      if (!records) return;
      LineRegionShape shape;
      // The low word comes first: a header of 0x0000000200000001 gives {1, 2}.
      shape.header = {static_cast<std::uint32_t>(records->header),
                      static_cast<std::uint32_t>(records->header >> 32)};
      shape.points = std::move(records->points);
      w.shapes.insert_or_assign(e.name, std::move(shape));
      return;
    }
    case kPathType: {
      auto table = assets::read_ucfx_id_table(bytes);
      if (!table) return;
      std::vector<Point3> points;
      for (const auto& r : table->records) {
        // The words hold float bits, so they are reinterpreted, not converted: 0x3f800000 becomes
        // 1.0.
        points.push_back(
            {std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[2])});
      }
      w.paths.insert_or_assign(e.name, std::move(points));
      return;
    }
    case kLayerType: {
      auto db = assets::read_schema_records(bytes);
      if (!db) return;
      const std::string layer = engine::block_layer_key(path);
      w.out.layers.try_emplace(layer);
      read_layer(*db, layer, w);
      return;
    }
    default:
      return;
  }
}

void resolve_links(Walk& w) {
  // Template labels are appended after the object's own, and a label found in both appears twice.
  for (const auto& [at, reference] : w.reference_links) {
    if (auto l = w.types.labels.find(reference); l != w.types.labels.end()) {
      auto& labels = w.object(at).labels;
      labels.insert(labels.end(), l->second.begin(), l->second.end());
    }
  }
  for (const auto& [at, faction] : w.faction_links) {
    if (auto n = w.types.names.find(faction); n != w.types.names.end())
      w.object(at).faction = assets::hash_name(n->second);
  }
  for (const auto& [at, shape] : w.region_links) {
    if (auto s = w.shapes.find(shape); s != w.shapes.end()) w.object(at).region = s->second;
  }
  // Riders from the template are set first, so that the object's own rows, handled further down,
  // can replace them.
  for (const auto& [at, reference] : w.reference_links) {
    auto r = w.types.riders.find(reference);
    // A reference of 0x80000012 with no riders is tried again as 0x00000012.
    if (r == w.types.riders.end()) r = w.types.riders.find(reference & 0x7fffffffu);
    if (r != w.types.riders.end()) w.object(at).riders = rider_pairs(w.types, r->second);
  }
  // The sorted copy fixes the order. When two templates share a lower-cased name, the largest id
  // with a driver supplies the driver and the largest with other riders supplies the passengers,
  // so the two may come from different templates.
  const std::map<std::uint32_t, RiderRows> templates(w.types.riders.begin(), w.types.riders.end());
  for (const auto& [entity, rows] : templates) {
    const std::string* name = type_name(w.types, entity);
    if (!name) continue;
    const std::string lower = ascii_lower(*name);
    std::optional<std::string> driver;
    std::vector<std::string> others;
    for (auto& [seat, character] : rider_pairs(w.types, rows)) {
      if (seat == kDriverSeat) {
        // The first named driver is kept. Further driver rows are dropped and do not move to the
        // passengers.
        if (!driver) driver = character;
      } else {
        others.push_back(std::move(character));
      }
    }
    if (driver) w.out.drivers.insert_or_assign(lower, std::move(*driver));
    if (!others.empty()) w.out.passengers.insert_or_assign(lower, std::move(others));
  }
  // This has to follow the template pass: an object's own rows overwrite the template's riders,
  // even when none of their characters has a name and the list ends up empty.
  for (const auto& [at, rows] : w.rider_links) w.object(at).riders = rider_pairs(w.types, rows);
  for (const PathLink& l : w.path_links) {
    if (auto p = w.paths.find(l.path); p != w.paths.end()) {
      w.object(l.at).path =
          rotate_points_by_quat(p->second, l.transform.rotation, l.transform.position);
    }
  }
  w.out.shape_count = static_cast<std::uint32_t>(w.shapes.size());
}

// The schema's first field with the hash, and how many of its bytes to read: up to the next
// field by offset, so a narrow field does not take in its neighbour's bytes.
std::optional<std::pair<engine::FieldSlot, std::uint32_t>> field_and_span(
    const assets::Component& c, std::uint32_t field) {
  auto it = std::ranges::find(c.fields, field, &assets::FieldRecord::name);
  if (it == c.fields.end()) return std::nullopt;
  std::uint32_t span = 4;
  // The fields need not be sorted by offset, so all are checked. A field at offset 8 with the next
  // at 10 gives a span of 2; with the next at 16 it stays at 4.
  for (const assets::FieldRecord& f : c.fields) {
    if (f.offset > it->offset) span = std::min<std::uint32_t>(span, f.offset - it->offset);
  }
  return std::pair{engine::FieldSlot{it->offset, it->shift, it->width}, span};
}

}  // namespace

WeaponTemplateValues read_weapon_template_values(const assets::ComponentDb& db) {
  WeaponTemplateValues out;
  const auto names = assets::read_name_component(db);
  const std::uint32_t field = assets::hash_name("MaxAmmoReserve");
  for (const std::string_view class_name : {"WeaponProjectileBase", "WeaponThrown"}) {
    const assets::Component* c = assets::find_component(db, class_name);
    if (c == nullptr) continue;
    const bool thrown = class_name == "WeaponThrown";
    const auto slot = field_and_span(*c, field);
    const auto rows = assets::read_component_entries(*c);
    if (!rows) continue;
    // Rows in data order, the thrown class last: a later row for a name replaces the earlier.
    for (const assets::ComponentRow& row : *rows) {
      const auto name = names.find(row.entity);
      if (name == names.end()) continue;
      std::string lower = ascii_lower(name->second);
      // A class without the reserve field still goes through its rows, so thrown weapons are
      // listed even when they have no reserve value.
      if (slot) {
        if (auto v = engine::read_slot_bytes(row.data, slot->first, slot->second))
          out.reserve_ammo.insert_or_assign(lower, *v);
      }
      if (thrown) out.thrown_weapons.insert(std::move(lower));
    }
  }
  return out;
}

float yaw_from_rotation(const std::array<float, 4>& q) {
  const auto [x, y, z, w] = q;
  // The two arguments are the x and z parts of the turned z axis, so the identity gives 0 and a
  // quarter turn about y gives pi/2. The formula expects a unit quaternion; nothing is normalised
  // here.
  return std::atan2(2.0f * (x * z + y * w), 1.0f - 2.0f * (x * x + y * y));
}

std::vector<Point3> rotate_points_by_quat(std::span<const Point3> points,
                                          const std::array<float, 4>& rotation,
                                          const Point3& translation) {
  auto [x, y, z, w] = rotation;
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  // The length is tested as well as its parts, because finite parts can overflow when squared:
  // 1e20 squared is beyond a float. Dividing by such a length, or by 0, would spoil every point.
  const bool turns = std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w) &&
                     len > 0.0f && std::isfinite(len);
  if (turns) {
    x /= len, y /= len, z /= len, w /= len;
  }
  std::vector<Point3> out;
  out.reserve(points.size());
  for (const Point3& p : points) {
    Point3 r = p;
    if (turns) {
      // v + 2w (q x v) + 2 q x (q x v)
      const float cx = y * p[2] - z * p[1], cy = z * p[0] - x * p[2], cz = x * p[1] - y * p[0];
      const float dx = y * cz - z * cy, dy = z * cx - x * cz, dz = x * cy - y * cx;
      r = {p[0] + 2.0f * (w * cx + dx), p[1] + 2.0f * (w * cy + dy), p[2] + 2.0f * (w * cz + dz)};
    }
    // The translation is added after the turn; added before, it would be rotated too.
    out.push_back({r[0] + translation[0], r[1] + translation[1], r[2] + translation[2]});
  }
  return out;
}

std::expected<MissionObjects, assets::WadError> load_mission_objects(assets::WadArchive& archive) {
  std::vector<std::string> paths;
  paths.reserve(archive.blocks.size());
  for (const assets::WadBlock& b : archive.blocks) paths.push_back(b.path);
  const std::uint32_t english = assets::hash_name("english");
  Walk w;
  for (std::uint32_t index = 0; index < paths.size(); ++index) {
    auto bytes = assets::read_wad_block(archive, index);
    // One unreadable block ends the load and discards all that was gathered, whereas a directory
    // that does not parse only skips its block.
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto dir = assets::read_block_directory(*bytes);
    if (!dir) continue;
    for (const assets::BlockDirectoryEntry& e : dir->entries) {
      read_entry(e, assets::block_bytes(*dir, e), paths[index], w, english);
    }
  }
  resolve_links(w);
  // The explicit move is needed because a member of a local is not moved on return by itself; the
  // whole result would be copied.
  return std::move(w.out);
}

MissionScripts mission_scripts_of(MissionObjects objects) {
  MissionScripts out;
  for (LibraryScript& s : objects.scripts.scripts)
    out.scripts.emplace_back(s.key, std::move(s.chunk));
  for (auto& [layer, list] : objects.layers) {
    std::vector<LayerObject>& host = out.layers[layer];
    for (MissionObject& o : list) {
      LayerObject h;
      h.id = o.entity;
      h.guid = o.entity;
      h.name = std::move(o.name);
      h.position = {o.position[0], o.position[1], o.position[2]};
      h.yaw = o.yaw;
      h.label_hashes = std::move(o.labels);
      // An object without a script gets class hash 0.
      h.class_hash = o.script.value_or(0);
      // The pair is turned round here: riders are (seat, character), while members are (character,
      // seat).
      for (auto& [seat, character] : o.riders) h.members.emplace_back(std::move(character), std::move(seat));
      if (o.region) {
        std::vector<std::pair<float, float>> polygon;
        for (const auto& p : o.region->points)
          polygon.emplace_back(std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1]));
        h.region = std::move(polygon);
      }
      host.push_back(std::move(h));
    }
  }
  // What the host knows of the templates: their labels (a weapon's are its classes), the guns
  // (the projectile weapons that are not thrown) with their reserve maxima, and the riders a
  // spawned vehicle brings.
  for (auto& [name, labels] : objects.labels_by_template) out.labels_by_name.emplace(name, labels);
  // Reads the labels already placed in `out`, so it must run after they are filled. A name without
  // labels gets no entry, and a second call for the same name changes nothing.
  const auto weapon_class = [&](const std::string& name) {
    if (auto l = out.labels_by_name.find(name); l != out.labels_by_name.end())
      out.weapon_classes.emplace(name, l->second);
  };
  for (const auto& [name, rounds] : objects.reserve_ammo) {
    out.reserve_max.emplace(name, rounds);
    // A gun is a name with a reserve value that is not among the thrown weapons, so a projectile
    // weapon without that value is not listed.
    if (!objects.thrown_weapons.contains(name)) out.gun_names.insert(name);
    weapon_class(name);
  }
  // Covers the thrown weapons that have no reserve value and so were not reached by the loop
  // above.
  for (const std::string& name : objects.thrown_weapons) weapon_class(name);
  out.drivers.insert(objects.drivers.begin(), objects.drivers.end());
  for (auto& [name, crew] : objects.passengers) out.crews.emplace(name, std::move(crew));
  out.region_shapes = objects.shape_count;
  // Sorting by key gives the texts a fixed order; the keys themselves are not passed on.
  const std::map<std::uint32_t, std::string> texts(objects.strings.texts.begin(),
                                                   objects.strings.texts.end());
  for (const auto& [key, text] : texts) out.strings.push_back(text);
  return out;
}

}  // namespace kq::game
