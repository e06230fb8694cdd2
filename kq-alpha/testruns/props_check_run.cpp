/*
 * Hits placed objects and props near the hero one at a time and logs whether their reaction is
 * among those their template data allows. run_props_check gathers the targets, sorts them by cell
 * and works through arrival, pose, hit, settling and verdict, while Ticker moves the game on in
 * between. One Hits value, filled before the loop, gives the box and the rounds their strength and
 * also feeds expected_reactions. Verdicts gather in PropsCounts, from which the summary line is
 * made. Her place and health are saved before the first move and put back after the last target.
 */
#include "kq-alpha/testruns/props_check_run.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/destruct/combat_lists_sink.hpp"
#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/destruct/run_into.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/prompt_checks.hpp"
#include "kq-alpha/game/props_check.hpp"
#include "kq-alpha/game/step_pickups.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_parts.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

// Tested as a mask: an id matches when bits 31 and 29 are both set, so ids starting with B, E or F
// in hex match as well as those starting with A.
constexpr std::uint32_t kStandInBits = 0xA0000000u;  // props standing in for a placed object
// Entity ids from here up carry a tree species slot in bits 16 to 27; object_class_key reads it.
constexpr std::uint32_t kTreeIds = 0xF0000000u;
constexpr float kRayReach = 8.0f;
constexpr float kBlastRise = 0.3f;
// Multiplied by a round's damage when the hits are made: a round of 6 damage gets 34.
constexpr float kRoundForce = 34.0f / 6.0f;

// Bounds in the box's own frame, with +z as its front and y counted up from the height it is put
// at.
struct HitBox {
  Vec3 min, max;
  float back;  // m behind the aim point along the direction
};
// The front face lies at 2.2 and the box stands 1.7 behind the aim point, so it reaches 0.5 m past
// that point; the tank's 3.3 less 2.8 gives the same 0.5 m.
constexpr HitBox kVehicleBox{{-1, 0, -2.2f}, {1, 1.6f, 2.2f}, 1.7f};
constexpr HitBox kTankBox{{-1.55f, 0, -3.3f}, {1.55f, 2.3f, 3.3f}, 2.8f};

std::array<float, 3> shown(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 to_vec(const std::array<float, 3>& a) { return Vec3(a[0], a[1], a[2]); }

// "Some((x0, z0, x1, z1))" or "None", as the header prints the area.
struct AreaForm {
  PropsArea a;
};
void debug_fmt(DebugFormatter& f, const AreaForm& area) {
  f.tuple("").field(area.a[0]).field(area.a[1]).field(area.a[2]).field(area.a[3]).finish();
}

// The ticks of one run: her health held up, a frame every sixth tick from the first.
struct Ticker {
  game::Game& game;
  float step;
  float keep_health;
  const PropsFrame& frame;

  // The count starts at 0 in each call, so a run of 31 ticks draws after ticks 0, 6, 12, 18, 24
  // and 30. An empty frame function draws nothing.
  void run(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      // Set again before each tick, so harm from one tick cannot add up with that of the next; the
      // caller has to put her real health back itself.
      game.scene.combat.health = keep_health;
      testruns::tick(game, game::neutral_controls(), step);
      if (i % kFrameEvery == 0 && frame) {
        if (auto e = frame()) log_line(kq::format("props-check: drawing a frame failed: {}", kq::display(*e)));
      }
    }
  }
};

void put_her(game::Game& game, const Vec3& at) {
  if (game.scene.hero) game::put_down_to_land(*game.scene.hero, at);
}

float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

// With an area her distance plays no part and height is ignored; without one the distance is taken
// in three dimensions and must be under the reach.
bool near_enough(const std::optional<PropsArea>& area, const Vec3& at, const Vec3& her) {
  if (area) return inside_props_area(*area, at.x, at.z);
  return distance(at, her) < kPropsReach;
}

