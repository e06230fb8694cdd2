/*
 * Loads sound bank records from the game archive as 16-bit sounds grouped by bank name, then picks
 * a few standard sounds from those banks by duration, channel count, key and loudness. Both
 * loaders walk the archive's sound bank assets, gather pairs of bank name and block, and pass them
 * to one shared step that sorts them, reads the blocks and fills the banks. The pickers work on
 * the filled banks alone and look them up by exact name. An archive block or directory that fails
 * to read ends the whole load with an error, while a bank entry that does not read is skipped.
 */
#include "kq-engine/audio/banks.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/sound/sound.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/audio/decode.hpp"
#include "kq-engine/audio/log_prefix.hpp"

namespace kq::engine {
namespace {

constexpr assets::NameHash kCollapseKey = 0x9204A89A;

// `letter` must be upper case, since adding 'a' - 'A' (32) to it gives the other accepted form.
// With 'P', "P12" and "p7" pass, while a lone "P" fails the size test.
bool is_tile(std::string_view part, char letter) {
  if (part.size() < 2 || (part[0] != letter && part[0] != letter + ('a' - 'A'))) return false;
  return all_ascii_digits(part.substr(1));
}

struct Candidate {
  std::string name;
  std::uint32_t block;
};

// Reads each candidate's block and appends its sound records to the bank of its name.
std::expected<std::vector<SoundBank>, AssetError> load_candidates(AssetStore& store,
                                                                  std::vector<Candidate> found) {
  // A stable sort by name alone keeps the blocks of one name in asset order, which fixes the order
  // of sounds inside a bank. The banks themselves therefore come back in name order, not in the
  // order they were asked for.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  // Two neighbouring assets of one name that lie in the same block become one candidate; otherwise
  // the block would be read twice and its sounds appended twice.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Candidate& a, const Candidate& b) {
                            return a.name == b.name && a.block == b.block;
                          }),
              found.end());
  std::vector<SoundBank> banks;
  for (const Candidate& c : found) {
    auto bytes = assets::read_wad_block(store.archive, c.block);
    // Returning here drops the banks filled so far, so a caller gets either the complete list or
    // an error.
    if (!bytes) return std::unexpected(AssetError{AssetError::Wad{std::move(bytes.error())}});
    auto dir = assets::read_block_directory(*bytes);
    if (!dir) return std::unexpected(AssetError{AssetError::Block{dir.error()}});
    auto bank = std::find_if(banks.begin(), banks.end(),
                             [&](const SoundBank& b) { return b.name == c.name; });
    // The bank is added before its entries are read, so a matched name gives a bank even when none
    // of its entries read; its sounds are then empty.
    if (bank == banks.end()) {
      banks.push_back(SoundBank{c.name, assets::hash_name(c.name), {}});
      // push_back may move the vector's storage, so the iterator has to be taken again.
      bank = banks.end() - 1;
    }
    // Every sound bank entry of the block goes to this candidate's bank, whichever asset the entry
    // belongs to.
    for (const auto& entry : dir->entries) {
      if (entry.type != kSoundBankType) continue;
      auto records = assets::read_sound_bank(assets::block_bytes(*dir, entry));
      if (!records) continue;  // streamed banks and blocks that do not read
      for (const auto& r : records->sounds) {
        bank->sounds.push_back(pcm16_samples(r.samples, r.id, r.sample_rate, r.channels));
      }
    }
  }
  return banks;
}

// Calls `visit` with the path of every sound bank asset and the block it lies in.
void for_each_bank_asset(const AssetStore& store,
                         const std::function<void(const std::string&, std::uint32_t)>& visit) {
  const auto& a = store.archive;
  for (const auto& asset : a.assets) {
    if (asset.type_index >= a.types.size() || a.types[asset.type_index] != kSoundBankType) continue;
    if (asset.primary >= a.blocks.size()) continue;
    visit(a.blocks[asset.primary].path, asset.primary);
  }
}

