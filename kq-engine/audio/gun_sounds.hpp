#pragma once
// Weapon sound sets from the game's "Sounds" table: the shot sound of a gun (per shooter where
// the table gives variants), the loop of automatic guns without a single-shot sound, reload
// sounds, any named event of a set, and every sound id the sets use.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/typed_table.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::engine {

using SoundSetEvent = std::pair<assets::NameHash, assets::NameHash>;  // (sound set, event)

struct GunSounds {
  std::map<SoundSetEvent, std::uint32_t> fire;
  std::map<SoundSetEvent, std::vector<std::uint32_t>> variants;  // variant 1 first
  std::map<assets::NameHash, std::uint32_t> reload;              // by weapon key
};

// Inserts NameHash("variant_<n>") -> n for n in [first, last]; a later equal hash replaces.
void gun_sound_name_step(std::uint32_t first, std::uint32_t last,
                         std::map<assets::NameHash, std::uint32_t>& out);
// For each pair not excluded, the sounds of variants 1, 2, ... up to the first missing number
// (at most 16); a non-empty list goes into `out`, replacing any there. `source` is consumed.
void gun_sound_sets(std::map<SoundSetEvent, std::map<std::uint32_t, std::uint32_t>>&& source,
                    const std::map<SoundSetEvent, bool>& excluded,
                    std::map<SoundSetEvent, std::vector<std::uint32_t>>& out);

// Every sound id the weapon sound loader loads, unsorted: the single sounds whose event is
// listed, then every id of the variant lists whose event is listed, then the extra sounds;
// each map in its own order.
std::vector<std::uint32_t> gun_sound_row_step(const std::map<SoundSetEvent, std::uint32_t>& singles,
                                              const std::map<SoundSetEvent, std::vector<std::uint32_t>>& variants,
                                              const std::map<assets::NameHash, std::uint32_t>& extras,
                                              std::span<const assets::NameHash> events);

std::optional<GunSounds> build_gun_sounds(const assets::TypedTable& table);
std::expected<GunSounds, std::string> load_gun_sounds(const GameInstall& install);
std::expected<GunSounds, std::string> load_gun_sounds(AssetStore& store);

std::optional<std::uint32_t> gun_fire_sound(const GunSounds& g, assets::NameHash set, bool npc,
                                            std::uint32_t shooter);
std::optional<std::uint32_t> gun_loop_sound(const GunSounds& g, assets::NameHash set, bool npc);
std::optional<std::uint32_t> gun_event_sound(const GunSounds& g, assets::NameHash set,
                                             std::string_view event);
std::optional<std::uint32_t> reload_sound(const GunSounds& g, assets::NameHash weapon);
// Sorted, without repeats.
std::vector<std::uint32_t> gun_sound_ids(const GunSounds& g);

}  // namespace kq::engine
