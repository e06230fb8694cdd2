#pragma once
// The one-shot animations of the player's character that other code starts or ends (pickup,
// reload, all at once), the swap of her animation sets when her model changes, and two
// operations on people: a person's model transform with the fall of a corpse that has no death
// clip, and the core of a hit.
#include <optional>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"

namespace kq::alpha::player {

// False (and nothing changes) when she cannot pick up now.
bool start_pickup_anim(HeroCharacter& hero);
// The reload clip's length when it started.
std::optional<float> start_reload_anim(HeroCharacter& hero);
std::optional<std::uint32_t> reload_clip_for(const WeaponPoseSet& set, bool running);
void clear_hero_action(HeroCharacter& hero);

// Her model's template data, put in as one block.
struct HeroAnimSets {
  std::optional<scene::Figure> figure;
  npc::PersonAnims moves;
  RaisedClips raised;
  MoveClips move_clips;
  std::optional<std::uint32_t> pickup_clip;
  std::vector<WeaponPoseSet> weapon_poses;
};
void replace_hero_anim_sets(HeroCharacter& hero, HeroAnimSets sets);

// True when the hit killed the person.
bool hit_person(npc::PersonState& person, float amount, const Vec3& push);

}  // namespace kq::alpha::player
