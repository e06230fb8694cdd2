#include "kq-alpha/mission/game_mission_world.hpp"

#include <cmath>
#include <utility>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/game/vehicle_placing.hpp"
#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/hijack/hero_ground.hpp"
#include "kq-alpha/loading/vehicle_launch.hpp"
#include "kq-alpha/mission/session_driver.hpp"
#include "kq-alpha/mission/strike_requests.hpp"
#include "kq-alpha/mission/vehicle_templates.hpp"
#include "kq-alpha/npc/factions.hpp"
#include "kq-alpha/npc/people_orders.hpp"
#include "kq-alpha/npc/people_step.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-alpha/player/raw_clips.hpp"
#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/props/prop_removal.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-alpha/traffic/flights.hpp"
#include "kq-alpha/traffic/vehicle_flight.hpp"
#include "kq-alpha/traffic/vehicle_routes.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::mission {
namespace {

constexpr std::uint8_t kBlastExplosion = 4;
// The most of each list that waits for a script step.
constexpr std::size_t kWaitingKept = 256;

template <class T>
void keep_newest(std::vector<T>& list) {
  if (list.size() > kWaitingKept)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kWaitingKept));
}

engine::Vec3 vec(const Position& p) { return {p[0], p[1], p[2]}; }
Position pos(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

WeaponRecord weapon_record(const combat::HeroWeapon& w) {
  return {w.name, assets::hash_name(w.name), static_cast<std::uint8_t>(w.fire_kind), w.clip_size};
}

VehicleRecord vehicle_record(const engine::PhysicsWorld* physics, const traffic::VehicleInPlay& v) {
  return {v.guid, v.body, v.name, v.kind, v.wrecked, vehicle_in_the_air(physics, v)};
}

bool follows_her(const npc::PeopleState& people, const npc::PersonState& p) {
  if (std::holds_alternative<npc::activity::Follow>(p.activity)) return true;
  return p.object_id && people.followers.contains(*p.object_id);
}

PersonRecord person_record(const npc::PeopleState& people, const npc::PersonState& p) {
  PersonRecord r;
  r.guid = p.object_id;
  r.position = pos(p.position);
  r.heading = p.yaw;
  if (p.template_index < people.templates.size())
    r.template_name = people.templates[p.template_index].name;
  r.faction = p.faction.value_or("");
  r.alive = p.alive != 0;
  r.landed = p.landed != 0;
  r.story = p.story != 0;
  r.follows_her = follows_her(people, p);
  r.moved = p.arrived != 0;
  r.fighting = p.fighting != 0;
  r.fleeing = p.flee.has_value();
  r.swimming = p.water != npc::kOnFoot;
  r.behaviour = std::string(npc::person_state_name(p));
  r.state = p.knock_down;
  r.subdue_clock = p.subdue_clock;
  r.carried = p.knock_down == npc::kKnockCarried;
  return r;
}

// The game's person a mirrored record stands for: the one at its index when its id still
// matches, else the first with its id.
npc::PersonState* matching_person(npc::PeopleState& people, std::size_t index,
                                  const PersonRecord& r) {
  if (index < people.people.size() && people.people[index].object_id == r.guid)
    return &people.people[index];
  if (!r.guid) return nullptr;
  return npc::find_person(people, *r.guid);
}

alpha::game::PlacingVehicle placing_of(const traffic::VehicleInPlay& v,
                                       std::span<const scene::SettleWheel> wheels) {
  const auto& b = v.model_box;
  return {v.kind,
          0.0f,
          wheels,
          {engine::Vec3(b.min[0], b.min[1], b.min[2]), engine::Vec3(b.max[0], b.max[1], b.max[2])}};
}

std::optional<std::uint32_t> model_key_of(const engine::WorldTables* tables, std::uint32_t entry) {
  if (!tables) return std::nullopt;
  auto it = tables->entry_by_id.find(entry);
  if (it == tables->entry_by_id.end() || !it->second.model_present) return std::nullopt;
  return it->second.model_key;
}

}  // namespace

// The story characters the game keeps are its people marked as story, each by its object id.
std::vector<StorySpawn> GameMissionWorld::story_spawns() const {
  std::vector<StorySpawn> out;
  if (!game_) return out;
  const npc::PeopleState& people = game_->scene.people;
  for (const npc::PersonState& p : people.people) {
    if (!p.story || !p.object_id) continue;
    StorySpawn s;
    s.id = *p.object_id;
    if (p.template_index < people.templates.size())
      s.template_name = people.templates[p.template_index].name;
    s.name = s.template_name;
    s.place = pos(p.position);
    out.push_back(std::move(s));
  }
  return out;
}

// --- Binding ---------------------------------------------------------------------------------