// The loudest fitting sound of a bank, the later one winning a tie.
std::optional<PcmSound> loudest(std::span<const SoundBank> banks, std::string_view bank,
                                const std::function<bool(const PcmSound&)>& fits) {
  std::optional<PcmSound> best;
  float best_rms = 0.0f;
  for (const PcmSound& s : bank_sounds_by_name(banks, bank)) {
    // Sounds without a whole frame are dropped before `fits` sees them, so the predicates can use
    // the duration without testing for this.
    if (!sound_has_frames(s) || !fits(s)) continue;
    const float rms = sound_rms(s);
    // The first fitting sound is taken whatever its level. After that, levels 0.2, 0.5, 0.5 end on
    // the third sound.
    if (!best || total_cmp(rms, best_rms) >= 0) {
      best = s;
      best_rms = rms;
    }
  }
  return best;
}

// An empty pick writes nothing here, so a caller that wants the absence logged must do it itself.
void log_pick(std::string_view what, const std::optional<PcmSound>& s) {
  if (s)
    log_line(kq::format("{}{} {:08x} ({:.2} s)", kSoundPrefix, what, s->key, sound_duration(*s)));
}

std::expected<std::vector<SoundBank>, AssetError> load_standard_banks(const GameInstall& install) {
  auto store = open_game_archive(install);
  if (!store) return std::unexpected(std::move(store.error()));
  return load_named_bank_samples(*store, kStandardBanks);
}

}  // namespace

// Works on views into `path` until the key is joined. For "snd\Amb_City_P0_Q12.x" the name is
// "Amb_City_P0_Q12", the last two parts are dropped and the key is "amb_city".
std::string asset_name_key(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The folder is already cut off, so a dot in a folder name has no effect. Only the last
  // extension goes: "a.b.c" becomes "a.b".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(0, dot);
  std::vector<std::string_view> parts = split_at(name, '_');
  // The order matters: "x_Q1_P2" keeps both parts. A name made of the pair alone ends as an empty
  // key.
  if (parts.size() >= 2 && is_tile(parts[parts.size() - 2], 'P') && is_tile(parts.back(), 'Q')) {
    parts.resize(parts.size() - 2);
  }
  std::string key;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) key += '_';
    key += parts[i];
  }
  return ascii_lower(key);
}

// Because the key has no tile suffix, tiles of one asset share a hash and end in one bank. A
// requested hash that matches no asset simply has no bank in the result; that is not an error.
std::expected<std::vector<SoundBank>, AssetError> load_bank_samples(
    AssetStore& store, std::span<const assets::NameHash> hashes) {
  std::vector<Candidate> found;
  for_each_bank_asset(store, [&](const std::string& path, std::uint32_t block) {
    std::string key = asset_name_key(path);
    if (std::find(hashes.begin(), hashes.end(), assets::hash_name(key)) != hashes.end()) {
      found.push_back(Candidate{std::move(key), block});
    }
  });
  return load_candidates(store, std::move(found));
}

std::expected<std::vector<SoundBank>, AssetError> load_named_bank_samples(
    AssetStore& store, std::span<const std::string_view> names) {
  std::vector<Candidate> found;
  for_each_bank_asset(store, [&](const std::string& path, std::uint32_t block) {
    for (std::string_view name : names) {
      if (path.find(name) != std::string::npos) {
        found.push_back(Candidate{std::string(name), block});
        // Stopping at the first match puts an asset in one bank at most, so when a path holds
        // several wanted names, the order of `names` decides. The match is case-sensitive.
        break;
      }
    }
  });
  return load_candidates(store, std::move(found));
}

// The result points into `banks` and is valid only as long as that storage is.
const SoundBank* find_bank(std::span<const SoundBank> banks, assets::NameHash hash) {
  for (const auto& b : banks) {
    if (b.hash == hash) return &b;
  }
  return nullptr;
}

