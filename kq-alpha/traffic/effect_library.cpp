/*
 * Reads the effects dictionary first, because its rectangles are needed to build the emitters of
 * the effects that follow. A dictionary or member that cannot be read ends the load with an error,
 * while a member that reads but does not decode costs that effect alone. The texture table passes
 * through untouched and is separate from the atlas made here.
 */
#include "kq-alpha/traffic/effect_library.hpp"

#include <algorithm>
#include <bit>

#include "kq-assets/archive/layer.hpp"
#include "kq-assets/table/effect.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::traffic {

namespace {

// The dictionary's four words per key read as the atlas rectangle they hold.
engine::AtlasTable atlas_of(const EffectsDictionary& dictionary) {
  engine::AtlasTable out;
  for (const auto& [key, words] : dictionary) {
    // The words hold the bits of floats, so they are reinterpreted, not converted as integers
    // would be.
    out[key] = {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]),
                std::bit_cast<float>(words[3])};
  }
  return out;
}

}  // namespace

std::vector<std::uint32_t> effect_member_names(const assets::WadTables& archive) {
  std::vector<std::uint32_t> out;
  for (const auto& a : archive.assets) {
    // The range check keeps an entry with a bad type index from reading past the type list.
    // Repeated names are kept in the result.
    if (a.type_index < archive.types.size() && archive.types[a.type_index] == kEffectType) out.push_back(a.name);
  }
  return out;
}

std::expected<EffectLibrary, engine::AssetError> load_effect_textures(engine::AssetStore& store,
                                                                      engine::AtlasTable textures) {
  auto bytes = engine::read_asset_bytes(store, kEffectsDictionaryName, kEffectsDictionaryType);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto dictionary = assets::read_dict(*bytes);
  if (!dictionary) {
    return std::unexpected(engine::AssetError{engine::AssetError::Effect{
        kEffectsDictionaryType, assets::EffectError{assets::EffectError::Malformed{display(dictionary.error())}}}});
  }
  EffectLibrary library;
  library.dictionary = std::move(*dictionary);
  const engine::AtlasTable atlas = atlas_of(library.dictionary);
  auto names = effect_member_names(store.archive);
  // Sorting brings repeated names together for unique, so a name is read and built once, and the
  // load order does not depend on the directory.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (std::uint32_t name : names) {
    auto member = engine::read_asset_bytes(store, name, kEffectType);
    if (!member) return std::unexpected(std::move(member.error()));
    auto effect = assets::read_effects(*member);
    if (!effect) {
      log_line(format("effect {:08x}: {}", name, effect.error()));
      continue;
    }
    library.effects[name] = engine::build_emitters(name, *effect, atlas).first;
  }
  library.textures = std::move(textures);
  return library;
}

}  // namespace kq::alpha::traffic