void GameMissionWorld::bind(alpha::game::Game& game) {
  game_ = &game;
  // The marker she held when the session last gave the game back, before it is taken again.
  const bool held_marker = her_seen_.marker_in_hand;
  pull();
  pull_smoke(held_marker && !game.scene.combat.free_flare);
  // What the script step takes waits for the next one, which may be some ticks off: the props
  // destroyed, her cash and fuel taken, her support calls and marker, the strikes' reports.
  // The rest is the tick's own. While no scripts run to take them only the newest are kept.
  WorldQueues waiting;
  waiting.props_destroyed = std::move(queues_.props_destroyed);
  waiting.resources = std::move(queues_.resources);
  waiting.support_calls = std::move(queues_.support_calls);
  waiting.marker = std::move(queues_.marker);
  waiting.flyby_reports = std::move(queues_.flyby_reports);
  waiting.ordnance_reports = std::move(queues_.ordnance_reports);
  queues_ = std::move(waiting);
  if (auto taken = std::exchange(game.taken_context, std::nullopt)) queues_.context_action = *taken;
  // The item she chose in her support menu is called in by its key.
  if (auto chosen = std::exchange(game.designator.requested, std::nullopt)) {
    for (const SupportRow& r : support_rows_)
      if (r.name == *chosen) {
        queues_.support_calls.push_back(r.key);
        break;
      }
  }
  // The designator's tick: its script events are posted, its interface sounds cued, and a
  // designation it made is her marker for the scripts to call a strike in on.
  for (std::string_view e : game.designator.events) queues_.posted_events.emplace_back(e);
  for (std::string_view c : game.designator.sounds) queues_.sound_cues.emplace_back(c);
  if (auto d = std::exchange(game.designator.designation, std::nullopt))
    queues_.marker = PlacedMarker{std::string(d->designator), pos(d->point)};
  // Where its strikes landed this tick (kind 0) and where their blasts ended (kind 1) are the
  // scripts' hit marks; the landings are the impacts a gate falls to.
  for (const player::ExpiredStrike& e : game.designator.expired)
    queues_.hit_marks.push_back({static_cast<std::uint8_t>(e.kind), e.at.x, e.at.z});
  // What she did to a faction's people is an infraction against the faction: the person she hurt
  // or killed is left out of the search for one to report her.
  for (npc::PersonEvent& e : std::exchange(game.person_events, {}))
    queues_.infractions.push_back({std::move(e.faction), std::string(e.name), pos(e.position), e.object_id});
  // The world step's blasts are the scripts' explosions of the blast kind, and the props it
  // destroyed (their links' too) are reported by id.
  for (const engine::Vec3& b : std::exchange(game.blasts_this_tick, {}))
    queues_.explosions.push_back({kBlastExplosion, pos(b)});
  for (const std::uint32_t id : std::exchange(game.props_destroyed_this_tick, {}))
    queues_.props_destroyed.push_back(id);
  // The events of the scripts' raw clips that came due go to the scripts: a voice cue as the
  // clip's line, any other as a meeting.
  for (player::FiredEvent& e : std::exchange(game.timed_events.fired, {}))
    queues_.raw_clip_meetings.push_back(
        {e.owner, static_cast<std::uint8_t>(e.voice ? 1 : 0), std::move(e.name)});
  // The flying objects that reached their target or burst go to the scripts by their id.
  for (const alpha::game::FlyoverArrival& a : std::exchange(game.flying.arrivals, {}))
    queues_.flyby_reports.push_back({a.id, pos(a.target)});
  for (const alpha::game::RoundImpact& i : std::exchange(game.flying.impacts, {}))
    queues_.ordnance_reports.push_back({i.impact_key, pos(i.point)});
  for (const alpha::game::CashTaken& c : std::exchange(game.cash_taken, {}))
    queues_.resources.push_back(
        {static_cast<std::int32_t>(std::min<std::uint32_t>(c.cash, 0x7fffffff)),
         static_cast<std::int32_t>(std::min<std::uint32_t>(c.fuel, 0x7fffffff))});
  keep_newest(queues_.props_destroyed);
  keep_newest(queues_.resources);
  keep_newest(queues_.support_calls);
  keep_newest(queues_.flyby_reports);
  keep_newest(queues_.ordnance_reports);
}

// Her thrown smoke markers are combat's flares: only the marker the scripts hand her is thrown
// as one. The flares keep their order, oldest first; her throw adds one at the back and they
// burn out from the front, so the markers the scripts already know are the last ones kept
// before the new one.
void GameMissionWorld::pull_smoke(bool thrown) {
  const std::vector<combat::Flare>& flares = game_->scene.combat.flares;
  std::vector<SmokeGrenade>& smoke = lists_.smoke;
  const std::size_t added = thrown && !flares.empty() ? 1 : 0;
  const std::size_t kept = std::min(smoke.size(), flares.size() - added);
  smoke.erase(smoke.begin(), smoke.end() - static_cast<std::ptrdiff_t>(kept));
  smoke.resize(flares.size());
  for (std::size_t i = 0; i < flares.size(); ++i) {
    smoke[i].at = pos(flares[i].position);
    smoke[i].age = flares[i].age;
  }
}

void GameMissionWorld::set_support_rows(std::vector<SupportRow> rows) {
  std::vector<player::SupportItem> items;
  for (const SupportRow& r : rows) items.push_back({r.name, r.short_name, r.count});
  game_->designator.items = std::move(items);
  support_rows_ = std::move(rows);
}

void GameMissionWorld::unbind() {
  if (!game_) return;
  push();
  game_ = nullptr;
}

void GameMissionWorld::pull() {
  pull_hero();
  pull_vehicles();
  pull_people();
  alpha::game::Game& g = *game_;
  camera_.free = !g.camera_follows_hero;
  camera_.follows_her = g.camera_follows_hero;
  camera_.free_position = pos(g.free_camera.position);
  const alpha::game::View view = alpha::game::camera_view(g);
  camera_.eye = pos(view.eye);
  camera_.direction = pos(view.direction);
  camera_.fov_degrees = g.fov;
  camera_seen_ = camera_;
  const engine::PhysicsWorld* world = physics();
  slots_.water_level = world && world->sea_level ? *world->sea_level : 0.0f;
  water_seen_ = slots_.water_level;
  slots_.kept_from_her = {g.blocked_vehicle_guids.begin(), g.blocked_vehicle_guids.end()};
  kept_seen_ = slots_.kept_from_her;
  slots_.atmosphere_immediate = g.atmosphere.immediate ? 1 : 0;
  immediate_seen_ = slots_.atmosphere_immediate;
  pull_loading_screen();
  lists_.riders = {g.scene.people.riding.begin(), g.scene.people.riding.end()};
}

