/*
 * Makes, finds and removes the people's records. A record owns its physics body through character,
 * so removals by script and rides in vehicles both go through remove_person_by_id, which frees the
 * body before the record is gone. Killing leaves the record in the list with alive at 0, while the
 * sets of ids in PeopleState remember those who have left it.
 */
#include "kq-alpha/npc/people_table.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace kq::alpha::npc {
namespace {

constexpr std::uint32_t kRightHand = 0xD34F7713;
constexpr std::uint32_t kLeftHand = 0xEB6F1B2D;
constexpr std::uint32_t kGripBone = 0xF450ED0D;

std::optional<std::uint32_t> bone_index(const engine::Skeleton& skeleton, std::uint32_t hash) {
  const auto& ids = skeleton.bone_ids;
  const auto it = std::find(ids.begin(), ids.end(), hash);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - ids.begin());
}

void free_body(engine::PhysicsWorld& world, const PersonState& p) {
  if (p.character) engine::remove_ragdoll(world, *p.character);
}

}  // namespace

std::uint32_t person_seed(float x, float z, float yaw) {
  std::uint32_t h = 0x811C9DC5u;
  for (const float v : {x, z, yaw}) {
    // The raw bits are hashed, low byte first, so 0.0 and -0.0 give different seeds.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xFFu;
      h *= 0x01000193u;  // unsigned: wraps
    }
  }
  return h;
}

PersonState make_person(PeopleState& people, std::uint32_t template_index,
                        std::optional<std::vector<std::uint8_t>> look, std::string_view name) {
  PersonState p;
  p.template_index = template_index;
  // An index past the templates is accepted and leaves the body at its defaults.
  if (template_index < people.templates.size()) {
    p.body = clone_person_record(people.templates[template_index]);
  }
  p.body.gait = 0;
  if (const auto it = p.body.moves.find(0); it != p.body.moves.end()) {
    engine::anim_play_loop(p.body.figure.player, it->second);
  }
  p.anims = build_person_anims(p.body);
  if (const auto& skeleton = p.body.figure.skeleton) {
    // The right hand is recorded only when the left-hand bone exists too.
    if (bone_index(*skeleton, kLeftHand)) p.hand_bone = bone_index(*skeleton, kRightHand);
    p.grip_bone = bone_index(*skeleton, kGripBone);
  }
  p.model_parts = look ? std::move(*look) : build_person_model(people, template_index, name);
  return p;
}

PersonState* find_person(PeopleState& people, std::uint32_t id) {
  for (auto& p : people.people) {
    // A person without an object id never matches. The pointer holds only until the list grows or
    // shrinks.
    if (p.object_id == id) return &p;
  }
  return nullptr;
}

void person_dies(PersonState& p, const Vec3& push) {
  p.alive = 0;
  p.fighting = 0;
  p.just_died = 1;
  p.flee.reset();
  engine::anim_set_overlay(p.body.figure.player, 0, nullptr);
  p.body.two_handed = 0;
  // Setting the push, even a zero one, is what makes apply_push act on this person.
  p.push = push;
  if (p.anims.die) engine::anim_play_once(p.body.figure.player, *p.anims.die);
}

std::vector<std::uint32_t> list_people_ids(const PeopleState& people) {
  std::vector<std::uint32_t> ids(people.killed.begin(), people.killed.end());
  for (const auto& p : people.people) {
    if (p.object_id && p.alive == 0) ids.push_back(*p.object_id);
  }
  std::sort(ids.begin(), ids.end());
  // unique drops only equal neighbours, so it needs the sort: killed 3 and 7 with dead 5 and 7
  // give 3, 5, 7.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void remove_person_by_id(std::vector<PersonState>& list, std::uint32_t id,
                         engine::PhysicsWorld& world, bool& removed) {
  removed = false;
  std::erase_if(list, [&](const PersonState& p) {
    if (p.object_id != id) return false;
    free_body(world, p);
    removed = true;
    return true;
  });
}

void remove_people(PeopleState& people, engine::PhysicsWorld& world, std::uint32_t id,
                   bool remove) {
  // Recorded before the search, so the id counts as killed even when no such person is in the
  // list.
  people.killed.insert(id);
  if (remove) {
    bool removed = false;
    remove_person_by_id(people.people, id, world, removed);
    if (removed) people.in_play.erase(id);
    return;
  }
  PersonState* p = find_person(people, id);
  if (!p) return;
  if (p->alive != 0) {
    p->health = -std::numeric_limits<float>::infinity();
    p->damaged = 1;
    p->under_fire = 1;
    p->fighting = p->hostile;
    person_dies(*p, Vec3(0, 0, 0));
  } else if (!p->push) {
    // Already dead: a push still pending is kept, otherwise a zero one is set.
    p->push = Vec3(0, 0, 0);
  }
}

bool despawn_person(PeopleState& people, engine::PhysicsWorld& world, std::uint32_t id, bool ride,
                    const Vec3& at) {
  if (ride) {
    bool removed = false;
    remove_person_by_id(people.people, id, world, removed);
    if (!removed) return false;
    people.in_play.erase(id);
    people.riding.insert(id);
    return true;
  }
  // Getting out makes no record here: the id only moves from riding to put_at, and an id that was
  // not riding changes nothing.
  if (people.riding.erase(id) == 0) return false;
  people.put_at[id] = at;
  return true;
}

}  // namespace kq::alpha::npc
