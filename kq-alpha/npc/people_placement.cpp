/*
 * Keeps the set of placed people around her filled and trimmed. The stages of place_people depend
 * on their order: respawns free records first, removal then makes room, and only after that are
 * the budgets counted and new people brought in. PeopleState links the stages, with in_play and
 * killed keeping a record from standing twice or returning after its death. For a candidate,
 * choose settles on a template, a wait or a skip, and bring_in turns a settled choice into a
 * person. A story template not yet built is queued by story_template_index, and its record is
 * tried again on a later call.
 */
#include "kq-alpha/npc/people_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/npc/factions.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/npc/weapon_use.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/ragdoll.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::npc {
namespace {

// The gap between the two reaches stops people at the edge from leaving and returning on alternate
// calls: on level ground, someone 470 away stays if in play but isn't brought in.
constexpr float kKeepReach = 500.0f;
constexpr float kComeReach = 450.0f;
// She must be farther than this from the body before its record is freed. A timer that runs out
// while she is nearer just stays below zero until she moves off.
constexpr float kRespawnClear = 20.0f;

Vec3 at(const engine::Vec3f& v) { return Vec3(v[0], v[1], v[2]); }

// An empty name becomes nullopt, so that choose can fall back to the class name. The view points
// into the record and lives no longer than it.
std::optional<std::string_view> object_name(const engine::Walker& r) {
  if (r.name.empty()) return std::nullopt;
  return std::string_view(r.name);
}

std::string_view class_name(const engine::Walker& r) {
  return r.template_name ? std::string_view(*r.template_name) : std::string_view();
}

// An absent set means every layer counts as loaded, while an empty set means none does.
bool layer_loaded(const PeopleState& people, std::uint32_t layer) {
  return !people.loaded_layers || people.loaded_layers->contains(layer);
}

// The heading about the vertical axis of an (x, y, z, w) rotation.
float heading_of(const engine::QuatXyzw& q) {
  // These are the x and z parts of the rotated z axis. The identity gives (0, 1) and yaw 0; (0,
  // 0.7071, 0, 0.7071) gives (1, 0) and a quarter turn. Both parts scale alike with the
  // quaternion's length, so atan2 doesn't need it normalised.
  const float fx = 2.0f * (q[0] * q[2] + q[3] * q[1]);
  const float fz = q[3] * q[3] - q[0] * q[0] - q[1] * q[1] + q[2] * q[2];
  return std::atan2(fx, fz);
}

// Maps the unit to a catalogue name, then searches the templates for it. Story templates are
// passed over, because one of them could bear the same name.
std::optional<std::uint32_t> soldier_index(const PeopleState& people, std::string_view unit) {
  const auto name = soldier_template_for_unit(unit);
  if (!name) return std::nullopt;
  for (std::uint32_t i = 0; i < people.templates.size(); ++i) {
    if (!people.templates[i].story && people.templates[i].name == *name) return i;
  }
  return std::nullopt;
}

bool keep_person(const PeopleState& people, const PersonState& p, const Vec3& her) {
  const float d = glm::distance(p.position, her);
  // Without an id only riders put out and the bodies respawns left behind: both leave with
  // their bodies once far from her, so that the list does not grow for the whole session.
  if (!p.object_id) return d <= kKeepReach;
  // Followers stay whatever their distance or layer, so this test must come before the one on
  // reach.
  if (people.followers.contains(*p.object_id)) return true;
  return d <= kKeepReach && (!p.layer_id || layer_loaded(people, *p.layer_id));
}

void retain_people_in_play(PeopleState& people, engine::PhysicsWorld& world, const Vec3& her) {
  std::erase_if(people.people, [&](const PersonState& p) {
    if (keep_person(people, p, her)) return false;
    // The ragdoll has to go while the person still holds its handle; after the erase nothing here
    // could find it.
    if (p.character) engine::remove_ragdoll(world, *p.character);
    if (p.object_id) {
      people.in_play.erase(*p.object_id);
      // A dead person who leaves with an id is barred from coming in again. One alive only drops
      // out of in_play and can return; a body freed by the respawn stage has no id and skips this.
      if (p.alive == 0) people.killed.insert(*p.object_id);
    }
    return true;
  });
}

// The template and starting hostility of a record; waiting when its story template is due.
struct Choice {
  // Skip is the default, so a path through choose that finds no template can simply return.
  enum class Kind { Skip, Wait, Come } kind = Kind::Skip;
  std::uint32_t template_index = 0;
  bool hostile = false;
  // Set when the unit was drawn from the population list: bring_in then leaves the record's own
  // weapon and gun aside.
  bool weighted = false;
  std::optional<FactionCode> faction;
  std::string asked;
};

// Tries three roads in order: a named record with a model of its own, a draw from the weighted
// population, then a catalogue soldier by name. Only the draw uses rng.
Choice choose(PeopleState& people, const engine::Walker& r, bool target, Xorshift64& rng) {
  Choice c;
  const auto name = object_name(r);
  const auto fall_back =
      [&](std::optional<std::string_view> first) -> std::optional<std::uint32_t> {
    if (first) {
      if (auto i = soldier_index(people, *first)) return i;
    }
    if (auto i = soldier_index(people, class_name(r))) return i;
    // A mission target must stand as someone, so it gets the plain soldier when neither its name
    // nor its class fits.
    if (target) return soldier_index(people, "vz soldier");
    return std::nullopt;
  };
  c.faction = name ? faction_code_of_unit_name(*name) : std::nullopt;
  if (!c.faction) c.faction = faction_code_of_unit_name(class_name(r));
  if (name && r.model_flag != 0) {
    c.asked = std::string(*name);
    if (is_model_extra(r, target) && !people.followers.contains(r.entity)) return c;
    c.hostile = target || (c.faction && faction_is_hostile(people, *c.faction));
    if (auto i = story_template_index(people, *name, r.model_key)) {
      c.kind = Choice::Kind::Come;
      c.template_index = *i;
      return c;
    }
    // The lookup above has queued the template if it was new. Until its key is listed as missing
    // the record waits; after that a catalogue soldier takes its place.
    if (!people.story_missing.contains({r.model_key, std::string(*name)})) {
      c.kind = Choice::Kind::Wait;
      return c;
    }
    if (auto i = fall_back(name)) {
      c.kind = Choice::Kind::Come;
      c.template_index = *i;
      c.hostile = true;
    }
    return c;
  }
  if (r.model_flag == 0 && !r.population.empty()) {
    std::vector<engine::WeightedEntry> weights;
    for (std::uint32_t i = 0; i < r.population.size(); ++i) {
      // Called for its side effect: each unit on the list gets its template requested now, so that
      // later draws are likelier to find theirs ready.
      story_template_index(people, r.population[i].name, r.population[i].model_key);
      weights.push_back({i, r.population[i].weight});
    }
    // A record that ends up waiting is drawn afresh on the next call, so it may come in as another
    // unit than the one first picked.
    const auto pick = engine::pick_weighted(weights, rng.draw());
    if (!pick) return c;
    const auto& unit = r.population[*pick];
    c.asked = unit.name;
    c.weighted = true;
    c.faction = faction_code_of_unit_name(unit.name);
    c.hostile = c.faction && faction_is_hostile(people, *c.faction);
    if (auto i = story_template_index(people, unit.name, unit.model_key)) {
      c.kind = Choice::Kind::Come;
      c.template_index = *i;
    } else if (people.story_missing.contains({unit.model_key, unit.name})) {
      if (auto s = soldier_index(people, unit.name)) {
        c.kind = Choice::Kind::Come;
        c.template_index = *s;
      }
    } else {
      c.kind = Choice::Kind::Wait;
    }
    return c;
  }
  c.asked = std::string(name.value_or(class_name(r)));
  if (auto i = fall_back(name)) {
    c.kind = Choice::Kind::Come;
    c.template_index = *i;
    c.hostile = true;
  }
  return c;
}

std::string gun_text(const std::optional<engine::WeaponTemplate>& gun) {
  if (!gun) return "none of its own (the AK47 stands in)";
  return kq::format("{} ({:.0} a minute, {} a round)", gun->name, gun->rate_of_fire,
                    gun->projectile.on_death.damage);
}

// Expects a choice of kind Come for a record not yet in play. Position is passed separately
// because the scripts may have put the person elsewhere than the record says.
void bring_in(PeopleState& people, const engine::Walker& r, const Vec3& position, const Choice& c) {
  const float yaw = heading_of(r.rotation);
  PersonState p = make_person(people, c.template_index, std::nullopt, r.name);
  p.object_id = r.entity;
  p.layer_id = r.layer_key;
  p.position = position;
  p.yaw = yaw;
  p.seed = person_seed(position.x, position.z, yaw);
  // Orders outrank the record: following comes first, then a script path, then the record's
  // patrol. A route needs two points to walk between, and a person the scripts put somewhere keeps
  // a post instead of walking off on its patrol.
  if (const auto f = people.followers.find(r.entity); f != people.followers.end()) {
    p.activity = activity::Follow{f->second};
  } else if (const auto s = people.script_paths.find(r.entity); s != people.script_paths.end()) {
    p.activity = activity::ScriptPath{0, s->second};
    log_line(kq::format("people: {:08x} comes in at {:.1} to run the route the scripts gave",
                        r.entity, xyz(position)));
  } else if (r.route.size() >= 2 && !people.put_at.contains(r.entity)) {
    std::vector<Vec3> points;
    for (const auto& q : r.route) points.push_back(at(q));
    p.activity = activity::Patrol{0, 1, 0.0f, std::move(points)};
  } else {
    p.activity = activity::AtPost{yaw};
  }
  // Without AI tuning the values that make_person gave stay as they are.
  if (r.ai) {
    const engine::AiTemplate& ai = *r.ai;
    p.health = p.max_health = ai.health;
    p.advance_chance = ai.offensive;
    p.step_speed = ai.combat_speed;
    p.chase_speed = ai.pursue_speed;
    p.cover_speed = ai.sprint_speed;
    p.sight = ai.vision;
    p.hearing = ai.hearing;
    p.vision_fov = ai.vision_fov;
    p.no_fight = ai.behavior.pacifist ? 1 : 0;
    p.no_grenade = ai.behavior.no_grenades ? 1 : 0;
    p.grenadier = ai.has_grenades ? 1 : 0;
  }
  p.accuracy = accuracy_of(r.ai);
  p.faction = c.faction;
  p.hostile = c.hostile ? 1 : 0;
  // Hostile people and those with a faction count as soldiers. Of the rest, only those not drawn
  // from a weighted list are story characters; a drawn unit without a faction is neither.
  p.soldier = (c.hostile || c.faction) ? 1 : 0;
  p.spawner_tag = kFromSpawner;
  p.spawner_id = r.entity;
  p.story = (!c.hostile && !c.faction && !c.weighted) ? 1 : 0;
  // The record's own weapon, unless it was drawn from a weighted list (the template's then).
  if (!c.weighted && r.weapon_record) {
    p.weapon_use = weapon_use_of(r.weapon_record->weapon);
  } else if (c.template_index < people.templates.size()) {
    p.weapon_use = people.templates[c.template_index].weapon_use;
  }
  if (!c.weighted) p.gun = r.weapon_template;

  // The insert succeeds once per template and record, so a person who leaves and returns in the
  // same role isn't logged again.
  if (people.shown.insert({c.template_index, r.entity}).second &&
      c.template_index < people.templates.size()) {
    const PersonTemplate& kind = people.templates[c.template_index];
    const std::string model =
        kind.story
            ? kq::format("its template's own model {:08x}", kind.model_hash)
            : kq::format(
                  "the catalogue's {} model {:08x} (by its name: no model of its own that will do)",
                  kind.name, kind.model_hash);
    const std::string_view role = p.hostile ? "fights"
                                  : p.story ? "a story character: stays where put"
                                            : "doesn't fight";
    log_line(kq::format("people: {} (template {}, as {}) stands in {}, {}, gun {}", r.name, c.asked,
                        kind.name, model, role, gun_text(p.gun)));
  }
  // Must go together with the push below: in_play is what stops the next call from bringing the
  // same record in again.
  people.in_play.insert(r.entity);
  people.people.push_back(std::move(p));
}

}  // namespace