void GameMissionWorld::push() {
  push_hero();
  push_vehicles();
  push_people();
  alpha::game::Game& g = *game_;
  // The strikes the scripts called this tick fly from the next one on.
  launch_strikes(strikes_, g.flying);
  if (camera_.free_position != camera_seen_.free_position)
    g.free_camera.position = vec(camera_.free_position);
  if (camera_.follows_her != camera_seen_.follows_her) {
    g.camera_follows_hero = camera_.follows_her;
  } else if (camera_.free != camera_seen_.free) {
    g.camera_follows_hero = !camera_.free;
  }
  camera_seen_ = camera_;
  if (slots_.camera_shot_view)
    g.camera_shot = alpha::game::CameraShot{vec(slots_.camera_shot_view->first), vec(slots_.camera_shot_view->second)};
  else
    g.camera_shot.reset();
  if (slots_.context_offer)
    g.offered_context = alpha::game::OfferedContext{slots_.context_offer->guid, slots_.context_offer->text};
  else
    g.offered_context.reset();
  if (slots_.kept_from_her != kept_seen_) {
    g.blocked_vehicle_guids = {slots_.kept_from_her.begin(), slots_.kept_from_her.end()};
    kept_seen_ = slots_.kept_from_her;
  }
  // The scripts switch the atmosphere's blending to immediate changes and back.
  if (slots_.atmosphere_immediate != immediate_seen_) {
    g.atmosphere.immediate = slots_.atmosphere_immediate != 0;
    immediate_seen_ = slots_.atmosphere_immediate;
  }
  push_loading_screen();
}

// The scripts' loading-screen request is the game's arrival hold: raised, the world step holds
// play (and the loading screen shows) until the world around her has loaded, then lets it go.
void GameMissionWorld::pull_loading_screen() {
  const std::optional<float>& clock = game_->arrival_clock;
  slots_.loading_screen = clock.has_value();
  slots_.loading_clock = clock.value_or(0.0f);
  loading_seen_ = {slots_.loading_screen, slots_.loading_clock};
}

void GameMissionWorld::push_loading_screen() {
  const std::pair<bool, float> now{slots_.loading_screen, slots_.loading_clock};
  if (now == loading_seen_) return;
  if (slots_.loading_screen)
    game_->arrival_clock = slots_.loading_clock;
  else
    game_->arrival_clock.reset();
  loading_seen_ = now;
}

void GameMissionWorld::pull_hero() {
  alpha::game::Game& g = *game_;
  const combat::HeroCombat& c = g.scene.combat;
  HeroRecord h;
  h.present = alpha::game::hero_mode(g) != alpha::game::kNoHeroPlaced;
  if (g.scene.hero) {
    const player::HeroCharacter& hero = *g.scene.hero;
    h.position = pos(hero.body.position);
    h.velocity = {hero.body.velocity_x, hero.body.vertical_velocity, hero.body.velocity_z};
    h.heading = hero.facing;
    h.seat_state = hero.seat ? 1 : 0;
    h.vehicle_index = hero.seat ? hero.seat->vehicle : 0;
    h.hold = hero.hold;
    h.placement = hero.spawn ? pos(*hero.spawn) : h.position;
    h.weapons_put_away = hero.weapons_put_away;
  }
  h.health = c.health;
  h.max_health = c.health_max;
  h.invincible = c.invincible;
  h.health_clamp = c.health_clamp;
  h.controls_disabled = g.scripts_hold_controls;
  h.weapon = weapon_record(c.held);
  h.clip_size = c.held.clip_size;
  h.reserve_rounds = c.rifle_rounds.stored;
  h.grenades = c.grenades;
  h.c4 = c.c4;
  // The marker the scripts handed her is combat's free flare: her throw clears it.
  h.marker_in_hand = c.free_flare;
  // What the game keeps nowhere yet stays as the session last left it.
  h.loadout_changed = her_.loadout_changed;
  // The carbine is her rifle when she holds one by that name: its stored rounds are its reserve.
  h.carbine_reserve = ascii_iequals(c.held.name, "carbine") ? c.rifle_rounds.stored : 0;
  // The aimed designator is the designator's designating state, with its kind.
  if (const auto* d = std::get_if<player::designator::Designating>(&g.designator.state)) {
    h.designator_aim = true;
    h.designator_laser = d->aim == player::DesignatorKind::Laser;
  }
  if (!g.scene.hero) h.weapons_put_away = her_.weapons_put_away;
  h.outfit = her_.outfit;
  h.free_bombs = her_.free_bombs;
  h.bomb_clock = her_.bomb_clock;
  h.designator_idle = std::holds_alternative<player::designator::Idle>(g.designator.state);
  // A bomb is on its way while a strike she designated is in flight or a round of the
  // scripts' ordnance is still falling.
  h.bomb_on_way = !g.designator.inflight.empty() || !g.flying.rounds.empty();
  // Her grapple line is out from the throw until it lets her go.
  h.grappling = g.grapple.state != alpha::game::kGrappleIdle;
  h.swimming = g.scene.hero && g.scene.hero->swimming;
  h.hijacking = alpha::game::hijacking(g);
  her_ = h;
  her_seen_ = her_;
}