// An object's own template id comes first. A tree without one gets its class from its species
// slot: entity 0xF0030012 gives slot 3. A slot past the species list, or a lower entity without a
// template, gives 0.
std::uint32_t object_class_key(const engine::World& world, const engine::PlacedObject& o) {
  if (o.template_id != 0 || o.entity < kTreeIds) return o.template_id;
  const std::uint32_t slot = (o.entity >> 16) & 0xFFFu;
  return slot < world.tree_species_keys.size() ? world.tree_species_keys[slot] : 0;
}

// Placed objects come first, by index, then props by ascending id. The sort that follows is
// stable, so this is also the order of ties.
std::vector<PropTarget> gather_targets(const game::Game& game, PropsCheckHit hit,
                                       const std::optional<PropsArea>& area, const Vec3& her) {
  const engine::StreamWorld& stream = *game.scene.stream_world;
  std::vector<PropTarget> out;
  if (!stream.world) return out;
  const engine::World& world = *stream.world;
  // The count map holds each template's part count, as its built model lists its parts.
  game::PropsCheckContext counted{hit, {}};
  // Templates without a built model get no entry in the counts, so prop_counts_for_check sees them
  // as missing from the map, not as having zero parts.
  for (const auto& [key, t] : game.scene.props.templates)
    if (t.built && t.built->model) counted.counts[key] = static_cast<std::uint32_t>(
          std::min<std::size_t>(props::part_count(*t.built->model), std::numeric_limits<std::uint32_t>::max()));

  // Objects with a wreck entry or already removed are passed over below, so the check does not
  // strike something that was broken before it began.
  std::set<std::uint32_t> tracked;
  for (const destruct::WreckEntry& w : game.destruction.wrecks) tracked.insert(w.index);
  for (std::uint32_t i = 0; i < world.placed.size(); ++i) {
    const engine::PlacedObject& o = world.placed[i];
    const Vec3 at = to_vec(o.position);
    if (!near_enough(area, at, her) || tracked.contains(i) || engine::is_object_removed(stream, i)) continue;
    const std::uint32_t key = object_class_key(world, o);
    if (!game::prop_counts_for_check(world.tables, counted, key)) continue;
    out.push_back({engine::HitTarget{engine::HitTarget::Object{i}}, key, at});
  }
  // The props' map has no order of its own: ids ascending.
  std::vector<std::uint32_t> ids;
  for (const auto& [id, placement] : game.scene.props.placed) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (const std::uint32_t id : ids) {
    const props::PropPlacement& p = game.scene.props.placed.at(id);
    const Vec3 at = to_vec(p.position);
    // A prop standing in for a placed object is left out because the loop above already goes over
    // the placed objects; it could otherwise be taken twice.
    if (!near_enough(area, at, her) || (id & kStandInBits) == kStandInBits || p.flag != 0) continue;
    if (!game::prop_counts_for_check(world.tables, counted, p.template_key)) continue;
    out.push_back({engine::HitTarget{engine::HitTarget::Entity{id}}, p.template_key, at});
  }
  return out;
}

// Decides how long the arrival waits: a prop counts as loaded once it has an oriented box, an
// object once it has a stream record. The pose is asked for separately afterwards and can still be
// absent.
bool target_loaded(const game::Game& game, const PropTarget& t) {
  if (const auto* e = std::get_if<engine::HitTarget::Entity>(&t.target.v))
    return props::prop_oriented_box(game.scene.props, e->key).has_value();
  const auto* o = std::get_if<engine::HitTarget::Object>(&t.target.v);
  if (!o || !game.scene.stream_world || !game.scene.stream_world->world) return false;
  const engine::StreamWorld& stream = *game.scene.stream_world;
  return o->index < stream.world->placed.size() &&
         engine::placed_object_stream_record(stream, o->index) != nullptr;
}

