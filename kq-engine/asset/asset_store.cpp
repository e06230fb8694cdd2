/*
 * Reads assets out of a WAD archive through a cache of decoded blocks. The by-name readers share
 * walk_blocks, which turns a name into block indices, fetches each block through cache_lookup and
 * hands its parsed directory to a visitor. Visitors copy out the bytes they keep, so results do
 * not depend on the cache afterwards. Models load in two steps, read_model_bytes and then
 * load_model_asset, while load_texture gathers, decodes and converts in one call.
 */
#include "kq-engine/asset/asset_store.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/texture.hpp"
#include "kq-core/fatal.hpp"

namespace kq::engine {

AssetStore::AssetStore(assets::WadArchive archive, std::uint64_t budget)
    : archive(std::move(archive)), budget_(budget) {}

// A hit refreshes the entry's last use; a miss reads and decodes the block, then may evict others.
// A failed read is not cached, so the next call tries again, though the clock has still moved.
std::expected<SharedBlock, AssetError> AssetStore::cache_lookup(std::uint32_t block) {
  ++clock_;
  if (auto it = cache_.find(block); it != cache_.end()) {
    it->second.last_use = clock_;
    return it->second.bytes;
  }
  auto bytes = assets::read_wad_block(archive, block);
  if (!bytes) return std::unexpected(AssetError{AssetError::Wad{std::move(bytes.error())}});
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  cached_bytes_ += shared->size();
  cache_.emplace(block, Entry{clock_, shared});
  // Runs after the insert, when the new block has the highest last use, so older blocks go first
  // and the new one stays even if it alone exceeds the budget.
  evict_over_budget();
  return shared;
}

// Each lookup has its own clock value, so last uses do not tie and the map's order has no effect.
// With a budget of 100 and blocks of 60, 30 and 50 loaded in that order, the sum of 140 drops the
// 60 and stops at 80.
void AssetStore::evict_over_budget() {
  while (cached_bytes_ > budget_ && cache_.size() >= 2) {
    auto victim = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (victim == cache_.end() || it->second.last_use < victim->second.last_use) victim = it;
    }
    if (victim == cache_.end()) kq::fatal_stop("cache is not empty");
    cached_bytes_ -= victim->second.bytes->size();
    cache_.erase(victim);
  }
}

void debug_fmt(DebugFormatter& f, const AssetMember& m) {
  f.record("AssetMember").field("type", m.type).field("name", m.name).field("len", m.len).finish();
}

std::vector<std::uint32_t> asset_block_indices(const assets::WadTables& archive, std::uint32_t name) {
  return assets::asset_blocks(archive, name);
}