void GameMissionWorld::push_hero() {
  alpha::game::Game& g = *game_;
  combat::HeroCombat& c = g.scene.combat;
  HeroRecord& h = her_;
  const HeroRecord& seen = her_seen_;
  if (g.scene.hero) {
    player::HeroCharacter& hero = *g.scene.hero;
    if (h.position != seen.position) hero.body.position = vec(h.position);
    if (h.velocity != seen.velocity) {
      hero.body.velocity_x = h.velocity[0];
      hero.body.vertical_velocity = h.velocity[1];
      hero.body.velocity_z = h.velocity[2];
    }
    if (h.heading != seen.heading) hero.facing = h.heading;
    if (h.seat_state != seen.seat_state || h.vehicle_index != seen.vehicle_index) {
      if (h.seat_state == 1 && h.vehicle_index < g.scene.vehicles.size()) {
        const auto& v = g.scene.vehicles[h.vehicle_index];
        hero.seat =
            player::SeatRef{static_cast<std::uint32_t>(h.vehicle_index), v.driver_seat.value_or(0)};
      } else if (h.seat_state != 1) {
        hero.seat.reset();
      }
    }
    if (h.hold != seen.hold) hero.hold = h.hold;
    if (h.weapons_put_away != seen.weapons_put_away) hero.weapons_put_away = h.weapons_put_away;
  }
  if (h.health != seen.health) c.health = h.health;
  if (h.max_health != seen.max_health) c.health_max = h.max_health;
  if (h.invincible != seen.invincible) c.invincible = h.invincible;
  if (h.health_clamp != seen.health_clamp) c.health_clamp = h.health_clamp;
  if (h.controls_disabled != seen.controls_disabled) g.scripts_hold_controls = h.controls_disabled;
  // What the scripts hand her stands through a hero change: the loadout-set flag says so.
  if (h.weapon != seen.weapon && h.weapon) {
    if (auto made = weapons_made_.find(h.weapon->name); made != weapons_made_.end()) {
      combat::equip_hero_weapon(c, made->second, 0);
      c.loadout_set = true;
    }
  }
  if (h.reserve_rounds != seen.reserve_rounds || h.weapon != seen.weapon)
    c.rifle_rounds.stored = h.reserve_rounds;
  if (h.grenades != seen.grenades) c.grenades = h.grenades, c.loadout_set = true;
  if (h.c4 != seen.c4) c.c4 = h.c4, c.loadout_set = true;
  if (h.marker_in_hand != seen.marker_in_hand) c.free_flare = h.marker_in_hand;
  if (h.designator_aim != seen.designator_aim || h.designator_laser != seen.designator_laser) {
    if (h.designator_aim) {
      player::equip_designator(g.designator, h.designator_laser ? "Laser" : "Satellite");
    } else if (std::holds_alternative<player::designator::Designating>(g.designator.state)) {
      g.designator.state = player::designator::Idle{};
    }
  }
  if (h.carbine_reserve != seen.carbine_reserve && ascii_iequals(c.held.name, "carbine"))
    c.rifle_rounds.stored = h.carbine_reserve;
  if (h.outfit != seen.outfit && !h.outfit.empty()) outfit_ = h.outfit;
  weapons_made_.clear();
  her_seen_ = her_;
}

void GameMissionWorld::pull_vehicles() {
  vehicles_.clear();
  for (const auto& v : game_->scene.vehicles) vehicles_.push_back(vehicle_record(physics(), v));
  vehicles_seen_ = vehicles_;
}