// Needs a streamed world, which run_props_check makes sure of before calling.
Hits fill_hits(const game::Game& game, const Vec3& her) {
  const engine::WorldTables& tables = game.scene.stream_world->world->tables;
  // The fallback is used when the name, its vehicle template or the template's mass is absent.
  const auto mass_of = [&](std::string_view name, float fallback) {
    if (const auto id = engine::entity_id_by_name(tables, name))
      if (const auto t = tables.vehicle_templates.find(*id); t != tables.vehicle_templates.end() && t->second.mass)
        return *t->second.mass;
    return fallback;
  };
  Hits hits;
  // Mass first, then speed. With the fallback masses, speed times mass over 1000 comes to 10 for
  // the vehicle and 256 for the tank.
  hits.vehicle = {mass_of("M151 Softtop (VZ)", 1000.0f), 10.0f};
  hits.tank = {mass_of("AMX30", 32000.0f), 8.0f};
  const combat::HeroWeapon& rifle = game.scene.combat.held;
  // The projectile's damage goes before the weapon's own, and a clip size of 0 still counts as one
  // round.
  const float damage = rifle.data.projectile ? rifle.data.projectile->damage : rifle.damage;
  hits.rounds = {std::max<std::uint32_t>(rifle.clip_size, 1), damage};
  // One entry per layer of the blast, with its damage class kept beside it, since a target can
  // take a different share of each.
  for (const destruct::LayerBlast& b : destruct::rpg_blast_templates(tables, {her.x, her.y, her.z}))
    hits.blast.emplace_back(blast_damage_at_radius(b.radius, b.edge_damage, b.centre_damage), b.damage_class);
  return hits;
}

std::uint32_t rifle_damage_key(const game::Game& game) {
  const combat::HeroWeapon& rifle = game.scene.combat.held;
  if (rifle.data.projectile && rifle.data.projectile->damage_key) return *rifle.data.projectile->damage_key;
  return assets::hash_name("Bullet");
}

}  // namespace

// The first five values are given by position and have to follow the order of TargetData's fields;
// the blast sum starts at 0 and is added up below.
TargetData props_target_data(const engine::WorldTables& tables, std::uint32_t class_key, const Hits& hits) {
  const destruct::TemplateDamage f = destruct::template_damage_factors(tables, class_key);
  TargetData d{f.health, f.physics, f.crashable, f.car, f.bullet, 0.0f};
  if (d.crashable && d.crashable->kind >= 3) d.crashable.reset();
  const auto row = tables.modifier_keys.find(class_key);
  // Entries of 100 at key 0 and 50 at a key whose factor is 0.5 sum to 125; for a class without a
  // row the second adds nothing and the sum is 100.
  for (const auto& [damage, key] : hits.blast) {
    float factor = 0.0f;
    if (key == 0)
      factor = 1.0f;
    else if (row != tables.modifier_keys.end())
      factor = engine::modifier_lookup(tables, row->second, key).value_or(0.0f);
    d.blast += damage * factor;
  }
  return d;
}