std::span<const PcmSound> bank_sounds_by_name(std::span<const SoundBank> banks,
                                              std::string_view name) {
  for (const auto& b : banks) {
    if (b.name == name) return b.sounds;
  }
  return {};
}

// Both limits are inclusive. An absent bank gives an empty span to choose from, and so an empty
// result.
std::optional<PcmSound> pick_tank_gun_shot(std::span<const SoundBank> banks) {
  auto shot = loudest(banks, "wpn_tankgun", [](const PcmSound& s) {
    const float d = sound_duration(s);
    return d >= 0.4f && d <= 4.0f;
  });
  log_pick("tank gun", shot);
  return shot;
}

std::vector<PcmSound> ambience_sounds(std::span<const PcmSound> sounds) {
  std::vector<PcmSound> out;
  for (const auto& s : sounds) {
    if (sound_has_frames(s) && sound_duration(s) <= 8.0f) out.push_back(s);
  }
  return out;
}

StandardSounds load_sound_banks(const GameInstall& install) {
  auto banks = load_standard_banks(install);
  if (!banks) {
    log_line(kq::format("{}no weapon or ambient sounds ({})", kSoundPrefix, banks.error()));
    return {};
  }
  // Each pick stands alone: a bank that is absent or has no fitting sound leaves only its own
  // field empty.
  StandardSounds out;
  out.rifle_shot = loudest(*banks, "wpn_assaultrifle", [](const PcmSound& s) {
    return s.channels == 1 && sound_duration(s) < 0.6f;
  });
  out.rocket_shot =
      loudest(*banks, "wpn_rpg", [](const PcmSound& s) { return sound_duration(s) < 1.5f; });
  out.artillery = loudest(*banks, "support_artillery", [](const PcmSound& s) {
    const float d = sound_duration(s);
    return s.channels == 1 && d >= 1.5f && d <= 3.0f;
  });
  out.tank_gun = pick_tank_gun_shot(*banks);
  out.grenade_launcher_shot = loudest(*banks, "wpn_grenadelauncher",
                                      [](const PcmSound& s) { return sound_duration(s) < 1.2f; });
  log_pick("grenade launcher", out.grenade_launcher_shot);
  // The key selects the sound here; loudness only decides if several records carry that key.
  out.collapse =
      loudest(*banks, "bulding_destruct", [](const PcmSound& s) { return s.key == kCollapseKey; });
  log_pick("collapse", out.collapse);
  out.city_ambience = ambience_sounds(bank_sounds_by_name(*banks, "amb_citymed"));
  out.jungle_ambience = ambience_sounds(bank_sounds_by_name(*banks, "amb_jungle"));
  return out;
}

// Runs the full load, with its logging, on every call. The ambience lists are not counted, so the
// result lies between 0 and 6.
std::uint32_t probe_sound_banks(const GameInstall& install) {
  const StandardSounds s = load_sound_banks(install);
  std::uint32_t n = 0;
  for (const auto* one : {&s.rifle_shot, &s.rocket_shot, &s.artillery, &s.tank_gun,
                          &s.grenade_launcher_shot, &s.collapse}) {
    n += one->has_value() ? 1 : 0;
  }
  return n;
}

void load_tank_gun_sound(const GameInstall& install) {
  auto store = open_game_archive(install);
  if (!store) {
    log_line(kq::format("{}no tank gun ({})", kSoundPrefix, store.error()));
    return;
  }
  // This must stay the name that pick_tank_gun_shot looks up, since a loaded bank is named after
  // the request.
  constexpr std::string_view kName[] = {"wpn_tankgun"};
  auto banks = load_named_bank_samples(*store, kName);
  if (!banks) {
    log_line(kq::format("{}no tank gun ({})", kSoundPrefix, banks.error()));
    return;
  }
  if (!pick_tank_gun_shot(*banks))
    log_line(kq::format("{}no tank gun shot in wpn_tankgun", kSoundPrefix));
}

}  // namespace kq::engine