// The id's top byte decides: 0xF1000012 shifted right by 24 leaves 0xF1, a spawner's.
bool is_spawner_id(std::uint32_t id) { return (id >> 24) == kSpawnerIdByte; }

// Targets, "vz " names in any case, and tuned people with a known faction are ruled out first.
// What remains is an extra if it has its own model and a space in its name: an untuned "Old Man"
// is one, "old_man" isn't.
bool is_model_extra(const engine::Walker& r, bool is_target) {
  if (is_target) return false;
  const std::string_view cls = class_name(r);
  if (ascii_lower(r.name).starts_with("vz ") || ascii_lower(cls).starts_with("vz ")) return false;
  if (r.ai && (faction_code_of_unit_name(r.name) || faction_code_of_unit_name(cls))) return false;
  return !r.name.empty() && r.model_flag != 0 && r.name.find(' ') != std::string::npos;
}

std::optional<std::uint32_t> story_template_index(PeopleState& people, std::string_view name,
                                                  std::uint32_t key) {
  for (std::uint32_t i = 0; i < people.templates.size(); ++i) {
    if (people.templates[i].story && people.templates[i].name == name) return i;
  }
  StoryKey k{key, std::string(name)};
  // The insert into story_requested lets a key into the queue only once, however often its record
  // is tried. Keys already known to be missing aren't asked for.
  if (!people.story_missing.contains(k) && people.story_requested.insert(k).second) {
    people.story_requests.push_back(std::move(k));
  }
  return std::nullopt;
}

