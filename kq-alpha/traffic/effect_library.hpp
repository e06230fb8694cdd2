#pragma once
// Every particle effect of the game's archive, loaded once at scene set-up: the effects
// dictionary, then each effect member decoded and built into its emitters. An effect that
// does not decode is logged and left out; the rest still load.
#include <array>
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/particles/emitter_build.hpp"
#include "kq-engine/particles/particles.hpp"

namespace kq::alpha::traffic {

inline constexpr std::uint32_t kEffectsDictionaryType = 0x86bf6c5b;
inline constexpr std::uint32_t kEffectsDictionaryName = 0xfa46d8a8;
inline constexpr std::uint32_t kEffectType = 0x5608bd5a;

using EffectsDictionary = std::unordered_map<std::uint32_t, std::array<std::uint32_t, 4>>;

struct EffectLibrary {
  engine::Effects effects;  // by effect name hash
  EffectsDictionary dictionary;
  engine::AtlasTable textures;  // the particle set-up's, handed back as it came
};

std::expected<EffectLibrary, engine::AssetError> load_effect_textures(engine::AssetStore& store,
                                                                      engine::AtlasTable textures);

// The name hashes of the archive's effect members, in directory order.
std::vector<std::uint32_t> effect_member_names(const assets::WadTables& archive);

}  // namespace kq::alpha::traffic
