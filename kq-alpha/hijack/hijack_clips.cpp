#include "kq-alpha/hijack/hijack_clips.hpp"

#include "kq-alpha/npc/person_anims.hpp"

namespace kq::alpha::hijack {

void hijack_clip_candidates(std::optional<std::uint32_t>& slot, const npc::PersonBody& body,
                            const std::set<std::uint32_t>& keep,
                            std::optional<std::uint32_t> reference, const GroupTest& test) {
  const auto groups = npc::body_groups(body);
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

}  // namespace kq::alpha::hijack
