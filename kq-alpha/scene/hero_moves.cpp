/*
 * Reads the hero's move table and her rig's clips for the rest of her set-up. A clip index here is
 * a position in the list npc::body_groups gives for the rig, so it has meaning only together with
 * that rig. The library class keeps a reference to the rig, which must outlive it.
 */
#include "kq-alpha/scene/hero_moves.hpp"

#include "kq-alpha/npc/person_anims.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {

std::optional<std::uint32_t> group_of(const std::optional<npc::TimedGroup>& slot) {
  if (!slot) return std::nullopt;
  return slot->group;
}

}  // namespace

// The case numbers repeat the order of kHeroMoves, so both must change together: index 8 is
// "throw" there and reads m.throw_ here. From 12 on there is no clip.
std::optional<std::uint32_t> hero_move_clip(const npc::PersonAnims& m, std::size_t index) {
  switch (index) {
    case 0:
      return m.aim;
    case 1:
      return m.ready;
    case 2:
      return m.run;
    case 3:
      return m.jump;
    case 4:
      return m.take_off;
    case 5:
      return m.standing_take_off;
    case 6:
      return m.land;
    case 7:
      return m.standing_land;
    case 8:
      return group_of(m.throw_);
    case 9:
      return group_of(m.bash);
    case 10:
      return group_of(m.low_bash);
    case 11:
      return m.die;
    default:
      return std::nullopt;
  }
}

std::size_t RigClipLibrary::clip_count() const { return npc::body_groups(rig_).size(); }

// The index is not checked here; it must be below clip_count().
assets::NameHash RigClipLibrary::clip_hash(std::size_t index) const {
  return npc::body_groups(rig_)[index].clip_id;
}

bool RigClipLibrary::is_excluded(assets::NameHash clip) const {
  return rig_.excluded_handles && rig_.excluded_handles->contains(clip);
}

std::optional<std::uint32_t> usable_clip(const npc::PersonBody& rig, std::uint32_t name) {
  return npc::find_group(rig, name);
}

std::string clip_name_text(const npc::PersonBody& rig, std::optional<std::uint32_t> clip) {
  const auto clips = npc::body_groups(rig);
  if (!clip || *clip >= clips.size()) return "none";
  return kq::format("{:08x}", clips[*clip].clip_id);
}

}  // namespace kq::alpha::scene
