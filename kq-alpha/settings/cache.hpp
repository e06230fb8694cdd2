#pragma once
// The install catalogue: the vehicles, people and hand weapons the install offers, found by
// the names of their textures, kept in kq-alpha-catalogue.toml and reused while the main
// archive keeps its byte length and last-write second.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/settings/toml_error.hpp"
#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::catalogue {

inline constexpr uint32_t kCatalogueVersion = 4;

struct Vehicle {
  std::string kind;   // "truck", "tank", ...
  std::string label;  // the texture name up to the kind and one further name part
  uint32_t model = 0;  // the model asset's name hash
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};

struct Person {
  std::string role;  // the texture name's first three parts, "vz_hum_soldier"
  uint32_t model = 0;
  bool soldier = false;
  friend bool operator==(const Person&, const Person&) = default;
};

// The nine hand weapons, in the order of the hand-weapon table.
enum class HandWeapon : uint8_t { Ak47, Rpg, Rocket, Grenade, Mgl, Grenade40mm, M4, Detonator, Bullpup };
inline constexpr size_t kHandWeaponCount = 9;
std::string_view hand_weapon_name(HandWeapon w);        // "ak47", ..., "40mm", ...
std::string_view hand_weapon_model_name(HandWeapon w);  // "global_weapon_ak47", ...
std::optional<HandWeapon> hand_weapon_from_name(std::string_view name);

struct Catalogue {
  std::vector<Vehicle> vehicles;  // by kind, label, model hash
  std::vector<Person> people;     // by role
  std::vector<std::pair<HandWeapon, uint32_t>> weapons;  // in table order
  friend bool operator==(const Catalogue&, const Catalogue&) = default;
};

// The main archive's byte length and last-write time in whole seconds since 1970.
using ArchiveStamp = std::pair<uint64_t, uint64_t>;

// The stored form, as the file holds it.
struct Cached {
  uint32_t version = kCatalogueVersion;
  ArchiveStamp archive{};
  std::vector<Vehicle> vehicles;
  std::vector<Person> people;
  std::vector<std::pair<std::string, uint32_t>> weapons;
  friend bool operator==(const Cached&, const Cached&) = default;
};

void debug_fmt(DebugFormatter& f, const Vehicle& v);
void debug_fmt(DebugFormatter& f, const Person& p);
void debug_fmt(DebugFormatter& f, HandWeapon w);
void debug_fmt(DebugFormatter& f, const Catalogue& c);
void debug_fmt(DebugFormatter& f, const Cached& c);

// None when the file's metadata cannot be read or its time lies before 1970.
std::optional<ArchiveStamp> archive_stamp(const std::filesystem::path& path);

// The stored catalogue when the file reads, is version 4, carries exactly `stamp` and names
// only known weapons; none otherwise (the caller then scans the install again).
std::optional<Catalogue> read_catalogue(const std::filesystem::path& path, ArchiveStamp stamp);
// The file's text: root values first, then [[vehicles]] and [[people]].
std::expected<std::string, std::string> catalogue_toml_text(ArchiveStamp stamp,
                                                            const Catalogue& c);
// Writes through a temporary file beside the target; the error is the system's text, or why
// the catalogue has no TOML form.
std::expected<void, std::string> write_catalogue(const std::filesystem::path& path,
                                                 ArchiveStamp stamp, const Catalogue& c);

// --- the scan of the install ---

// What the scan keeps of one model: its materials' texture hashes in order, its name hash,
// and the two flags that decide what it may be.
struct ScanModel {
  std::vector<assets::NameHash> textures;
  assets::NameHash model = 0;
  bool person_rig = false;
  bool small_item = false;
  uint32_t nodes = 0;  // the model's node count
  friend bool operator==(const ScanModel&, const ScanModel&) = default;
};

// The facts of a model file the scan looks at, as the model reader gives them.
struct ModelFacts {
  uint32_t flags = 0;                            // INFO's flags value
  std::optional<assets::NameHash> first_node;    // the first node's name hash
  std::array<float, 6> bounds{};                 // minimum x, y, z, then maximum x, y, z
  std::vector<assets::NameHash> textures;        // every material's texture hashes, in order
  uint32_t nodes = 0;
};
using ModelFactsReader = std::function<std::optional<ModelFacts>(assets::Bytes)>;
// The facts through the model reader; none when the model does not read.
std::optional<ModelFacts> read_model_facts(assets::Bytes model_file);
ScanModel scan_model_of(assets::NameHash name, const ModelFacts& facts);

// The main archive's blocks as the asset store hands them out, decoded.
class CatalogueSource {
 public:
  virtual ~CatalogueSource() = default;
  virtual size_t block_count() const = 0;
  virtual std::expected<std::shared_ptr<const std::vector<uint8_t>>, Error> block(size_t index) = 0;
};

// The blocks of an opened archive through its store's cache: the scan's real source.
class StoreCatalogueSource : public CatalogueSource {
 public:
  explicit StoreCatalogueSource(engine::AssetStore& store) : store_(store) {}
  size_t block_count() const override { return store_.archive.blocks.size(); }
  std::expected<std::shared_ptr<const std::vector<uint8_t>>, Error> block(size_t index) override;

 private:
  engine::AssetStore& store_;
};

// Steps over every block: texture names (lower-cased) by texture hash, and one record per
// model. A block that cannot be had or whose directory does not read ends the scan.
std::expected<Catalogue, Error> scan_install_catalogue(CatalogueSource& source,
                                                       const ModelFactsReader& read_model_facts);
// The same with the model reader (`read_model_facts`).
std::expected<Catalogue, Error> scan_install_catalogue(CatalogueSource& source);
// The scan of the opened main archive, every block through the store.
std::expected<Catalogue, Error> scan_install_catalogue(engine::AssetStore& store);
// Of the small models not chosen yet that have a texture named `model_name` or beginning with
// it and "_": the one with the most nodes, the later one on a tie.
const ScanModel* best_weapon_model(const std::vector<ScanModel>& models, const std::vector<assets::NameHash>& chosen,
                                   const std::map<assets::NameHash, std::string>& texture_names,
                                   std::string_view model_name);
// The catalogue from what the scan collected.
Catalogue catalogue_from_scan(const std::map<assets::NameHash, std::string>& texture_names,
                              const std::vector<ScanModel>& models);

}  // namespace kq::alpha::catalogue