namespace {

// Visits the named asset's blocks once each, in ascending order, with their directories. A
// block that does not read or a directory that does not parse ends the walk.
template <class Visit>
std::expected<void, AssetError> walk_blocks(AssetStore& store, std::uint32_t name, Visit&& visit) {
  auto blocks = asset_block_indices(store.archive, name);
  // unique removes only adjacent repeats, so the sort must come first: 7, 3, 7 becomes 3, 7. The
  // ascending order also decides which copy counts as first or last for the visitors.
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (std::uint32_t b : blocks) {
    // This shared handle keeps the block alive while the visitor runs, even if the cache drops it.
    // It ends with the iteration, so a visitor must copy what it keeps.
    auto bytes = store.cache_lookup(b);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto dir = assets::read_block_directory(assets::Bytes((*bytes)->data(), (*bytes)->size()));
    if (!dir) return std::unexpected(AssetError{AssetError::Block{std::move(dir.error())}});
    visit(b, *dir);
  }
  return {};
}

std::vector<std::uint8_t> copy_of(assets::Bytes bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

std::expected<std::vector<std::uint8_t>, AssetError> read_asset_bytes(AssetStore& store,
                                                                      std::uint32_t name,
                                                                      std::uint32_t type) {
  std::optional<std::vector<std::uint8_t>> found;
  auto walked = walk_blocks(store, name, [&](std::uint32_t, const assets::BlockDirectory& dir) {
    // The first match, from the lowest block index, wins. The walk still goes through the
    // remaining blocks, so an unreadable later one fails the call even after a match.
    if (found) return;
    if (auto bytes = assets::find_block_entry(dir, name, type, 0)) found = copy_of(*bytes);
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!found) return std::unexpected(AssetError{AssetError::Missing{"asset", name}});
  return std::move(*found);
}

// Takes members of the type under any name, not just `name`. Finding none gives an empty list
// rather than a Missing error.
std::expected<std::vector<std::vector<std::uint8_t>>, AssetError> cached_asset_bytes(
    AssetStore& store, std::uint32_t name, std::uint32_t type) {
  std::vector<std::vector<std::uint8_t>> out;
  // Lives outside the visitor so that repeats are caught across blocks, not just within one.
  std::unordered_set<std::uint32_t> seen;
  auto walked = walk_blocks(store, name, [&](std::uint32_t, const assets::BlockDirectory& dir) {
    for (const auto& e : dir.entries) {
      if (e.type != type || e.variant != 0) continue;
      if (!seen.insert(e.name).second) continue;
      out.push_back(copy_of(assets::block_bytes(dir, e)));
    }
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return out;
}

// Keeps repeats: a member present in two blocks is listed twice, in block order.
std::expected<std::vector<AssetMember>, AssetError> asset_members(AssetStore& store,
                                                                  std::uint32_t name) {
  std::vector<AssetMember> out;
  auto walked = walk_blocks(store, name, [&](std::uint32_t, const assets::BlockDirectory& dir) {
    for (const auto& e : dir.entries) {
      if (e.variant == 0) out.push_back({e.type, e.name, e.size});
    }
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return out;
}

std::expected<ModelBytes, AssetError> read_model_bytes(AssetStore& store, std::uint32_t name) {
  std::optional<std::vector<std::uint8_t>> main;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> parts;
  auto walked = walk_blocks(store, name, [&](std::uint32_t, const assets::BlockDirectory& dir) {
    for (const auto& e : dir.entries) {
      if (e.type != kModelType || e.name != name) continue;
      if (e.variant == 0) {
        main = copy_of(assets::block_bytes(dir, e));  // the last main row wins
      } else {
        parts.emplace_back(e.variant, copy_of(assets::block_bytes(dir, e)));
      }
    }
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!main) return std::unexpected(AssetError{AssetError::Missing{"model", name}});
  // Parts arrive in block order, so they are sorted by key here; the stable sort leaves parts with
  // equal keys in the order they were met.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ModelBytes out{std::move(*main), {}, name};
  out.parts.reserve(parts.size());
  for (auto& p : parts) out.parts.push_back(std::move(p.second));
  return out;
}

// Adds the parts to the one model in their stored order. The first part that fails discards the
// whole model, and the error carries the model's hash.
std::expected<assets::Model, AssetError> load_model_asset(const ModelBytes& model) {
  auto m = assets::read_model(model.bytes);
  if (!m) return std::unexpected(AssetError{AssetError::Model{model.hash, std::move(m.error())}});
  for (const auto& part : model.parts) {
    auto added = assets::read_model_info(*m, part);
    if (!added) return std::unexpected(AssetError{AssetError::Model{model.hash, std::move(added.error())}});
  }
  return std::move(*m);
}

// Reads one digit only: "a_Q2.x" gives 2 and "a_Q12" gives 1. A last "_Q" with no digit after it
// gives nothing, even if an earlier one has a digit.
std::optional<std::uint32_t> parse_tile_suffix(std::string_view path) {
  const auto at = path.rfind("_Q");
  if (at == std::string_view::npos || at + 2 >= path.size()) return std::nullopt;
  const char c = path[at + 2];
  if (c < '0' || c > '9') return std::nullopt;
  return static_cast<std::uint32_t>(c - '0');
}

bool is_cutout_level(std::span<const std::uint8_t> rgba) {
  // Without this an empty level would pass, since both comparisons below hold at zero pixels.
  if (rgba.size() < 4) return false;
  const std::uint64_t pixels = rgba.size() / 4;
  std::uint64_t transparent = 0, partial = 0;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint8_t a = rgba[i * 4 + 3];
    if (a < 128) ++transparent;
    if (a >= 32 && a <= 223) ++partial;
  }
  // Multiplying avoids rounding: 4096 pixels need at least 41 transparent and at most 1433
  // partial. Alphas from 32 to 127 count as both.
  return transparent * 100 >= pixels && partial * 100 <= pixels * 35;
}

std::expected<TextureImage, AssetError> load_texture(AssetStore& store, std::uint32_t name,
                                                     std::uint32_t max_size) {
  std::optional<std::vector<std::uint8_t>> header;
  std::array<std::optional<std::vector<std::uint8_t>>, 3> tiers;
  auto walked = walk_blocks(store, name, [&](std::uint32_t b, const assets::BlockDirectory& dir) {
    const auto tier = parse_tile_suffix(store.archive.blocks[b].path);
    for (const auto& e : dir.entries) {
      if (e.type != kTextureType || e.name != name) continue;
      const assets::Bytes member = assets::block_bytes(dir, e);
      auto tree = assets::parse_ucfx(member);
      if (!tree) continue;  // not a texture file: skipped, not reported
      if (assets::find_section(*tree, "INFO")) {
        header = copy_of(member);
      } else if (auto body = assets::find_section(*tree, "BODY")) {
        // Bodies from blocks with no tier digit, or one above 2, are ignored. A later body for the
        // same tier replaces the earlier one.
        if (tier && *tier <= 2) tiers[*tier] = copy_of(*body);
      }
    }
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!header) return std::unexpected(AssetError{AssetError::Missing{"texture", name}});

  auto texture_error = [&](assets::TextureError e) {
    return std::unexpected(AssetError{AssetError::Texture{name, std::move(e)}});
  };
  auto texture = assets::read_texture(*header);
  if (!texture) return texture_error(std::move(texture.error()));

  std::array<std::optional<assets::Bytes>, 3> chunks;
  for (std::size_t i = 0; i < 3; ++i) {
    if (tiers[i]) chunks[i] = assets::Bytes(tiers[i]->data(), tiers[i]->size());
  }
  // Declared outside the branch so that the joined bytes last until the final level is converted.
  std::vector<std::uint8_t> chain;
  std::vector<assets::MipImage> mips;
  if (auto joined = assets::assemble_texture_tiers(*texture, chunks)) {
    chain = std::move(*joined);
    auto cut = assets::chain_mips(*texture, chain);
    if (!cut) return texture_error(std::move(cut.error()));
    mips = std::move(*cut);
  } else {
    mips = assets::resident_mips(*texture);  // the streamed tiers are not all there
  }

  const std::uint32_t limit = std::max<std::uint32_t>(max_size, 1);
  // Relies on the levels running from largest to smallest. With widths 1024, 512, 256 and a limit
  // of 600 it picks 512. Height is not checked.
  auto first = std::find_if(mips.begin(), mips.end(), [&](const auto& m) { return m.width <= limit; });
  if (first == mips.end()) return std::unexpected(AssetError{AssetError::Missing{"texture mip", name}});

  TextureImage out;
  out.width = first->width;
  out.height = first->height;
  for (auto it = first; it != mips.end(); ++it) {
    if (it != first) {
      const auto& prev = *(it - 1);
      // Each level must be half the one before, rounded down but at least 1, so 8x2 is followed by
      // 4x1 and then 2x1. The first break in that chain ends the list without an error.
      if (it->width != std::max<std::uint32_t>(prev.width / 2, 1) ||
          it->height != std::max<std::uint32_t>(prev.height / 2, 1))
        break;
    }
    auto rgba = assets::mip_to_rgba8(*it, texture->info.format);
    if (!rgba) return texture_error(std::move(rgba.error()));
    out.mips.push_back(std::move(*rgba));
  }
  // The front level exists because the loop either converted it or returned. Dxt1 textures are
  // never marked as cutout, whatever their alpha.
  out.cutout = texture->info.format != assets::PixelFormat::Dxt1 && is_cutout_level(out.mips.front());
  return out;
}

}  // namespace kq::engine
