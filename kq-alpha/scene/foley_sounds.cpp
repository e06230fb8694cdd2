/*
 * Reads the foley bank into a map by take id, then answers names by hashing likely spellings and
 * looking the hashes up. Load before the first lookup, since a name asked of an empty set is
 * cached as having no takes.
 */
#include "kq-alpha/scene/foley_sounds.hpp"

#include <string>

#include "kq-alpha/scene/sound_cues.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

FoleySounds load_foley_sounds(const engine::GameInstall& install) {
  FoleySounds out;
  auto store = engine::open_game_archive(install);
  if (!store) return out;
  const std::uint32_t bank = assets::hash_name("fol_shared");
  auto entry = load_sample_asset(*store, bank);
  if (!entry) return out;
  for (const engine::PcmSound& take : entry->sounds) out.sounds.insert_or_assign(take.key, take);
  return out;
}

std::span<const engine::PcmSound> load_numbered_sound_variants(FoleySounds& foley,
                                                               std::string_view name) {
  const std::uint32_t key = assets::hash_name(name);
  if (auto it = foley.variants.find(key); it != foley.variants.end()) return it->second;
  std::vector<std::string> candidates{std::string(name)};
  // For "step" and 3 this adds step_03, step_3 and step03; with the bare name there are 37
  // candidates.
  for (int n = 1; n <= 12; ++n) {
    candidates.push_back(kq::format("{}_{:02}", name, n));
    candidates.push_back(kq::format("{}_{}", name, n));
    candidates.push_back(kq::format("{}{:02}", name, n));
  }
  std::vector<engine::PcmSound> takes;
  for (const std::string& c : candidates) {
    auto it = foley.sounds.find(assets::hash_name(c));
    if (it == foley.sounds.end()) continue;
    // step_10 is both the first and the second form: a neighbour with the same id is dropped.
    if (!takes.empty() && takes.back().key == it->second.key) continue;
    takes.push_back(it->second);
  }
  // The span points into the cached vector. Adding other names doesn't move it, but it must not
  // outlive the foley set.
  return foley.variants.insert_or_assign(key, std::move(takes)).first->second;
}

}  // namespace kq::alpha::scene