namespace {

// A class without a name is shown as its key in eight hex digits.
std::string class_name(const engine::WorldTables& tables, std::uint32_t key) {
  const auto it = tables.name_by_id.find(key);
  return it != tables.name_by_id.end() ? it->second : kq::format("{:08x}", key);
}

// Runs every tick through the same world-hit resolution the world step uses for her shots.
void resolve_hits(game::Game& game, const std::vector<combat::WorldHit>& shots,
                  const std::vector<destruct::Vec3>& points) {
  if (!game.scene.stream_world || !game.scene.stream_world->world) return;
  destruct::CombatListsSink lists(game.scene.combat);
  destruct::resolve_shot_hits(*game.scene.stream_world, game.scene.props, game.scene.flights, game.prop_source,
                              game.placed, game.destruction, shots, points, lists, game::placed_weapon_pickup());
}

// The box does not travel: it is set down once over the target, what it overlaps becomes the
// contacts, and a single step is resolved with the velocity it would have had.
void drive_into(game::Game& game, const HitBox& box, std::pair<float, float> strength, const Vec3& aim,
                const Vec3& dir, float y) {
  engine::StreamWorld& stream = *game.scene.stream_world;
  // Turns the box's +z onto the direction: (0, 0, 1) gives a heading of 0 and (1, 0, 0) a quarter
  // turn.
  const float heading = std::atan2(dir.x, dir.z);
  Vec3 origin = aim - dir * box.back;
  // The target's placement height replaces that of the aim point, which is the middle of its
  // bounds; otherwise the box would hang half the target's height too high.
  origin.y = y;
  const engine::Mat4 m = glm::rotate(glm::translate(engine::Mat4(1.0f), origin), heading, Vec3(0, 1, 0));
  const auto& [mass, speed] = strength;
  const Vec3 velocity = dir * speed;
  destruct::RammingVehicle ramming{props::from_glm(m), props::from_glm(box.min), props::from_glm(box.max),
                                   props::from_glm(velocity), mass};
  std::vector<engine::HitTarget> contacts;
  // Neighbours under the box become contacts too, which is how a target can be found already moved
  // or broken when its turn comes. Owners that map to no hit target are dropped.
  for (const engine::ColliderOwner& owner : engine::overlapping_owners(stream.physics, m, box.min, box.max))
    if (auto t = combat::hit_target_of(owner)) contacts.push_back(*t);
  destruct::RunIntoOutcome outcome;
  const float across = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  destruct::step_layer_objects(stream, outcome, game.scene.props, game.destruction, game.prop_source, ramming,
                               contacts, "props check's vehicle", across);
}

// Where a round would strike the target: the first of fifteen rays whose nearest hit is it.
std::optional<Vec3> strike_point(const game::Game& game, const engine::HitTarget& target, const Vec3& aim,
                                 float third, const Vec3& dir, float r) {
  const engine::PhysicsWorld& physics = game.scene.stream_world->physics;
  // Level and square to dir, so with a level unit dir it has length 1 and the side rays start as
  // far out as the others.
  const Vec3 perp(-dir.z, 0, dir.x);
  // A ray starts 8 m out and runs 8 m plus the target's radius, so it passes the aim line and can
  // still meet a far surface.
  const float reach = kRayReach + r;
  // Five rays at each of three heights: along dir, against it, from both sides and from above. The
  // middle height and the side nearest her starting place are tried first.
  for (const Vec3& p : {aim, aim + Vec3(0, third, 0), aim - Vec3(0, third, 0)}) {
    const std::pair<Vec3, Vec3> rays[] = {{p - kRayReach * dir, dir},
                                          {p + kRayReach * dir, -dir},
                                          {p - kRayReach * perp, perp},
                                          {p + kRayReach * perp, -perp},
                                          {p + Vec3(0, kRayReach, 0), Vec3(0, -1, 0)}};
    for (const auto& [from, along] : rays) {
      const auto hit = engine::ray_cast_with_owner(physics, from, along, reach);
      if (!hit) continue;
      // The ray's nearest hit has to belong to the target; when something else stands in front,
      // the next ray is tried.
      if (combat::hit_target_of(hit->owner) == target) return from + along * hit->hit.distance;
    }
  }
  return std::nullopt;
}

template <class T>
std::string option_of(const std::optional<T>& v) {
  return v ? kq::format("Some({})", *v) : std::string("None");
}

}  // namespace

// The edges belong to the area, and a NaN coordinate lies outside it because its comparisons fail.
bool inside_props_area(const PropsArea& a, float x, float z) {
  return a[0] <= x && x <= a[2] && a[1] <= z && z <= a[3];
}

// A quotient of 2.5 gives 3 ticks, so the time asked for is covered in full. Zero over zero is NaN
// and gives none, while a step of 0 under a positive time gives the largest count.
std::uint32_t check_ticks(float seconds, float step) {
  const float q = seconds / step;
  if (std::isnan(q)) return 0;
  return kq::sat_cast<std::uint32_t>(std::ceil(q));
}

// Floor rather than truncation keeps the cells either side of 0 apart: -1 lies in cell -1, 59 in
// cell 0 and 60 in cell 1.
std::int32_t props_cell(float v) { return kq::sat_cast<std::int32_t>(std::floor(v / kPropsCell)); }

