#pragma once
// The program's one way to the game's assets: an opened WAD archive with a byte-budgeted cache
// of its decoded blocks (least recently used first out), reads by name hash and type hash, and
// the typed loads of model bytes, models and RGBA8 textures. Each thread that reads assets
// opens its own store; cached block bytes are immutable and may outlive their eviction.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-engine/asset/asset_error.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kModelType = 0x5B724250;    // "model"
inline constexpr std::uint32_t kTextureType = 0xF011157A;  // "texture"
inline constexpr std::uint64_t kAssetCacheBudget = 268'435'456;  // 256 MiB of decoded blocks

using SharedBlock = std::shared_ptr<const std::vector<std::uint8_t>>;

class AssetStore {
 public:
  // An empty cache over an opened archive. The budget is fixed for the program's stores; a
  // smaller one lets tests reach eviction with small blocks.
  explicit AssetStore(assets::WadArchive archive, std::uint64_t budget = kAssetCacheBudget);

  // The decoded bytes of one block through the cache. Every call advances the clock.
  std::expected<SharedBlock, AssetError> cache_lookup(std::uint32_t block);

  std::uint64_t clock() const { return clock_; }
  // Kept in 64 bits so that a block that takes the sum past the budget cannot wrap it.
  std::uint64_t cached_bytes() const { return cached_bytes_; }
  std::uint64_t budget() const { return budget_; }
  std::size_t cached_blocks() const { return cache_.size(); }
  bool is_cached(std::uint32_t block) const { return cache_.contains(block); }

  assets::WadArchive archive;

 private:
  struct Entry {
    std::uint64_t last_use = 0;
    SharedBlock bytes;
  };
  void evict_over_budget();

  std::unordered_map<std::uint32_t, Entry> cache_;
  std::uint64_t clock_ = 0;
  std::uint64_t cached_bytes_ = 0;
  std::uint64_t budget_ = kAssetCacheBudget;
};

struct AssetMember {
  std::uint32_t type = 0;
  std::uint32_t name = 0;
  std::uint32_t len = 0;
  friend bool operator==(const AssetMember&, const AssetMember&) = default;
};
void debug_fmt(DebugFormatter& f, const AssetMember& m);

struct ModelBytes {
  std::vector<std::uint8_t> bytes;               // the main member
  std::vector<std::vector<std::uint8_t>> parts;  // the extra parts, by ascending part key
  std::uint32_t hash = 0;
  friend bool operator==(const ModelBytes&, const ModelBytes&) = default;
};

struct TextureImage {
  std::vector<std::vector<std::uint8_t>> mips;  // RGBA8, the largest level first
  std::uint32_t width = 0;                      // of the first level
  std::uint32_t height = 0;
  bool cutout = false;  // the alpha channel suits alpha testing
  bool premultiplied = false;  // never set by this loader
};

// The asset table's blocks for a name: each row's first block, then its further blocks that
// are in use, in table order; repeats kept.
std::vector<std::uint32_t> asset_block_indices(const assets::WadTables& archive, std::uint32_t name);

std::expected<std::vector<std::uint8_t>, AssetError> read_asset_bytes(AssetStore& store,
                                                                      std::uint32_t name,
                                                                      std::uint32_t type);
// Every main member of the type in the named asset's blocks, the first of each member name.
std::expected<std::vector<std::vector<std::uint8_t>>, AssetError> cached_asset_bytes(
    AssetStore& store, std::uint32_t name, std::uint32_t type);
std::expected<std::vector<AssetMember>, AssetError> asset_members(AssetStore& store,
                                                                  std::uint32_t name);
std::expected<ModelBytes, AssetError> read_model_bytes(AssetStore& store, std::uint32_t name);
std::expected<assets::Model, AssetError> load_model_asset(const ModelBytes& model);

// The digit right after the last "_Q" of a block path: the texture tier that block holds.
std::optional<std::uint32_t> parse_tile_suffix(std::string_view path);
// The texture from the largest level whose width is at most `max_size` (0 counts as 1).
std::expected<TextureImage, AssetError> load_texture(AssetStore& store, std::uint32_t name,
                                                     std::uint32_t max_size);

// Whether an RGBA8 level suits alpha testing: at least 1 % of its pixels transparent and at
// most 35 % partly so.
bool is_cutout_level(std::span<const std::uint8_t> rgba);

}  // namespace kq::engine