void GameMissionWorld::push_vehicles() {
  auto& list = game_->scene.vehicles;
  const std::size_t n = std::min({vehicles_.size(), vehicles_seen_.size(), list.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (vehicles_[i].guid != vehicles_seen_[i].guid) list[i].guid = vehicles_[i].guid;
    if (vehicles_[i].wrecked != vehicles_seen_[i].wrecked) list[i].wrecked = vehicles_[i].wrecked;
  }
  vehicles_seen_ = vehicles_;
}

void GameMissionWorld::pull_people() {
  const npc::PeopleState& people = game_->scene.people;
  people_.clear();
  for (const auto& p : people.people) people_.push_back(person_record(people, p));
  people_seen_ = people_;
}

void GameMissionWorld::push_people() {
  npc::PeopleState& people = game_->scene.people;
  for (std::size_t i = 0; i < people_.size() && i < people_seen_.size(); ++i) {
    const PersonRecord& r = people_[i];
    const PersonRecord& seen = people_seen_[i];
    npc::PersonState* p = matching_person(people, i, seen);
    if (!p) continue;
    if (r.state != seen.state && r.state <= npc::kKnockCarried) p->knock_down = r.state;
    if (r.subdue_clock != seen.subdue_clock) p->subdue_clock = r.subdue_clock;
    if (r.position != seen.position) p->position = vec(r.position);
    if (r.heading != seen.heading) p->yaw = r.heading;
    if (seen.moved && !r.moved) p->arrived = 0;
  }
  people_seen_ = people_;
}

// An operation on the people: the pending changes go to the game first; after it each
// mirrored record takes its person's state in place (the list keeps its length within a call,
// so the session's references stay good; a person gone is dead to it).
template <class Op>
void GameMissionWorld::people_op(Op&& op) {
  push_people();
  op(game_->scene.people);
  npc::PeopleState& people = game_->scene.people;
  for (std::size_t i = 0; i < people_.size(); ++i) {
    if (npc::PersonState* p = matching_person(people, i, people_[i])) {
      people_[i] = person_record(people, *p);
    } else {
      people_[i].alive = false;
    }
    people_seen_[i] = people_[i];
  }
  lists_.riders = {people.riding.begin(), people.riding.end()};
}

engine::PhysicsWorld* GameMissionWorld::physics() {
  return game_ && game_->scene.stream_world ? &game_->scene.stream_world->physics : nullptr;
}
const engine::PhysicsWorld* GameMissionWorld::physics() const {
  return game_ && game_->scene.stream_world ? &game_->scene.stream_world->physics : nullptr;
}

const engine::WorldTables* GameMissionWorld::tables() const {
  if (!game_ || !game_->scene.stream_world || !game_->scene.stream_world->world) return nullptr;
  return &game_->scene.stream_world->world->tables;
}
bool GameMissionWorld::world_up() const { return tables() != nullptr; }
bool GameMissionWorld::physics_up() const { return physics() != nullptr; }

std::optional<std::string> GameMissionWorld::take_outfit() { return std::exchange(outfit_, {}); }

// --- Physics and vehicles --------------------------------------------------------------------

std::optional<RayHit> GameMissionWorld::ray_cast(Position origin, Position direction,
                                                 float max_distance) {
  const engine::PhysicsWorld* world = physics();
  if (!world) return std::nullopt;
  auto hit = engine::ray_cast(*world, vec(origin), vec(direction), max_distance);
  if (!hit) return std::nullopt;
  return RayHit{hit->distance, pos(hit->normal)};
}

std::optional<OwnedRayHit> GameMissionWorld::ray_cast_with_owner(Position origin,
                                                                 Position direction,
                                                                 float max_distance) {
  const engine::PhysicsWorld* world = physics();
  if (!world) return std::nullopt;
  auto hit = engine::ray_cast_with_owner(*world, vec(origin), vec(direction), max_distance);
  if (!hit) return std::nullopt;
  OwnedRayHit out{hit->hit.distance, {}};
  const engine::ColliderOwner& o = hit->owner;
  // Layer objects and props answer to their ids, the guids the scripts know them by; a
  // collider of nobody's (foliage, terrain pieces) is one the sight line steps through.
  if (o.kind == engine::kNoOwner.kind) {
    out.owner = OwnerlessCollider{};
  } else if (o.kind == 0 || o.kind == props::kPropOwnerKind) {
    out.owner = Guid{o.id};
  }
  return out;
}

void GameMissionWorld::remove_vehicle_body(std::size_t vehicle) {
  auto& list = game_->scene.vehicles;
  engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world) return;
  if (list[vehicle].body) engine::remove_vehicle_body(*world, *list[vehicle].body);
  list[vehicle].body.reset();
  if (vehicle < vehicles_.size()) {
    vehicles_[vehicle].body.reset();
    vehicles_seen_[vehicle].body.reset();
  }
}

std::optional<Position> GameMissionWorld::vehicle_position(std::size_t vehicle) {
  const auto& list = game_->scene.vehicles;
  const engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world || !list[vehicle].body) return std::nullopt;
  auto m = engine::vehicle_matrix(*world, *list[vehicle].body);
  if (!m) return std::nullopt;
  return Position{(*m)[3][0], (*m)[3][1], (*m)[3][2]};
}

std::optional<float> GameMissionWorld::vehicle_heading(std::size_t vehicle) {
  const auto& list = game_->scene.vehicles;
  const engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world || !list[vehicle].body) return std::nullopt;
  auto m = engine::vehicle_matrix(*world, *list[vehicle].body);
  if (!m) return std::nullopt;
  // The body's forward axis is its z; headings face (sin h, 0, cos h).
  return std::atan2((*m)[2][0], (*m)[2][2]);
}

float GameMissionWorld::vehicle_speed(std::size_t vehicle) {
  const auto& list = game_->scene.vehicles;
  const engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world || !list[vehicle].body) return 0;
  return engine::vehicle_speed(*world, *list[vehicle].body);
}

bool GameMissionWorld::place_vehicle(std::size_t vehicle, Position position, float heading) {
  auto& list = game_->scene.vehicles;
  engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world || !list[vehicle].rig) return false;
  traffic::VehicleInPlay& v = list[vehicle];
  if (v.body) engine::remove_vehicle_body(*world, *v.body);
  const auto wheels = scene::settle_wheels(v);
  v.body = alpha::game::place_vehicle(*world, engine::vehicle_rig_view(*v.rig),
                                      placing_of(v, wheels), vec(position), heading);
  if (vehicle < vehicles_.size()) {
    vehicles_[vehicle].body = v.body;
    vehicles_seen_[vehicle].body = v.body;
  }
  return v.body.has_value();
}

void GameMissionWorld::body_pose_of(std::size_t vehicle) {
  auto& list = game_->scene.vehicles;
  const engine::PhysicsWorld* world = physics();
  if (vehicle >= list.size() || !world || !game_->scene.hero) return;
  push_hero();
  const traffic::VehicleInPlay& v = list[vehicle];
  const auto& b = v.model_box;
  const engine::RigBox box{engine::Vec3(b.min[0], b.min[1], b.min[2]),
                           engine::Vec3(b.max[0], b.max[1], b.max[2])};
  alpha::game::step_out_beside_vehicle(*world, v.body, box, v.seat_point, *game_->scene.hero);
  pull_hero();
}

