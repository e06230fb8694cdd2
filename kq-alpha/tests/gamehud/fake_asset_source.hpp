/*
 * Stands in for the archives behind the HUD's asset code: tests fill the two maps, and the
 * counters show how often the code under test really went to the source.
 */
#pragma once
// An asset source held in memory that counts its reads.
#include <map>
#include <utility>

#include "kq-alpha/gamehud/hud_assets.hpp"

namespace kq::alpha::gamehud::testing {

class FakeAssetSource final : public HudAssetSource {
 public:
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> members;  // (type, name)
  std::map<std::uint32_t, engine::TextureImage> textures;
  int member_reads = 0;
  int texture_loads = 0;

  std::expected<std::vector<std::uint8_t>, engine::AssetError> read_member(std::uint32_t type,
                                                                          std::uint32_t name) override {
    // Counted before the lookup, so a miss counts as a read too; cache tests depend on that.
    ++member_reads;
    auto it = members.find({type, name});
    if (it == members.end()) return std::unexpected(engine::AssetError{engine::AssetError::Missing{"asset", name}});
    return it->second;
  }
  // The second argument is ignored: textures are found by name alone.
  std::expected<engine::TextureImage, engine::AssetError> load_texture(std::uint32_t name, std::uint32_t) override {
    ++texture_loads;
    auto it = textures.find(name);
    if (it == textures.end()) return std::unexpected(engine::AssetError{engine::AssetError::Missing{"texture", name}});
    return it->second;
  }
};

}  // namespace kq::alpha::gamehud::testing