// Keeps the targets of a cell next to each other, which the main loop relies on: it compares a
// target's cell only with that of the target before it.
void sort_props_targets(std::vector<PropTarget>& targets, const Vec3& from) {
  std::stable_sort(targets.begin(), targets.end(), [&](const PropTarget& a, const PropTarget& b) {
    const std::int32_t ax = props_cell(a.at.x), bx = props_cell(b.at.x);
    if (ax != bx) return ax < bx;
    const std::int32_t az = props_cell(a.at.z), bz = props_cell(b.at.z);
    if (az != bz) return az < bz;
    return distance(a.at, from) < distance(b.at, from);
  });
}

// Radius 4 with damages 20 and 100 gives 20 + 80 / 4 = 40, and radius 1 gives the full 100. The
// test is written negated so that a NaN radius gives 0 as well.
float blast_damage_at_radius(float radius, float min_damage, float max_damage) {
  if (!(radius >= 1.0f)) return 0.0f;
  const float factor = std::min(1.0f, 1.0f / std::max(radius, 0.01f));
  return min_damage + (max_damage - min_damage) * factor;
}

// The order of the tests matters for a box: the crashable value decides first, then whether the
// target has physics, and health comes in within those cases.
std::vector<PropReaction> expected_reactions(PropsCheckHit hit, const Hits& hits, const TargetData& d) {
  using R = PropReaction;
  const bool health = d.health.has_value();
  const float h = d.health.value_or(0.0f);
  switch (hit) {
    case PropsCheckHit::Vehicle:
    case PropsCheckHit::Tank: {
      const auto& [m, v] = hit == PropsCheckHit::Tank ? hits.tank : hits.vehicle;
      if (d.crashable && (d.crashable->kind == 1 || d.crashable->kind == 2)) return {R::Break, R::Move};
      if (d.crashable && d.crashable->kind == 0) {
        // For kind 0 the value is a mass to reach: 1000 against 1500 is blocked, while an equal
        // mass breaks it.
        if (m < d.crashable->value) return {R::Block};
        return {R::Break};
      }
      if (!d.physics) {
        // Without physics the target cannot be pushed, so it breaks or blocks. Speed 10, mass 1000
        // and a car factor of 0.5 give 5, which breaks a health of 5 or less.
        if (health && v * m / 1000.0f * d.car >= h) return {R::Break};
        return {R::Block};
      }
      const bool breaks = health && d.car > 0.0f;
      // A flagged target, or one at least as heavy as the box, may hold or give way, so both are
      // accepted; for a lighter one below, Block is a miss.
      if (d.physics->flag != 0 || (d.physics->mass && m <= *d.physics->mass)) {
        if (breaks) return {R::Block, R::Move, R::Break};
        return {R::Block, R::Move};
      }
      if (breaks) return {R::Break, R::Move};
      return {R::Move};
    }
    case PropsCheckHit::Gun: {
      const auto& [n, damage] = hits.rounds;
      // The whole burst is weighed at once: 30 rounds of 6 at a factor of 0.5 make 90 against the
      // health.
      if (health && d.bullet > 0.0f && static_cast<float>(n) * damage * d.bullet >= h) return {R::Break};
      return {R::Block, R::Move};
    }
    case PropsCheckHit::Blast:
      // Health is present only when above 0, so a blast sum of 0 cannot pass this test.
      if (health && d.blast >= h) return {R::Break};
      if (!d.physics) return {R::Block};
      if (d.physics->flag != 0) return {R::Block, R::Move};
      // A mass at the largest float counts as too heavy to shift, so holding still is accepted;
      // with a smaller mass, or none given, the blast has to move or break the target.
      if (d.physics->mass && *d.physics->mass >= std::numeric_limits<float>::max()) return {R::Block, R::Move};
      return {R::Move, R::Break};
  }
  return {};
}

