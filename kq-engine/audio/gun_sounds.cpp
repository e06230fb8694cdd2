/*
 * Reads the Sounds table and answers which sound ID a gun plays when it fires, loops, reloads or
 * raises a named event. load_gun_sounds fetches and decodes the table, and build_gun_sounds sorts
 * its rows into three maps: one sound per set and event, numbered variants, and reload sounds by
 * weapon. The query functions then just read those maps, and an empty result means there is no
 * sound. gun_sound_ids lists what has to be loaded beforehand. Names are compared as hashes
 * throughout.
 */
#include "kq-engine/audio/gun_sounds.hpp"

#include <algorithm>
#include <set>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_error.hpp"

namespace kq::engine {
namespace {

using assets::hash_name;
using assets::kWildcardHash;
using assets::NameHash;

constexpr NameHash kFire = hash_name("weapon_fire");
constexpr NameHash kFireNpc = hash_name("weapon_fire_npc");
constexpr NameHash kLoop = hash_name("weapon_loop");
constexpr NameHash kLoopNpc = hash_name("weapon_loop_npc");
constexpr NameHash kGrapple = hash_name("grapple_fire");
constexpr NameHash kReload = hash_name("reload");
// The events whose sounds gun_sound_ids gathers. kReload is left out because reload sounds have a
// map of their own, which is added whole.
constexpr NameHash kWeaponEvents[] = {kFire,
                                      kFireNpc,
                                      kLoop,
                                      kLoopNpc,
                                      hash_name("weapon_fire_tail"),
                                      kGrapple,
                                      hash_name("equip_pickup")};
// The highest numbered variant recognised: build_gun_sounds knows the names variant_1 to
// variant_16, and gun_sound_sets counts no further.
constexpr std::uint32_t kMaxVariant = 16;

std::optional<std::uint32_t> lookup(const GunSounds& g, NameHash set, NameHash event) {
  auto it = g.fire.find({set, event});
  if (it == g.fire.end()) return std::nullopt;
  return it->second;
}

// The asset of that name hash, read with the type its record gives.
std::expected<std::vector<std::uint8_t>, AssetError> read_named_asset(AssetStore& store,
                                                                      NameHash name) {
  const auto& a = store.archive;
  const auto record =
      std::find_if(a.assets.begin(), a.assets.end(), [&](const auto& r) { return r.name == name; });
  // The type index comes from the file, so it is checked against the type list before it is used.
  if (record == a.assets.end() || record->type_index >= a.types.size()) {
    return std::unexpected(AssetError{AssetError::Missing{"asset", name}});
  }
  const NameHash type = a.types[record->type_index];
  auto blocks = assets::asset_blocks(a, name);
  // Sorting brings repeated block numbers together for unique, so no block is read twice, and the
  // lowest one is tried first.
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (std::uint32_t b : blocks) {
    auto bytes = assets::read_wad_block(store.archive, b);
    // A block that fails to read ends the search with its error; later blocks are not tried.
    if (!bytes) return std::unexpected(AssetError{AssetError::Wad{std::move(bytes.error())}});
    auto dir = assets::read_block_directory(*bytes);
    if (!dir) return std::unexpected(AssetError{AssetError::Block{dir.error()}});
    // The entry is copied into a vector of its own, because the block's bytes are released when
    // this pass of the loop ends.
    if (auto found = assets::find_block_entry(*dir, name, type))
      return std::vector<std::uint8_t>(found->begin(), found->end());
  }
  return std::unexpected(AssetError{AssetError::Missing{"asset", name}});
}

}  // namespace

void gun_sound_name_step(std::uint32_t first, std::uint32_t last,
                         std::map<NameHash, std::uint32_t>& out) {
  // The counter is 64 bits wide so that the loop ends even if last is the largest 32-bit value.
  for (std::uint64_t n = first; n <= last; ++n)
    out[hash_name("variant_" + std::to_string(n))] = static_cast<std::uint32_t>(n);
}

void gun_sound_sets(std::map<SoundSetEvent, std::map<std::uint32_t, std::uint32_t>>&& source,
                    const std::map<SoundSetEvent, bool>& excluded,
                    std::map<SoundSetEvent, std::vector<std::uint32_t>>& out) {
  for (auto& [pair, numbered] : source) {
    // A pair with a default sound gets no variants, so the default is what gun_fire_sound finds
    // for it.
    if (excluded.contains(pair)) continue;
    std::vector<std::uint32_t> list;
    for (std::uint32_t n = 1; n <= kMaxVariant; ++n) {
      auto it = numbered.find(n);
      // Numbers must run on from 1 without a gap: with 1, 2 and 4 present the list has two
      // entries, and without 1 the pair is left out.
      if (it == numbered.end()) break;
      list.push_back(it->second);
    }
    if (!list.empty()) out[pair] = std::move(list);
  }
  // Taking the map by rvalue reference does not empty it, so it is cleared here.
  source.clear();
}

std::optional<GunSounds> build_gun_sounds(const assets::TypedTable& table) {
  const auto set_col = assets::find_column(table, "SoundSet");
  const auto event_col = assets::find_column(table, "EventHandle");
  const auto param_col = assets::find_column(table, "Param");
  const auto id_col = assets::find_column(table, "SoundID");
  if (!set_col || !event_col || !param_col || !id_col) return std::nullopt;

  std::map<NameHash, std::uint32_t> variant_numbers;
  gun_sound_name_step(1, kMaxVariant, variant_numbers);

  GunSounds g;
  std::map<SoundSetEvent, bool> has_default;
  std::map<SoundSetEvent, std::map<std::uint32_t, std::uint32_t>> numbered;
  for (std::uint32_t row = 0; row < table.rows; ++row) {
    const NameHash s = assets::cell_value(table, row, *set_col);
    const NameHash e = assets::cell_value(table, row, *event_col);
    const NameHash p = assets::cell_value(table, row, *param_col);
    const std::uint32_t d = assets::cell_value(table, row, *id_col);
    // An ID of 0 or the wildcard names no sound; skipping it first keeps such a row from becoming
    // a default.
    if (d == 0 || d == kWildcardHash) continue;
    if (s == kWildcardHash) {
      // Rows for any sound set matter just for reloads, where the parameter is the weapon.
      // try_emplace keeps a weapon's first row, and other rows with a wildcard set are dropped.
      if (e == kReload && p != kWildcardHash) g.reload.try_emplace(p, d);
      continue;
    }
    const SoundSetEvent pair{s, e};
    if (auto v = variant_numbers.find(p); v != variant_numbers.end())
      numbered[pair].try_emplace(v->second, d);
    if (p == kWildcardHash) {
      // The pair's first "*" row is its default, whatever came before it.
      if (!has_default.contains(pair)) {
        g.fire[pair] = d;
        has_default[pair] = true;
      }
    } else if (!has_default.contains(pair)) {
      // Until a default turns up, the pair's first row with a specific parameter stands in for it.
      g.fire.try_emplace(pair, d);
    }
  }
  // Needs the complete has_default map, so it runs after the last row: a "*" row may follow the
  // variants it overrides.
  gun_sound_sets(std::move(numbered), has_default, g.variants);
  return g;
}

std::expected<GunSounds, std::string> load_gun_sounds(AssetStore& store) {
  auto bytes = read_named_asset(store, hash_name("Sounds"));
  if (!bytes) return std::unexpected(kq::display(bytes.error()));
  auto table = assets::read_typed_table(*bytes);
  if (!table) return std::unexpected(kq::display(table.error()));
  auto g = build_gun_sounds(*table);
  if (!g) return std::unexpected(std::string("the Sounds table lacks a column"));
  return std::move(*g);
}

std::expected<GunSounds, std::string> load_gun_sounds(const GameInstall& install) {
  auto store = open_game_archive(install);
  if (!store) return std::unexpected(kq::display(store.error()));
  return load_gun_sounds(*store);
}

std::optional<std::uint32_t> gun_fire_sound(const GunSounds& g, NameHash set, bool npc,
                                            std::uint32_t shooter) {
  const NameHash event = npc ? kFireNpc : kFire;
  if (auto v = g.variants.find({set, event}); v != g.variants.end() && !v->second.empty()) {
    // The same shooter keeps the same variant: with 3 variants, shooter 5 gets index 2. The test
    // for an empty list above also guards this division.
    return v->second[shooter % v->second.size()];
  }
  if (npc) {
    // An NPC without a fire sound of its own falls back to the ordinary one below.
    if (auto d = lookup(g, set, kFireNpc)) return d;
  }
  return lookup(g, set, kFire);
}

std::optional<std::uint32_t> gun_loop_sound(const GunSounds& g, NameHash set, bool npc) {
  // A set with a sound for single shots has no loop, so the two are not played over each other.
  // The NPC fire sound counts here just for an NPC.
  const bool shoots =
      (npc && lookup(g, set, kFireNpc)) || lookup(g, set, kFire) || lookup(g, set, kGrapple);
  if (shoots) return std::nullopt;
  if (npc) {
    if (auto d = lookup(g, set, kLoopNpc)) return d;
  }
  return lookup(g, set, kLoop);
}

std::optional<std::uint32_t> gun_event_sound(const GunSounds& g, NameHash set,
                                             std::string_view event) {
  return lookup(g, set, hash_name(event));
}

std::optional<std::uint32_t> reload_sound(const GunSounds& g, NameHash weapon) {
  auto it = g.reload.find(weapon);
  if (it == g.reload.end()) return std::nullopt;
  return it->second;
}

// Gathers the IDs of the listed events from singles and variants, then adds all extras whatever
// the events. Repeats are left in for the caller to remove.
std::vector<std::uint32_t> gun_sound_row_step(const std::map<SoundSetEvent, std::uint32_t>& singles,
                                              const std::map<SoundSetEvent, std::vector<std::uint32_t>>& variants,
                                              const std::map<NameHash, std::uint32_t>& extras,
                                              std::span<const NameHash> events) {
  const auto listed = [&](NameHash e) { return std::find(events.begin(), events.end(), e) != events.end(); };
  std::vector<std::uint32_t> out;
  for (const auto& [pair, id] : singles) {
    if (listed(pair.second)) out.push_back(id);
  }
  for (const auto& [pair, ids] : variants) {
    if (listed(pair.second)) out.insert(out.end(), ids.begin(), ids.end());
  }
  for (const auto& [key, id] : extras) out.push_back(id);
  return out;
}

// The variants are loaded with the single sounds, so every shooter's shot can play.
std::vector<std::uint32_t> gun_sound_ids(const GunSounds& g) {
  auto ids = gun_sound_row_step(g.fire, g.variants, g.reload, kWeaponEvents);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace kq::engine
