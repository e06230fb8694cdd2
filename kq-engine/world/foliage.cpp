/*
 * Writes a one-line census of an asset's blocks, hashes a list of names, and labels streamed
 * entities. The census goes over the asset's members twice: once to tally them by type, once to
 * pick out models that the world does not place. The functions share no state of their own.
 */
#include "kq-engine/world/foliage.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::engine {

namespace {

// Caps the keys printed; the count beside them still covers all unplaced models.
constexpr std::size_t kListedModels = 40;
constexpr std::uint32_t kFirstTreeEntity = 0xF0000000u;

struct Tally {
  std::uint32_t count = 0;
  std::uint32_t bytes = 0;
};

// A model counts as placed if either of the world's two placement containers refers to it.
std::unordered_set<std::uint32_t> placed_models(const World& world) {
  std::unordered_set<std::uint32_t> out;
  for (const auto& p : world.placed) out.insert(p.model_key);
  for (const auto& [id, p] : world.placed_by_id) out.insert(p.model_key);
  return out;
}

}  // namespace

void log_foliage_layer(AssetStore& store, const World& world, std::uint32_t asset) {
  auto members = asset_members(store, asset);
  if (!members) {
    log_line(kq::format("foliage census {:08x}: {}", asset, members.error()));
    return;
  }
  // Ordered by type hash, which the line lists ascending.
  std::map<std::uint32_t, Tally> tally;
  for (const auto& m : *members) {
    auto& t = tally[m.type];
    t.count += 1;
    t.bytes += m.len;  // wraps like the stored u32 counts it reports
  }
  std::string types = "[";
  for (const auto& [type, t] : tally) {
    // The opening bracket alone has size 1, so a longer string already holds an item.
    if (types.size() > 1) types += ", ";
    types += kq::format("({:08x}, {:08x}, {:08x})", type, t.count, t.bytes);
  }
  types += "]";
  const auto placed = placed_models(world);
  std::vector<std::uint32_t> unplaced;
  for (const auto& m : *members) {
    // A model block carrying the asset's own key is left out. Repeated members are kept, so the
    // count is of blocks, not distinct models.
    if (m.type == kModelType && m.name != asset && !placed.contains(m.name)) unplaced.push_back(m.name);
  }
  std::string listed = "[";
  for (std::size_t i = 0; i < std::min(unplaced.size(), kListedModels); ++i) {
    if (i > 0) listed += ", ";
    listed += kq::format("{:08x}", unplaced[i]);
  }
  listed += "]";
  log_line(kq::format("foliage census {:08x}: types (type, count, bytes) {}; {} models stored here that no layer places: {}",
                      asset, types, unplaced.size(), listed));
}

std::unordered_set<std::uint32_t> name_hash_set_from_list(std::string_view text) {
  std::unordered_set<std::uint32_t> out;
  // Nothing is trimmed: in "oak, elm" the second item keeps its leading space.
  for (std::string_view item : split_at(text, ',')) {
    if (!item.empty()) out.insert(assets::hash_name(item));
  }
  return out;
}

std::string object_label(const World& world, std::uint32_t entity, std::uint32_t model) {
  // The id range decides first, so a log entry under a tree id is not consulted.
  if (entity >= kFirstTreeEntity) return kq::format("tree {:08x}", model);
  if (auto it = world.foliage_log.find(entity); it != world.foliage_log.end()) {
    return std::string(object_base_name(it->second.name));
  }
  return "?";
}

}  // namespace kq::engine