// The tables hold only the row's hash, so the known names are hashed and compared. A row outside
// the list shows the same "-" as a class without a row.
std::string damage_row_name(const engine::WorldTables& tables, std::uint32_t class_key) {
  static constexpr std::string_view kRows[] = {"PropFragile", "Prop",   "Fence",      "Shack",      "Building",
                                               "Car",         "Tank",   "Armor",      "MediumArmor", "Vegetation",
                                               "Bunker",      "Terrain", "Canopy",    "Human"};
  const auto row = tables.modifier_keys.find(class_key);
  if (row == tables.modifier_keys.end()) return "-";
  for (const std::string_view name : kRows)
    if (assets::hash_name(name) == row->second) return std::string(name);
  return "-";
}

// Targets that were not loaded are counted apart and are not part of this sum.
std::uint32_t props_tried(const PropsCounts& counts) {
  std::uint32_t n = 0;
  for (const auto& [key, count] : counts.tally) n = kq::wrapping_add(n, count);
  return n;
}

std::string props_summary_line(PropsCheckHit hit, const PropsCounts& counts) {
  const std::uint32_t tried = props_tried(counts);
  std::uint32_t agreed = 0, reacted = 0;
  for (const auto& [key, count] : counts.tally) {
    if (key.second) agreed += count;
    // Block counts as a reaction, since the hit was felt; None and Vanish do not.
    if (key.first == PropReaction::Block || key.first == PropReaction::Move || key.first == PropReaction::Break)
      reacted += count;
  }
  // At least 1, so that a run with nothing tried prints 0.0% instead of dividing by zero. With 8
  // tried and 6 agreed it prints 75.0%.
  const float base = static_cast<float>(std::max<std::uint32_t>(tried, 1));
  return kq::format(
      "props-check summary: {:?}: {} props tried, {} as the data says ({:.1}%), {} reacted ({:.1}%), {} not "
      "loaded; {:?}",
      hit, tried, agreed, 100.0f * static_cast<float>(agreed) / base, reacted,
      100.0f * static_cast<float>(reacted) / base, counts.not_loaded, counts.tally);
}