// The first of the clips her figure's set holds plays once on her; its length is the answer.
std::optional<float> GameMissionWorld::play_once_clip(const std::vector<std::uint32_t>& clips) {
  if (!game_->scene.hero || !game_->scene.hero->figure) return std::nullopt;
  push_hero();
  scene::Figure& f = *game_->scene.hero->figure;
  if (!f.clips) return std::nullopt;
  for (const std::uint32_t id : clips) {
    const auto index = scene::clip_by_id(f, id);
    if (!index) continue;
    engine::anim_play_once(f.player, *index);
    return (*f.clips)[*index].length;
  }
  return std::nullopt;
}

std::optional<WeaponRecord> GameMissionWorld::hero_weapon_for(const std::string& name) {
  const engine::WorldTables* t = tables();
  if (!t || !physics()) return std::nullopt;
  // The smallest entity id among the templates of that name, as the game's own lookups choose.
  for (const std::uint32_t id : engine::sorted_keys(t->weapon_templates)) {
    const engine::WeaponTemplate& w = t->weapon_templates.at(id);
    if (!ascii_iequals(w.name, name)) continue;
    combat::HeroWeapon weapon = combat::carried_weapon_or_new(game_->scene.combat, w);
    WeaponRecord record = weapon_record(weapon);
    weapons_made_[record.name] = std::move(weapon);
    return record;
  }
  return std::nullopt;
}

// --- People ----------------------------------------------------------------------------------

void GameMissionWorld::remove_people(Guid guid, bool remove) {
  engine::PhysicsWorld* world = physics();
  if (!world) return;
  people_op([&](npc::PeopleState& people) { npc::remove_people(people, *world, guid, remove); });
}

void GameMissionWorld::put_person_at(Guid guid, Position position) {
  people_op([&](npc::PeopleState& people) { npc::put_person_at(people, guid, vec(position)); });
}

void GameMissionWorld::set_person_path(Guid guid, const std::vector<Position>& points) {
  std::vector<engine::Vec3> path;
  for (const Position& p : points) path.push_back(vec(p));
  people_op([&](npc::PeopleState& people) { npc::set_person_path(people, guid, path); });
}

void GameMissionWorld::spawn_scripted_person(Guid guid, const std::string& name,
                                             std::uint32_t entry, Position at) {
  people_op([&](npc::PeopleState& people) {
    npc::spawn_scripted_person(people, guid, name, model_key_of(tables(), entry), vec(at));
  });
}

bool GameMissionWorld::spawn_mission_person(const StorySpawn& spawn) {
  if (!spawn.place) return true;  // nowhere to stand: nothing to wait for
  std::optional<std::uint32_t> model;
  if (const engine::WorldTables* t = tables()) {
    if (auto entry = engine::lookup_name_entry(*t, spawn.template_name);
        entry && entry->model_present)
      model = entry->model_key;
  }
  bool spawned = false;
  people_op([&](npc::PeopleState& people) {
    spawned = npc::spawn_mission_person(people, spawn.id, spawn.name, model, std::nullopt,
                                        vec(*spawn.place), 0.0f);
  });
  return spawned;
}

bool GameMissionWorld::despawn_person(Guid guid, bool entering, Position at) {
  engine::PhysicsWorld* world = physics();
  if (!world) return false;
  bool done = false;
  people_op([&](npc::PeopleState& people) {
    done = npc::despawn_person(people, *world, guid, entering, vec(at));
  });
  return done;
}

void GameMissionWorld::set_follower(Guid guid, bool follow, float near) {
  people_op([&](npc::PeopleState& people) {
    npc::set_follower(people, guid, follow ? std::optional<float>(near) : std::nullopt);
  });
}

void GameMissionWorld::make_faction_hostile(const std::string& code, std::optional<float> seconds) {
  people_op([&](npc::PeopleState& people) { npc::make_faction_hostile(people, code, seconds); });
}

void GameMissionWorld::expire_faction_hostility() {
  people_op([&](npc::PeopleState& people) { npc::expire_faction_hostility(people); });
}

void GameMissionWorld::set_hostile_factions(const std::set<std::string>& codes) {
  people_op([&](npc::PeopleState& people) { npc::set_hostile_factions(people, codes); });
}

std::vector<Guid> GameMissionWorld::dead_people_ids() {
  return npc::list_people_ids(game_->scene.people);
}

bool GameMissionWorld::keeps_loaded_layers() const {
  return game_->scene.people.loaded_layers.has_value();
}

void GameMissionWorld::set_layer_loaded(std::uint32_t name_hash, bool loaded) {
  auto& layers = game_->scene.people.loaded_layers;
  if (!layers) return;
  if (loaded)
    layers->insert(name_hash);
  else
    layers->erase(name_hash);
}

bool GameMissionWorld::layer_loaded(std::uint32_t name_hash) const {
  const auto& layers = game_->scene.people.loaded_layers;
  return layers && layers->contains(name_hash);
}

std::expected<float, std::string> GameMissionWorld::load_raw_clip(Guid guid,
                                                                  const std::string& clip) {
  alpha::game::Game& g = *game_;
  const player::RawClipCast cast{g.scene.hero ? &*g.scene.hero : nullptr, &g.scene.people, {}};
  if (auto error =
          player::load_raw_clip(g.timed_events, cast, g.scene.asset_store.get(), guid, clip))
    return std::unexpected(std::move(*error));
  // The tracks keep no length of their clips; the last event's time is the most they tell.
  const auto& tracks = g.timed_events.tracks;
  if (tracks.empty() || tracks.back().events.empty()) return 0.0f;
  return tracks.back().events.back().time;
}

