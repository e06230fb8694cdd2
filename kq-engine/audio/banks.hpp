#pragma once
// Sound banks of the main archive loaded by name hash or by name, and the program's standard
// sounds picked out of the standard banks by measuring them.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::engine {

// The archive type of sound banks (and the tag of their blocks).
inline constexpr assets::NameHash kSoundBankType = 0xF753F6D0;

struct SoundBank {
  std::string name;  // as requested
  assets::NameHash hash = 0;
  std::vector<PcmSound> sounds;  // in block and record order
};

struct StandardSounds {
  std::optional<PcmSound> rifle_shot, rocket_shot, artillery, tank_gun, grenade_launcher_shot,
      collapse;
  std::vector<PcmSound> city_ambience, jungle_ambience;
};

// The standard banks, in load order ("bulding_destruct" is spelled as the game spells it).
inline constexpr std::string_view kStandardBanks[] = {
    "wpn_assaultrifle",    "wpn_rpg",     "support_artillery", "wpn_tankgun",
    "wpn_grenadelauncher", "amb_citymed", "amb_jungle",        "bulding_destruct"};

// A sound bank asset's name key: the last path component without its extension (any
// extension, unlike the layer key of a block path), with a trailing P<digits>_Q<digits> tile
// pair in either case dropped, ASCII lower-cased.
std::string asset_name_key(std::string_view path);

std::expected<std::vector<SoundBank>, AssetError> load_bank_samples(
    AssetStore& store, std::span<const assets::NameHash> hashes);
// By names: an asset path equal to a wanted name or holding it.
std::expected<std::vector<SoundBank>, AssetError> load_named_bank_samples(
    AssetStore& store, std::span<const std::string_view> names);

const SoundBank* find_bank(std::span<const SoundBank> banks, assets::NameHash hash);
// The sounds of the first bank with exactly this name, or none.
std::span<const PcmSound> bank_sounds_by_name(std::span<const SoundBank> banks,
                                              std::string_view name);

// Never fails: a failure leaves the record empty, logged once.
StandardSounds load_sound_banks(const GameInstall& install);
// How many of the six standard single sounds were found.
std::uint32_t probe_sound_banks(const GameInstall& install);
std::optional<PcmSound> pick_tank_gun_shot(std::span<const SoundBank> banks);
// A developer probe: loads "wpn_tankgun" alone and logs the pick.
void load_tank_gun_sound(const GameInstall& install);
// The sounds fit for an ambience: at least one whole frame and at most 8 s.
std::vector<PcmSound> ambience_sounds(std::span<const PcmSound> sounds);

}  // namespace kq::engine