void place_people(PeopleState& people, engine::PhysicsWorld& world,
                  std::span<const engine::Walker> placed, const Vec3& her, Xorshift64& rng,
                  float dt) {
  // 1. Respawn timers of dead placed people.
  if (!people.respawn_delays) {
    // Built once, from the first list passed in. Records without a cycle time get no entry, and
    // their dead don't respawn.
    people.respawn_delays.emplace();
    for (const auto& r : placed) {
      if (r.seconds_per_cycle) (*people.respawn_delays)[r.entity] = *r.seconds_per_cycle;
    }
  }
  for (auto& p : people.people) {
    if (p.alive != 0 || !p.object_id) continue;
    const std::uint32_t id = *p.object_id;
    const auto delay = people.respawn_delays->find(id);
    if (delay == people.respawn_delays->end() || people.targets.contains(id)) continue;
    // The first call starts the timer at the full delay and later ones find it running: a delay of
    // 60 with a dt of 0.5 reads 59.5 after one call.
    float& left = people.respawn_timers.try_emplace(id, delay->second).first->second;
    left -= dt;
    if (left <= 0.0f && glm::distance(p.position, her) > kRespawnClear) {
      people.respawn_timers.erase(id);
      // With the id out of in_play the record can be a candidate again in this same call, while
      // the old body stays behind.
      people.in_play.erase(id);
      p.object_id.reset();  // an anonymous body from now on
    }
  }

  // 2. People far away or with their layer gone leave.
  retain_people_in_play(people, world, her);

  // 3. Static layers not loaded, once per layer.
  if (people.loaded_layers && !people.loaded_layers->empty()) {
    for (const auto& r : placed) {
      if (glm::distance(at(r.position), her) > kComeReach || layer_loaded(people, r.layer_key))
        continue;
      if (people.reported_layers.insert(r.layer_key).second) {
        log_line(kq::format(
            "people: static layer {:08x} isn't loaded: {} and its other people don't stand",
            r.layer_key, r.name));
      }
    }
  }

  // 4. Mission targets fight.
  for (auto& p : people.people) {
    // Skipping those already hostile means the change and its log line happen once per person.
    if (!p.object_id || p.hostile != 0 || !people.targets.contains(*p.object_id)) continue;
    p.hostile = 1;
    p.story = 0;
    const std::string_view name = p.template_index < people.templates.size()
                                      ? std::string_view(people.templates[p.template_index].name)
                                      : "";
    log_line(
        kq::format("people: {} ({:08x}) is a mission's target now: fights", name, *p.object_id));
  }

  // 5. Budgets.
  std::uint32_t layer = 0, spawner = 0;
  // Bodies that still have an id take up a place; anonymous ones don't.
  for (const auto& p : people.people) {
    if (!p.object_id) continue;
    (is_spawner_id(*p.object_id) ? spawner : layer) += 1;
  }
  // People under orders and targets can push the count past the cap, and unsigned 48 - 50 would
  // wrap to a huge budget, hence the test.
  std::uint32_t layer_budget = layer > kLayerCap ? 0 : kLayerCap - layer;
  const std::uint32_t spawner_cap = std::min(people.placed_cap, kSpawnerCap);
  std::uint32_t spawner_budget = spawner > spawner_cap ? 0 : spawner_cap - spawner;

  // 6. Candidates: the scripts' and the missions' first, then nearest first.
  struct Candidate {
    const engine::Walker* record;
    float distance;
    Vec3 position;
    bool listed;
  };
  std::vector<Candidate> candidates;
  for (const auto& r : placed) {
    const auto put = people.put_at.find(r.entity);
    // Where the scripts put a person replaces the record's place, both for the reach test and for
    // where it comes in.
    const Vec3 position = put != people.put_at.end() ? put->second : at(r.position);
    if (people.in_play.contains(r.entity) || people.killed.contains(r.entity) ||
        people.riding.contains(r.entity)) {
      continue;
    }
    if (flat_distance(position, her) > kComeReach || !layer_loaded(people, r.layer_key)) continue;
    const bool listed = people.targets.contains(r.entity) ||
                        people.script_paths.contains(r.entity) ||
                        people.followers.contains(r.entity);
    candidates.push_back({&r, glm::distance(position, her), position, listed});
  }
  // A target 400 away is tried before a guard 10 away. Equal candidates keep the order of the
  // placed list.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.listed != b.listed) return a.listed;
                     return total_cmp(a.distance, b.distance) < 0;
                   });

  // 7. Bringing in.
  for (const Candidate& c : candidates) {
    const engine::Walker& r = *c.record;
    std::uint32_t& budget = is_spawner_id(r.entity) ? spawner_budget : layer_budget;
    const bool ordered =
        people.script_paths.contains(r.entity) || people.followers.contains(r.entity);
    const bool target = people.targets.contains(r.entity);
    // Stands before choose, so a record without room neither draws from rng nor requests
    // templates.
    if (budget == 0 && !ordered && !target) continue;
    const Choice choice = choose(people, r, target, rng);
    if (choice.kind == Choice::Kind::Skip) continue;
    if (budget == 0 && ordered) {
      log_line(
          kq::format("people: {:08x} comes though {} soldiers are about: the scripts sent them",
                     r.entity, kLayerCap));
    }
    // A waiting record spends its place too, which keeps it from going to a farther one while the
    // template is built. The test keeps people let in over the cap from wrapping the count.
    if (budget > 0) --budget;
    if (choice.kind == Choice::Kind::Wait) continue;
    bring_in(people, r, c.position, choice);
  }
}

}  // namespace kq::alpha::npc