std::size_t GameMissionWorld::raw_clips_playing() const {
  return game_->timed_events.tracks.size();
}

void GameMissionWorld::end_raw_clips() {
  alpha::game::Game& g = *game_;
  const player::RawClipCast cast{g.scene.hero ? &*g.scene.hero : nullptr, &g.scene.people, {}};
  player::release_raw_clips(g.timed_events, cast);
}

// --- Props -----------------------------------------------------------------------------------

bool GameMissionWorld::has_prop(Guid id) const {
  return props::find_prop_instance(game_->scene.props, id).has_value();
}

std::optional<Position> GameMissionWorld::prop_centre(Guid id) {
  return props::prop_centre(game_->scene.props, id);
}

bool GameMissionWorld::destroy_prop(Guid id, Position hit, float value) {
  engine::PhysicsWorld* world = physics();
  if (!world) return false;
  props::PropShove shove{props::PropShove::Hit{value, hit}};
  return props::destroy_prop(game_->scene.props, *world, id, shove);
}

void GameMissionWorld::remove_prop(Guid id) {
  if (engine::PhysicsWorld* world = physics()) props::remove_prop(game_->scene.props, *world, id);
}

void GameMissionWorld::move_prop(Guid id, Position position) {
  if (engine::PhysicsWorld* world = physics())
    props::move_prop(game_->scene.props, *world, id, position);
}

void GameMissionWorld::name_props(const std::vector<Guid>& ids, const std::string& name) {
  props::name_props(game_->scene.props, ids, name);
}

std::size_t GameMissionWorld::place_props_by_ids(const std::vector<Guid>& ids) {
  alpha::game::Game& g = *game_;
  return props::place_props_by_ids(g.scene.props, g.prop_source,
                                   g.scene.stream_world ? &*g.scene.stream_world : nullptr, ids);
}

void GameMissionWorld::remove_props(const std::vector<Guid>& ids) {
  if (engine::PhysicsWorld* world = physics()) props::remove_props(game_->scene.props, *world, ids);
}

BoxTest GameMissionWorld::point_in_prop_box(Guid id, Position point, float margin) {
  switch (props::point_in_prop_box(game_->scene.props, id, point, margin)) {
    case 1:
      return BoxTest::Inside;
    case 0:
      return BoxTest::Outside;
    default:
      return BoxTest::Unknown;
  }
}

std::optional<PropInfo> GameMissionWorld::prop_info(Guid id) {
  auto prop = props::find_prop_instance(game_->scene.props, id);
  if (!prop) return std::nullopt;
  return PropInfo{prop->placement.template_key, prop->placement.position, prop->built,
                  prop->placement.wrecked};
}

// The props come from the world's layers through the prop worker: with its description and
// the streamed world, a layer's model that was taken down can be put back up.
bool GameMissionWorld::has_prop_groups() const { return game_ && game_->prop_source.has_value(); }

std::size_t GameMissionWorld::spawn_prop_group(Guid id) {
  alpha::game::Game& g = *game_;
  const engine::StreamWorld* world = g.scene.stream_world ? &*g.scene.stream_world : nullptr;
  return props::spawn_game_prop(g.scene.props, g.prop_source, world, id) ? 1 : 0;
}

PropCounts GameMissionWorld::prop_counts() {
  const props::PropsStatus s = props::props_status(game_->scene.props);
  return {s.placed, s.built, s.waiting, s.pending_in_range, s.pending, s.failed};
}

void GameMissionWorld::set_prop_seats(std::vector<hijack::PropSeatList> seats) {
  game_->hijack_game.prop_seats = std::move(seats);
}

std::vector<ObjectPose> GameMissionWorld::prop_rider_poses() {
  std::vector<ObjectPose> out;
  for (const hijack::PropRiderPose& p : game_->hijack_game.prop_poses)
    out.push_back({p.occupant, pos(p.position), p.yaw});
  return out;
}

// --- Streaming, music and flights ------------------------------------------------------------

bool GameMissionWorld::region_has_name(Guid region, const std::string& setting) {
  const auto& set = game_->atmosphere_set;
  if (!set) return false;
  // The setting is one of the region's own records, named by hash; the region's name is not it.
  return engine::set_region_atmosphere(game_->atmosphere, set->regions, region, setting);
}

std::optional<Position> GameMissionWorld::ground_below_hero() {
  const engine::PhysicsWorld* world = physics();
  if (!world || !game_->scene.hero) return std::nullopt;
  push_hero();
  auto height = hijack::ground_below_hero(*game_->scene.hero, *world);
  if (!height) return std::nullopt;
  return Position{her_.position[0], *height, her_.position[2]};
}

bool GameMissionWorld::settle_hero_on_ground(std::optional<Position> before,
                                             std::optional<Position> after) {
  if (!game_->scene.hero || !before) return false;
  push_hero();
  player::HeroCharacter& hero = *game_->scene.hero;
  // Puts her back on the ground unless she stands near enough it; the floor went away when
  // no ground is found after the change.
  hijack::settle_hero_on_ground(hero, after.has_value(), after ? (*after)[1] : 0.0f,
                                hero.body.grounded, (*before)[1]);
  // Nothing under her now: she waits where she is for what comes in its place, and is put
  // down on it as at a start.
  if (!after) {
    hero.floor_gone = true;
    hero.floor_gone_logged = false;
    hero.placed = false;
    hero.spawn = hero.body.position;
    hero.body.grounded = false;
    hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
    hero.wait_ticks = 0;
    hero.ready_ticks = 0;
  }
  pull_hero();
  return !after;
}

