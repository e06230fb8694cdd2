/*
 * Fills a body's move slots with fitting animation groups and finds readable names for clips. The
 * caller passes one of the clip tests below to the candidate search, which keeps a slot that is
 * already held and otherwise takes the passing group nearest in pose. The tests judge a clip by
 * its event names, its travel, its direction and its length. The name lookup is separate: it walks
 * the archive's tables and proves a name by its hash.
 */
#include "kq-alpha/npc/hijack_clips.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::hijack {

void hijack_clip_candidates(std::optional<std::uint32_t>& slot, const npc::PersonBody& body,
                            const std::set<std::uint32_t>& keep,
                            std::optional<std::uint32_t> reference, const GroupTest& test) {
  const auto groups = npc::body_groups(body);
  // An index past the end of the groups counts as an empty slot, so a stale one is chosen anew.
  if (slot && *slot < groups.size()) {
    const bool kept = keep.contains(*slot) ||
                      (body.kept_handles && body.kept_handles->contains(groups[*slot].clip_id));
    if (kept) return;
  }
  std::optional<std::uint32_t> best;
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    if (!npc::group_usable(body, i) || !test(groups[i])) continue;
    // The first passing group stands until a later one is ordered before it by pose distance.
    if (!best || npc::by_pose_distance(body, reference, i, *best)) best = i;
  }
  if (best) slot = best;
}

namespace {

constexpr float kToward = 0.95f;        // dot product of the clip's travel and the wanted way
constexpr float kStandingPelvis = 0.85f;

// For unit directions, 0.95 allows about 18 degrees to either side; a clip with a zero direction
// never passes.
bool toward(const engine::AnimClip& clip, engine::ClipVec2 wanted) {
  return clip.direction[0] * wanted[0] + clip.direction[1] * wanted[1] > kToward;
}

}  // namespace

bool names_contain(const engine::AnimClip& clip, std::string_view text) {
  return std::any_of(clip.decoded.events.begin(), clip.decoded.events.end(),
                     [&](const auto& e) { return ascii_icontains(e.first, text); });
}

// The clip record keeps the root's mean speed over its length; their product is its travel.
float root_travel(const engine::AnimClip& clip) { return clip.speed * clip.length; }

// The upper bound is open: 5 m/s over 1 s travels 5 m and passes, 3 m/s over 2 s travels 6 m and
// does not.
bool footstep_run(const engine::AnimClip& clip) {
  const float t = root_travel(clip);
  return names_contain(clip, "footstep_run") && t >= 4.0f && t < 6.0f;
}

bool footstep_run_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted) {
  return footstep_run(clip) && toward(clip, wanted) && clip.hip_height > kStandingPelvis;
}

bool jump_take_off_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted) {
  return names_contain(clip, "jumptakeoff") && root_travel(clip) >= 1.0f && toward(clip, wanted);
}

// Direction is not asked, as the root hardly moves. A take-off that travels from 0.5 m up to 1 m
// passes neither this test nor the moving one.
bool standing_take_off(const engine::AnimClip& clip) {
  return names_contain(clip, "jumptakeoff") && root_travel(clip) < 0.5f;
}

bool jump_landing_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted) {
  return names_contain(clip, "jumpland") && root_travel(clip) >= 3.0f && clip.length >= 0.3f &&
         toward(clip, wanted);
}

// Landings have a gap too: one that travels 2 m is neither standing nor moving.
bool standing_landing(const engine::AnimClip& clip) {
  return names_contain(clip, "jumpland") && root_travel(clip) < 0.5f && clip.length <= 1.0f;
}

namespace {

// The last part of a block path without its extension.
std::string_view path_stem(std::string_view path) {
  if (const auto cut = path.find_last_of("\\/"); cut != std::string_view::npos)
    path.remove_prefix(cut + 1);
  // Only the last extension goes, and a dot in first place is kept: "a\run.fast.x" gives
  // "run.fast", ".x" stays ".x".
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0)
    path.remove_suffix(path.size() - dot);
  return path;
}

std::optional<std::string> clip_name_in(const assets::WadTables& archive, std::uint32_t clip) {
  for (const assets::WadAsset& a : archive.assets) {
    // The type index is checked against the table before it is used; an asset of another type may
    // bear the same hash.
    if (a.name != clip || a.type_index >= archive.types.size() ||
        archive.types[a.type_index] != scene::kAnimationType)
      continue;
    // The primary block is tried first, then the further ones, without the entries that mark no
    // block.
    std::vector<std::uint16_t> blocks{a.primary};
    for (std::uint16_t b : a.further)
      if (b != assets::kWadNoBlock) blocks.push_back(b);
    for (std::uint16_t b : blocks) {
      if (b >= archive.blocks.size()) continue;
      const std::string_view stem = path_stem(archive.blocks[b].path);
      // A block's path need not be named after this clip, so a stem counts only when it hashes to
      // the clip. If none does, the walk goes on to the next asset.
      if (!stem.empty() && assets::hash_name(stem) == clip) return std::string(stem);
    }
  }
  return std::nullopt;
}

}  // namespace

scene::ClipNameLookup archive_clip_names(const engine::AssetStore* store) {
  // Without a store the lookup is left default-made. Otherwise it holds just the pointer and
  // caches nothing, so each question walks the tables again.
  if (!store) return {};
  // Asked only when the scripts start a clip on the crewman: a walk over the asset table then
  // costs nothing a tick.
  return [store](std::uint32_t clip) { return clip_name_in(store->archive, clip); };
}

}  // namespace kq::alpha::hijack
