/*
 * Builds a catalogue of vehicles, people and hand weapons from an install's archive blocks and
 * keeps it in a TOML file. A scan first collects every texture name and the facts of the models,
 * then picks entries by matching names, sizes and rig marks. The written file carries a format
 * version and the archive's size and write time; reading gives a catalogue only when both match,
 * and none otherwise. Reader and writer share field names and weapon names, so a change to either
 * side needs the other changed, and the version raised if old files would be misread.
 */
#include "kq-alpha/settings/cache_read.hpp"

#include <algorithm>
#include <chrono>

#include "kq-alpha/platform/file_time.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/toml_write.hpp"
#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-core/ascii.hpp"

namespace kq::alpha::catalogue {
namespace fs = std::filesystem;

namespace {

using namespace toml_read;

// The name is what the cache file and debug output show; the model name is matched against
// textures or hashed to find the model.
struct WeaponDef {
  std::string_view name;
  std::string_view model;
};
// A row's position is its HandWeapon value, as lookups cast between the two, so rows must stay in
// the enum's order. Renaming a weapon makes files holding the old name read as none.
constexpr std::array<WeaponDef, kHandWeaponCount> kWeapons = {{
    {"ak47", "global_weapon_ak47"},
    {"rpg", "global_weapon_rpg"},
    {"rocket", "global_weapon_rpgrocket"},
    {"grenade", "global_weapon_fraggrenade"},
    {"mgl", "global_weapon_mgl"},
    {"40mm", "global_weapon_40mmgrenade"},
    {"m4", "global_weapon_m4"},
    {"detonator", "global_weapon_detonator"},
    {"bullpup", "global_weapon_bullpup"},
}};
// Weapons 1 to 4 are found by their textures' names, 5 to 9 by their model's name.
constexpr size_t kByTextureCount = 4;

// Positions matter in these field lists: the readers below switch on a field's index, so
// reordering names here without the cases puts values in the wrong members.
constexpr std::array<std::string_view, 5> kCachedFields = {"version", "archive", "vehicles",
                                                           "people", "weapons"};
constexpr std::array<std::string_view, 3> kVehicleFields = {"model", "kind", "label"};
constexpr std::array<std::string_view, 3> kPersonFields = {"model", "role", "soldier"};

constexpr assets::NameHash kTextureType = 0xf011157a;  // hash of "texture"
constexpr assets::NameHash kModelType = 0x5b724250;    // hash of "model"
// A model whose flags carry this bit and whose first node is the rig's root is a person.
constexpr uint32_t kPersonRigFlag = 0x800;
constexpr assets::NameHash kPersonRigRootNode = 0xcbc1eb51;

// Reads a two-element array, with one reader per element. Elements past the second are ignored.
template <class A, class B>
TomlResult<std::pair<A, B>> read_pair(const toml::node& n, TomlResult<A> (*first)(const toml::node&),
                                      TomlResult<B> (*second)(const toml::node&)) {
  const auto* a = n.as_array();
  if (!a) return std::unexpected(invalid_type(n, "a tuple of size 2"));
  auto too_short = [&] {
    return error_at(kq::format("invalid length {}, expected a tuple of size 2", a->size()), n);
  };
  if (a->size() < 1) return std::unexpected(too_short());
  // The first element is read before the second is known to exist, so a one-element array with a
  // bad first value reports that value and not the length.
  auto x = first((*a)[0]);
  if (!x) return std::unexpected(std::move(x.error()));
  if (a->size() < 2) return std::unexpected(too_short());
  auto y = second((*a)[1]);
  if (!y) return std::unexpected(std::move(y.error()));
  return std::make_pair(std::move(*x), std::move(*y));
}

TomlResult<ArchiveStamp> read_stamp(const toml::node& n) { return read_pair(n, read_u64, read_u64); }
TomlResult<std::pair<std::string, uint32_t>> read_weapon(const toml::node& n) {
  return read_pair(n, read_string, read_u32);
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

}  // namespace

// Indexes the table unchecked, so the value must be one of the table's rows.
std::string_view hand_weapon_name(HandWeapon w) { return kWeapons[static_cast<size_t>(w)].name; }
std::string_view hand_weapon_model_name(HandWeapon w) {
  return kWeapons[static_cast<size_t>(w)].model;
}
// The match is exact, including case.
std::optional<HandWeapon> hand_weapon_from_name(std::string_view name) {
  for (size_t i = 0; i < kHandWeaponCount; ++i)
    if (kWeapons[i].name == name) return static_cast<HandWeapon>(i);
  return std::nullopt;
}

// --- reading ---

TomlResult<Vehicle> read_catalogue_vehicle(const toml::node& v) {
  Vehicle out;
  const RecordShape shape{"struct Vehicle", "struct Vehicle with 3 elements", kVehicleFields,
                          true, 3};
  // The index counts into kVehicleFields, so the default case is label.
  auto r = read_record(v, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(out.model, read_u32(n));
      case 1: return set(out.kind, read_string(n));
      default: return set(out.label, read_string(n));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

TomlResult<Person> read_catalogue_person(const toml::node& v) {
  Person out;
  const RecordShape shape{"struct Person", "struct Person with 3 elements", kPersonFields, true, 3};
  auto r = read_record(v, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(out.model, read_u32(n));
      case 1: return set(out.role, read_string(n));
      default: return set(out.soldier, read_bool(n));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

// Only the shape is checked here; whether version and stamp fit is for read_catalogue to decide.
// The weapon names stay plain strings until then.
TomlResult<Cached> read_cached(const toml::table& root) {
  Cached c;
  const RecordShape shape{"struct Cached", "struct Cached with 5 elements", kCachedFields, true, 5};
  auto r = read_record(root, shape, [&](size_t f, const toml::node& n) -> TomlResult<void> {
    switch (f) {
      case 0: return set(c.version, read_u32(n));
      case 1: return set(c.archive, read_stamp(n));
      case 2: return set(c.vehicles, read_list<Vehicle>(n, read_catalogue_vehicle));
      case 3: return set(c.people, read_list<Person>(n, read_catalogue_person));
      default:
        return set(c.weapons, read_list<std::pair<std::string, uint32_t>>(n, read_weapon));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return c;
}

// The stamp is the size in bytes and the write time in whole seconds since 1970, so two writes
// within the same second that leave the size alone give equal stamps.
std::optional<ArchiveStamp> archive_stamp(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto written = platform::file_write_time(path);
  if (!written) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(*written).time_since_epoch();
  // A time before 1970 would wrap to a huge value in the unsigned cast below.
  if (since_epoch.count() < 0) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return ArchiveStamp{static_cast<uint64_t>(size), static_cast<uint64_t>(seconds)};
}

// An unreadable file, bad TOML, a wrong version, a different stamp and an unknown weapon all give
// the same none, so a caller cannot tell them apart.
std::optional<Catalogue> read_catalogue(const fs::path& path, ArchiveStamp stamp) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto doc = parse_toml_document(*text);
  if (!doc) return std::nullopt;
  auto cached = read_cached(*doc);
  if (!cached || cached->version != kCatalogueVersion || cached->archive != stamp)
    return std::nullopt;
  Catalogue c;
  for (const auto& [name, model] : cached->weapons) {
    auto w = hand_weapon_from_name(name);
    // One unknown weapon rejects the whole file instead of giving a catalogue that lacks it.
    if (!w) return std::nullopt;
    c.weapons.emplace_back(*w, model);
  }
  c.vehicles = std::move(cached->vehicles);
  c.people = std::move(cached->people);
  return c;
}

// --- writing ---

std::expected<std::string, std::string> catalogue_toml_text(ArchiveStamp stamp, const Catalogue& c) {
  TomlWriter w;
  w.value("version", TomlWriter::integer(kCatalogueVersion));
  w.value("archive", TomlWriter::array({w.unsigned_integer(stamp.first),
                                        w.unsigned_integer(stamp.second)}));
  // An empty list gets no array tables below, so without this its key would be absent from the
  // file.
  if (c.vehicles.empty()) w.value("vehicles", "[]");
  if (c.people.empty()) w.value("people", "[]");
  std::vector<std::string> weapons;
  for (const auto& [weapon, model] : c.weapons)
    weapons.push_back(
        TomlWriter::array({w.string(hand_weapon_name(weapon)), TomlWriter::integer(model)}));
  // Must come before the first array table: in TOML, a key after a [[vehicles]] header belongs to
  // that table and not to the root.
  w.value("weapons", TomlWriter::array(weapons));
  for (const auto& v : c.vehicles) {
    w.array_table("vehicles");
    w.value("model", TomlWriter::integer(v.model));
    w.value("kind", w.string(v.kind));
    w.value("label", w.string(v.label));
  }
  for (const auto& p : c.people) {
    w.array_table("people");
    w.value("model", TomlWriter::integer(p.model));
    w.value("role", w.string(p.role));
    w.value("soldier", TomlWriter::boolean(p.soldier));
  }
  return std::move(w).finish();
}

std::expected<void, std::string> write_catalogue(const fs::path& path, ArchiveStamp stamp,
                                                 const Catalogue& c) {
  // The text is complete before the file is touched, so a failure here leaves the old file in
  // place.
  auto text = catalogue_toml_text(stamp, c);
  if (!text) return std::unexpected(text.error());
  return write_file_replacing(path, *text);
}

// --- scan ---

std::optional<ModelFacts> read_model_facts(assets::Bytes model_file) {
  auto model = assets::read_model(model_file);
  if (!model) return std::nullopt;
  ModelFacts facts;
  facts.flags = model->info.flags;
  // A model without nodes keeps the default first node.
  if (!model->nodes.empty()) facts.first_node = model->nodes.front().name_hash;
  facts.nodes = static_cast<uint32_t>(std::min<size_t>(model->nodes.size(), UINT32_MAX));
  // Bounds hold the box minimum in 0 to 2 and the maximum in 3 to 5, the layout scan_model_of
  // subtracts by.
  for (size_t i = 0; i < 3; ++i) {
    facts.bounds[i] = model->info.box_min[i];
    facts.bounds[i + 3] = model->info.box_max[i];
  }
  // Textures are joined in material order with repeats kept. The order counts, since
  // catalogue_from_scan settles people and vehicles on the first name that fits.
  for (const auto& material : model->materials)
    facts.textures.insert(facts.textures.end(), material.textures.begin(),
                          material.textures.end());
  return facts;
}

// Sorts a model into person, small item or neither. One with the rig flag but another root node is
// neither, and so can still become a vehicle but not a weapon found by texture.
ScanModel scan_model_of(assets::NameHash name, const ModelFacts& facts) {
  ScanModel m;
  m.textures = facts.textures;
  m.model = name;
  m.nodes = facts.nodes;
  m.person_rig = (facts.flags & kPersonRigFlag) != 0 && facts.first_node == kPersonRigRootNode;
  if ((facts.flags & kPersonRigFlag) == 0) {
    float largest = 0.0f;
    for (size_t i = 0; i < 3; ++i)
      largest = std::max(largest, std::max(facts.bounds[i + 3] - facts.bounds[i], 0.0f));
    // The longest box edge decides, with inverted edges counted as 0: 0.9 is a small item, 4.5 is
    // not, 0.05 is just in and 1.6 just out.
    m.small_item = largest >= 0.05f && largest < 1.6f;
  }
  return m;
}

// A block or directory that cannot be read ends the scan with an error, while a single texture or
// model that cannot be parsed is skipped.
std::expected<Catalogue, Error> scan_install_catalogue(CatalogueSource& source,
                                                       const ModelFactsReader& read_model_facts) {
  std::map<assets::NameHash, std::string> names;
  std::vector<ScanModel> models;
  for (size_t i = 0; i < source.block_count(); ++i) {
    auto block = source.block(i);
    if (!block) return std::unexpected(std::move(block.error()));
    const assets::Bytes bytes(block->get()->data(), block->get()->size());
    auto dir = assets::read_block_directory(bytes);
    if (!dir)
      return std::unexpected(
          Error::from(dir.error()).context(kq::format("reading the directory of block {}", i)));
    for (const auto& entry : dir->entries) {
      const assets::Bytes item = assets::block_bytes(*dir, entry);
      if (entry.type == kTextureType) {
        auto tree = assets::parse_ucfx(item);
        if (!tree) continue;
        auto name = assets::read_name_section(*tree);
        if (!name) continue;
        // Lower case is needed because the later matching uses lower-case words. If a hash turns
        // up again, the later name replaces the earlier.
        names[entry.name] = kq::ascii_lower(*name);
      } else if (entry.type == kModelType && entry.variant == 0) {
        // This calls the reader passed in, which hides the free function of the same name.
        auto facts = read_model_facts(item);
        if (!facts) continue;
        models.push_back(scan_model_of(entry.name, *facts));
      }
    }
  }
  // Matching waits until all blocks are read, as a model's textures may lie in a later block than
  // the model.
  return catalogue_from_scan(names, models);
}

std::expected<Catalogue, Error> scan_install_catalogue(CatalogueSource& source) {
  return scan_install_catalogue(source, read_model_facts);
}

std::expected<std::shared_ptr<const std::vector<uint8_t>>, Error> StoreCatalogueSource::block(size_t index) {
  // Without this check the cast would wrap, and index 2^32 would fetch block 0.
  if (index > UINT32_MAX) return std::unexpected(Error::msg(kq::format("no block {}", index)));
  auto bytes = store_.cache_lookup(static_cast<uint32_t>(index));
  if (!bytes) return std::unexpected(Error::from(bytes.error()));
  return std::move(*bytes);
}

std::expected<Catalogue, Error> scan_install_catalogue(engine::AssetStore& store) {
  StoreCatalogueSource source(store);
  return scan_install_catalogue(source);
}

// Picks the small item with the most nodes among those not yet chosen that have a texture named
// for the weapon. Returns null when none fits; the pointer is into models and lasts only as long
// as that list is unchanged.
const ScanModel* best_weapon_model(const std::vector<ScanModel>& models, const std::vector<assets::NameHash>& chosen,
                                   const std::map<assets::NameHash, std::string>& texture_names,
                                   std::string_view model_name) {
  // The underscore keeps global_weapon_rpg from matching textures that start with
  // global_weapon_rpgrocket.
  const std::string prefix = std::string(model_name) + "_";
  const ScanModel* best = nullptr;
  for (const auto& m : models) {
    if (!m.small_item || std::find(chosen.begin(), chosen.end(), m.model) != chosen.end()) continue;
    const bool named = std::any_of(m.textures.begin(), m.textures.end(), [&](auto h) {
      auto it = texture_names.find(h);
      return it != texture_names.end() && (it->second == model_name || it->second.starts_with(prefix));
    });
    // With >= a tie goes to the later model: node counts 3, 7, 7 pick the last.
    if (named && (!best || m.nodes >= best->nodes)) best = &m;
  }
  return best;
}

// Makes the catalogue from the collected names and models alone, without touching the archive.
// Weapons with no matching model are left out, so the list can be shorter than the table.
Catalogue catalogue_from_scan(const std::map<assets::NameHash, std::string>& texture_names,
                              const std::vector<ScanModel>& models) {
  Catalogue c;
  auto name_of = [&](assets::NameHash h) -> const std::string* {
    auto it = texture_names.find(h);
    return it == texture_names.end() ? nullptr : &it->second;
  };

  std::vector<assets::NameHash> chosen;
  for (size_t i = 0; i < kByTextureCount; ++i) {
    if (const ScanModel* m = best_weapon_model(models, chosen, texture_names, kWeapons[i].model)) {
      c.weapons.emplace_back(static_cast<HandWeapon>(i), m->model);
      // Keeps one model from serving two weapons: if its textures name both, the earlier table row
      // gets it.
      chosen.push_back(m->model);
    }
  }
  for (size_t i = kByTextureCount; i < kHandWeaponCount; ++i) {
    // The hash of the model's name must match exactly; neither size nor earlier choices matter
    // here, and the first match is taken.
    const assets::NameHash want = assets::hash_name(kWeapons[i].model);
    for (const auto& m : models)
      if (m.model == want) {
        c.weapons.emplace_back(static_cast<HandWeapon>(i), m.model);
        break;
      }
  }

  static constexpr std::string_view kExcluded[] = {
      "ruin", "wreck", "glass", "wheel", "blur", "transparent",
      "frame", "rust", "grill", "weapon", "turbosquid", "civilian"};
  for (const auto& m : models) {
    if (m.person_rig) {
      // The first texture name holding _hum_ decides for the model: vz_hum_soldier_dm gives the
      // role vz_hum_soldier, and a first part other than civ makes it a soldier.
      for (auto h : m.textures) {
        const std::string* n = name_of(h);
        if (!n || !contains(*n, "_hum_")) continue;
        const auto parts = kq::split_at(*n, '_');
        if (parts.size() >= 3 && parts[0] != "pmc" && !contains(*n, "chicken")) {
          const std::string role =
              std::string(parts[0]) + "_" + std::string(parts[1]) + "_" + std::string(parts[2]);
          const bool listed = std::any_of(c.people.begin(), c.people.end(),
                                          [&](const Person& p) { return p.role == role; });
          // Each role is listed once, with the first model in scan order that has it.
          if (!listed) c.people.push_back(Person{role, m.model, parts[0] != "civ"});
        }
        // Reached even if the name was turned down, so later textures of the model are not tried.
        break;
      }
      // A person rig is never considered as a vehicle, whether or not it was listed.
      continue;
    }
    // Puts names without the global_ prefix first, keeping texture order within each group, so a
    // global_ name decides only when no other one fits.
    std::vector<const std::string*> ordered;
    for (bool global : {false, true})
      for (auto h : m.textures)
        if (const std::string* n = name_of(h); n && n->starts_with("global_") == global)
          ordered.push_back(n);
    for (const std::string* n : ordered) {
      if (!contains(*n, "_veh_")) continue;
      // An excluded word anywhere in the name rules out that name only; the model's next name is
      // still tried.
      if (std::any_of(std::begin(kExcluded), std::end(kExcluded),
                      [&](std::string_view w) { return contains(*n, w); }))
        continue;
      const size_t at = n->find("_veh_");
      const std::string_view prefix = std::string_view(*n).substr(0, at);
      // The 5 skips the length of _veh_, leaving the words after it.
      const auto parts = kq::split_at(std::string_view(*n).substr(at + 5), '_');
      const std::string_view kind = kq::trim_ascii_space(parts[0]);
      // A name without a kind word names no vehicle; a later name of the model may.
      if (kind.empty()) continue;
      // al_veh_truck_cargo_dm gives kind truck and label al_veh_truck_cargo; al_veh_truck_dm gives
      // al_veh_truck, since a second word of lod, dm, sm or nm is left off.
      std::string label = std::string(prefix) + "_veh_" + std::string(kind);
      if (parts.size() > 1 && parts[1] != "lod" && parts[1] != "dm" && parts[1] != "sm" && parts[1] != "nm")
        label += "_" + std::string(parts[1]);
      // Unlike roles, labels may repeat: each model that fits gets its own entry.
      c.vehicles.push_back(Vehicle{std::string(kind), std::move(label), m.model});
      break;
    }
  }
  // Comparing all three members makes the order independent of the order in which blocks were
  // scanned.
  std::stable_sort(c.vehicles.begin(), c.vehicles.end(), [](const Vehicle& a, const Vehicle& b) {
    return std::tie(a.kind, a.label, a.model) < std::tie(b.kind, b.label, b.model);
  });
  // Roles are unique by now, so the role alone fixes the order.
  std::stable_sort(c.people.begin(), c.people.end(),
                   [](const Person& a, const Person& b) { return a.role < b.role; });
  return c;
}

// --- debug forms ---

void debug_fmt(DebugFormatter& f, const Vehicle& v) {
  f.record("Vehicle").field("kind", v.kind).field("label", v.label).field("model", v.model).finish();
}
void debug_fmt(DebugFormatter& f, const Person& p) {
  f.record("Person").field("role", p.role).field("model", p.model).field("soldier", p.soldier).finish();
}
// Shows the weapon as its quoted table name instead of its number.
void debug_fmt(DebugFormatter& f, HandWeapon w) { f.write(quote_string(hand_weapon_name(w))); }
void debug_fmt(DebugFormatter& f, const Catalogue& c) {
  f.record("Catalogue")
      .field("vehicles", c.vehicles)
      .field("people", c.people)
      .field("weapons", c.weapons)
      .finish();
}
// The weapons print as the names read from the file, which are not yet checked against the table.
void debug_fmt(DebugFormatter& f, const Cached& c) {
  f.record("Cached")
      .field("version", c.version)
      .field("archive", c.archive)
      .field("vehicles", c.vehicles)
      .field("people", c.people)
      .field("weapons", c.weapons)
      .finish();
}

}  // namespace kq::alpha::catalogue