void GameMissionWorld::set_vehicle_route(Guid vehicle, const std::vector<Position>& points,
                                         float speed) {
  traffic::set_vehicle_route(game_->vehicle_routes, vehicle, points, speed);
}

std::optional<MusicRegion> GameMissionWorld::music_region_at(float x, float z) {
  if (!game_->scene.stream_world || !game_->scene.stream_world->world) return std::nullopt;
  const auto& regions = game_->scene.stream_world->world->music_regions;
  const engine::MusicRegionRecord* r = engine::music_region_at(regions, x, z);
  if (!r) return std::nullopt;
  return MusicRegion{r->entity, r->name};
}

std::vector<Radio> GameMissionWorld::radios() {
  std::vector<Radio> out;
  if (!game_->scene.stream_world || !game_->scene.stream_world->world) return out;
  for (const auto& s : game_->scene.stream_world->world->placed_music_sources)
    out.push_back({s.playlist, s.entity, s.position, s.range});
  return out;
}

std::vector<DeliveryResult> GameMissionWorld::run_deliveries(float step) {
  std::vector<DeliveryResult> out;
  engine::PhysicsWorld* world = physics();
  if (!world) return out;
  const engine::Vec3 her = vec(her_.position);
  for (traffic::DropReport& r :
       traffic::run_delivery(game_->scene.flights, step, *world, game_->scene.vehicles, her))
    out.push_back({r.guid, pos(r.point), {r.vehicles.begin(), r.vehicles.end()}});
  // Bodies given at a release show in the vehicles' records.
  for (std::size_t i = 0; i < vehicles_.size() && i < game_->scene.vehicles.size(); ++i) {
    vehicles_[i].body = game_->scene.vehicles[i].body;
    vehicles_seen_[i].body = vehicles_[i].body;
  }
  return out;
}

std::vector<std::pair<Guid, Position>> GameMissionWorld::delivered_objects() {
  std::vector<std::pair<Guid, Position>> out;
  for (const traffic::Departure& d : std::exchange(game_->scene.flights.departures, {}))
    out.emplace_back(d.guid, pos(d.point));
  return out;
}

std::vector<ObjectPose> GameMissionWorld::delivery_draw_list() {
  std::vector<ObjectPose> out;
  for (const traffic::ObjectPose& p :
       traffic::delivery_object_poses(game_->scene.flights, game_->scene.vehicles))
    out.push_back({p.id, pos(p.position), p.yaw});
  return out;
}

bool GameMissionWorld::delivery_carries(Guid guid) {
  for (const traffic::Flight& f : game_->scene.flights.flights)
    for (const traffic::Load& l : f.loads)
      if (l.guid == guid) return true;
  return false;
}

void GameMissionWorld::redirect_deliveries(Guid guid, Position to) {
  for (traffic::Flight& f : game_->scene.flights.flights)
    if (f.guid == guid) f.redirect = vec(to);
}

void GameMissionWorld::start_delivery(const DeliveryOrder& order) {
  traffic::DeliverySpec spec;
  spec.model = order.model;
  if (order.sound_bank) spec.engine_sound = assets::hash_name(*order.sound_bank);
  spec.id = order.carrier;
  spec.guid = order.carrier;
  std::vector<traffic::Load> loads;
  for (Guid g : order.cargo) loads.push_back({g, std::nullopt, {}});
  traffic::start_delivery(game_->scene.flights, spec, std::move(loads), vec(order.from),
                          vec(order.to));
}

void GameMissionWorld::remove_crate(Guid guid) {
  traffic::remove_crate(game_->scene.flights, guid, physics());
}

std::vector<BrokenCrate> GameMissionWorld::take_broken_crates() {
  std::vector<BrokenCrate> out;
  for (const traffic::BrokenCrate& c : std::exchange(game_->scene.flights.broken, {}))
    out.push_back({c.id, pos(c.position), {}});
  return out;
}

const std::vector<VehicleTemplateEntry>* GameMissionWorld::vehicle_templates() const {
  if (!game_ || !game_->scene.catalogue_tables) return nullptr;
  templates_ = catalogue_vehicle_templates(game_->scene.catalogue_tables->vehicles);
  return &templates_;
}

bool GameMissionWorld::start_vehicle_load(Guid guid, const std::string& template_name,
                                          std::vector<std::pair<std::string, std::string>> crew) {
  // The templates come from the game's vehicle template list (the name table's answer and the
  // list's entries both carry the model key); without one nothing loads.
  std::vector<scene::VehicleCandidate> candidates;
  for (const VehicleTemplateEntry& e :
       object_faction_or_template(template_name, std::nullopt, *this))
    candidates.push_back({e.kind, e.name, e.entity});
  if (candidates.empty() || !game_->scene.loader_context) return false;
  // The scene's intake seats this crew in the vehicle when its load comes back.
  game_->scene.crews_by_guid[guid] = std::move(crew);
  scene::start_mission_vehicle_load({game_->scene.loader_context, game_->scene.scene_tx}, guid,
                                    std::move(candidates));
  return true;
}

std::vector<Guid> GameMissionWorld::take_failed_vehicle_loads() {
  std::vector<Guid> out;
  for (const std::uint32_t g : std::exchange(game_->scene.failed_mission_vehicles, {}))
    out.push_back(g);
  return out;
}

void run_mission_session(MissionSession& session, GameMissionWorld& world, alpha::game::Game& game,
                         float step) {
  world.bind(game);
  run_mission_session(session, world, step);
  world.unbind();
}

}  // namespace kq::alpha::mission
