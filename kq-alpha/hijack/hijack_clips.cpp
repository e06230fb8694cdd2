/*
 * Fills a body's move slot with the passing group nearest in pose to a reference, and recovers
 * clip names from an archive whose assets carry only a name hash. The two jobs share no state.
 */
#include "kq-alpha/hijack/hijack_clips.hpp"

#include <string>
#include <string_view>

#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/scene/loader_lists.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::hijack {

void hijack_clip_candidates(std::optional<std::uint32_t>& slot, const npc::PersonBody& body,
                            const std::set<std::uint32_t>& keep,
                            std::optional<std::uint32_t> reference, const GroupTest& test) {
  const auto groups = npc::body_groups(body);
  // An index past the group list counts as not kept, and the slot is chosen anew.
  if (slot && *slot < groups.size()) {
    const bool kept = keep.contains(*slot) ||
                      (body.kept_handles && body.kept_handles->contains(groups[*slot].clip_id));
    if (kept) return;
  }
  std::optional<std::uint32_t> best;
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    if (!npc::group_usable(body, i) || !test(groups[i])) continue;
    if (!best || npc::by_pose_distance(body, reference, i, *best)) best = i;
  }
  if (best) slot = best;
}

namespace {

// The last part of a block path without its extension.
std::string_view path_stem(std::string_view path) {
  if (const auto cut = path.find_last_of("\\/"); cut != std::string_view::npos)
    path.remove_prefix(cut + 1);
  // A dot at the very start is no extension: anims/walk.x gives walk, while .x stays whole.
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
    path.remove_suffix(path.size() - dot);
  return path;
}

std::optional<std::string> clip_name_in(const assets::WadTables& archive, std::uint32_t clip) {
  for (const assets::WadAsset& a : archive.assets) {
    if (a.name != clip || a.type_index >= archive.types.size() ||
        archive.types[a.type_index] != scene::kAnimationType)
      continue;
    std::vector<std::uint16_t> blocks{a.primary};
    for (std::uint16_t b : a.further)
      if (b != assets::kWadNoBlock) blocks.push_back(b);
    // The primary block is tried first. A block's stem is taken as the name only when its hash
    // equals the clip's, so an unrelated path in the list cannot name it.
    for (std::uint16_t b : blocks) {
      if (b >= archive.blocks.size()) continue;
      const std::string_view stem = path_stem(archive.blocks[b].path);
      if (!stem.empty() && assets::hash_name(stem) == clip) return std::string(stem);
    }
  }
  return std::nullopt;
}

}  // namespace

// The returned function keeps the bare pointer, so the store must outlive it. Without a store the
// function is empty and must be tested before a call.
scene::ClipNameLookup archive_clip_names(const engine::AssetStore* store) {
  if (!store) return {};
  // Asked only when the scripts start a clip on the crewman: a walk over the asset table then
  // costs nothing a tick.
  return [store](std::uint32_t clip) { return clip_name_in(store->archive, clip); };
}

}  // namespace kq::alpha::hijack