// Places her, ticks the game and strikes the targets in turn, so a later target meets the world as
// the earlier hits left it. A target whose model does not come in is logged and skipped, and is
// not part of the returned number.
std::uint32_t run_props_check(game::Game& game, PropsCheckHit hit, const std::optional<PropsArea>& area,
                              float step, const PropsFrame& frame) {
  // 1 to 3. Her, out of any vehicle, with the streaming following her.
  if (!game.scene.hero) return 0;
  // Taken before she is moved: the gathering, the sort, the direction of the hits and her return
  // at the end all measure from here.
  const Vec3 start = game.scene.hero->body.position;
  const float start_health = game.scene.combat.health;
  if (game.scene.hero->seat) {
    game.scene.hero->seat.reset();
    log_line("props-check: she gets out of her vehicle for the check");
  }
  game.camera_follows_hero = true;
  if (!game.scene.stream_world || !game.scene.stream_world->world) return 0;
  const engine::WorldTables& tables = game.scene.stream_world->world->tables;

  // 4 to 6. The targets in cell order, the strength of the hits, the header.
  std::vector<PropTarget> targets = gather_targets(game, hit, area, start);
  sort_props_targets(targets, start);
  const Hits hits = fill_hits(game, start);
  log_line(kq::format("props-check: {:?} over {} props in {:?} (else within {} m of {}); {:?}", hit, targets.size(),
                      area ? std::optional(AreaForm{*area}) : std::nullopt, 1500, shown(start), hits));

  Ticker ticker{game, step, std::max(start_health, kKeepAlive), frame};
  const std::uint32_t slice = check_ticks(kSliceSeconds, step), settle = check_ticks(kSettleSeconds, step),
                      closing = check_ticks(kClosingSeconds, step);
  PropsCounts counts;
  std::uint32_t parts_count = 0, parts_standing = 0, parts_total = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> last_cell;
  bool last_found_at_once = false;

  for (const PropTarget& t : targets) {
    // Arrival: once a cell, unless the cell's first target was there when first asked.
    const std::pair<std::int32_t, std::int32_t> cell{props_cell(t.at.x), props_cell(t.at.z)};
    // A target whose pose was not there when first asked sends the next one in the same cell
    // through the arrival again, since she has been moved beside that target meanwhile.
    if (!(last_cell == cell && last_found_at_once)) {
      // The middle of the cell, 2 m above the target's own height: cell (0, -1) puts her at x 30,
      // z -30.
      put_her(game, Vec3((static_cast<float>(cell.first) + 0.5f) * kPropsCell, t.at.y + 2.0f,
                         (static_cast<float>(cell.second) + 0.5f) * kPropsCell));
      const auto all_loaded = [&] {
        for (const PropTarget& other : targets) {
          if (props_cell(other.at.x) != cell.first || props_cell(other.at.z) != cell.second) continue;
          if (!target_loaded(game, other)) return false;
        }
        return true;
      };
      // Loading is tested before each slice, so a cell already in costs no waiting here; one more
      // slice follows in either case, at most 17 in all.
      for (std::uint32_t n = 0; n < kArrivalSlices && !all_loaded(); ++n) ticker.run(slice);
      ticker.run(slice);
    }
    last_cell = cell;

    // Pose.
    std::optional<game::TargetPose> pose = game::target_pose(game, t.target);
    // Noted before the second attempt below, so a pose that came only after waiting does not count
    // as found at once.
    last_found_at_once = pose.has_value();
    if (!pose) {
      // Second attempt from close by, with the pose asked for again after each slice and the wait
      // ended as soon as it is there.
      put_her(game, t.at + Vec3(3, 2, 0));
      for (std::uint32_t n = 0; n < kPoseSlices && !pose; ++n) {
        ticker.run(slice);
        pose = game::target_pose(game, t.target);
      }
    }
    if (!pose) {
      // Kept out of the tally, so a model that did not stream in lowers no percentage.
      counts.not_loaded += 1;
      std::optional<std::array<float, 3>> at;
      std::optional<bool> landed;
      if (game.scene.hero) {
        at = shown(game.scene.hero->body.position);
        landed = game.scene.hero->body.grounded;
      }
      log_line(kq::format("props-check: {:?} {:?} {:08x} at {}: its model is not in; she is at {} (landed {:?}), "
                          "the world's focus {}",
                          hit, t.target, t.class_key, shown(t.at), option_of(at), landed,
                          shown(game::focus_point(game))));
      continue;
    }

    // Look.
    const PropReaction before = game::target_reaction(game, t.target);
    const props::Vec3 lo{pose->bounds[0], pose->bounds[1], pose->bounds[2]};
    const props::Vec3 hi{pose->bounds[3], pose->bounds[4], pose->bounds[5]};
    const Vec3 aim = to_vec(props::transform_point(pose->transform, props::midpoint(lo, hi)));
    // Half the diagonal of the bounds, the radius of a ball around them: a box of 2 by 1 by 2
    // gives 1.5.
    const float r = 0.5f * glm::length(to_vec(hi) - to_vec(lo));
    const auto [world_lo, world_hi] = props::oriented_box_bounds(pose->transform, lo, hi);
    // A third of the height in the world, so the aim point moved up or down by it stays within the
    // bounds, which reach half the height each way.
    const float third = (world_hi[1] - world_lo[1]) / 3.0f;
    // Kept when the target lies straight above or below her starting place, or the distance is not
    // finite; dividing by it would give no usable direction.
    Vec3 dir(0, 0, 1);
    {
      const float dx = aim.x - start.x, dz = aim.z - start.z;
      const float across = std::sqrt(dx * dx + dz * dz);
      if (across > 0.0f && std::isfinite(across)) dir = Vec3(dx / across, 0, dz / across);
    }

    // Data, name and row.
    const TargetData data = props_target_data(tables, t.class_key, hits);
    const std::string name = class_name(tables, t.class_key);
    const std::string row = damage_row_name(tables, t.class_key);

    // Hit, then settle, unless a neighbour's hit already reached it.
    std::string note;
    // Already moved, gone or broken, so it is not struck again and its present state is what gets
    // judged. None and Block still lead to a hit.
    if (before == PropReaction::Move || before == PropReaction::Vanish || before == PropReaction::Break) {
      note = " (by a neighbour's hit)";
    } else {
      switch (hit) {
        case PropsCheckHit::Vehicle:
          drive_into(game, kVehicleBox, hits.vehicle, aim, dir, t.at.y);
          break;
        case PropsCheckHit::Tank:
          drive_into(game, kTankBox, hits.tank, aim, dir, t.at.y);
          break;
        case PropsCheckHit::Gun:
          if (const auto at = strike_point(game, t.target, aim, third, dir, r)) {
            const auto& [n, damage] = hits.rounds;
            // The rounds share one point and are resolved in one call, with no ticks between them.
            std::vector<combat::WorldHit> shots(
                n, combat::WorldHit{t.target, *at, damage * kRoundForce, damage, rifle_damage_key(game)});
            resolve_hits(game, shots, {});
          } else {
            // Nothing was fired, so the settling is skipped; a reaction still at None is in no
            // expected list for the gun and counts as a miss.
            note = " (no round reaches it)";
          }
          break;
        case PropsCheckHit::Blast: {
          // One metre outside the ball around the bounds, on the side facing her starting place,
          // then brought down to just above the target's placement height.
          Vec3 point = aim - (r + 1.0f) * dir;
          point.y = t.at.y + kBlastRise;
          resolve_hits(game, {}, {props::from_glm(point)});
          break;
        }
      }
      if (note.empty()) ticker.run(settle);
    }

    // Verdict and parts.
    PropReaction reaction = game::target_reaction(game, t.target);
    // A blast that changes nothing leaves None, which is taken as holding firm; for the other hits
    // None stays and is a miss.
    if (hit == PropsCheckHit::Blast && reaction == PropReaction::None) reaction = PropReaction::Block;
    const std::vector<PropReaction> expected = expected_reactions(hit, hits, data);
    const bool agrees = std::find(expected.begin(), expected.end(), reaction) != expected.end();
    counts.tally[{reaction, agrees}] += 1;
    std::string parts;
    if (const auto p = game::target_parts_left(game, t.target, t.class_key))
      parts = kq::format("; parts standing {} of {}", p->first, p->second);
    // Unpacked into plain pairs so that the log line can print them.
    std::optional<std::pair<std::optional<float>, std::uint8_t>> physics;
    if (data.physics) physics = std::pair{data.physics->mass, data.physics->flag};
    std::optional<std::pair<std::uint8_t, float>> crash;
    if (data.crashable) crash = std::pair{data.crashable->kind, data.crashable->value};
    log_line(kq::format("props-check: {:?} {:?} {} row {} health {:?} physics {:?} crash {:?}: {:?}, data {:?} -> {}{}{}",
                        hit, t.target, name, row, data.health, physics, crash, reaction, expected,
                        agrees ? "ok" : "MISS", note, parts));
    if (hit == PropsCheckHit::Vehicle || hit == PropsCheckHit::Tank) {
      // Targets without a part count are left out, so the totals cover only those that break a
      // part at a time.
      if (const auto p = game::target_parts_left(game, t.target, t.class_key)) {
        parts_count += 1;
        parts_standing += p->first;
        parts_total += p->second;
      }
    }
  }

  // 8 and 9. The parts line and the summary.
  if (parts_count != 0)
    log_line(kq::format("props-check parts: {:?}: {} props broken a part at a time hit; parts standing after the "
                        "hit {} of {}",
                        hit, parts_count, parts_standing, parts_total));
  const std::uint32_t tried = props_tried(counts);
  if (!targets.empty()) log_line(props_summary_line(hit, counts));

  // 10. Her back where she stood, the world let run a second, her health as it was.
  put_her(game, start);
  ticker.run(closing);
  // Has to come after the last run, because the ticker overwrites her health on each tick.
  game.scene.combat.health = start_health;
  return tried;
}

}  // namespace kq::alpha::testruns
