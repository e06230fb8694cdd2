/*
 * Feeds self-play during a mission run and reports on it at the end. self_play_tick gathers the
 * contract, the watched points, the markers, the objective texts and the awaited events from the
 * session, then hands them to step_autoplay with a MissionAutoplayWorld, which answers the
 * driver's lookups. MissionRun carries the state between ticks: the controls, the driver's state,
 * and the last contract and tutorial text, kept so that a line is logged only on a change. The
 * closing report reads that state and turns the camera.
 */
#include "kq-alpha/testruns/mission_self_play.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/autoplay/step_autoplay.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/game/weapon_pickups.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/mission/world_updates.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }

// Null until the game streams a world and that world is present; the callers below turn null into
// an empty or negative answer.
const engine::WorldTables* tables_of(const game::Game& game) {
  if (!game.scene.stream_world || !game.scene.stream_world->world) return nullptr;
  return &game.scene.stream_world->world->tables;
}

float seconds_of(std::uint32_t tick) { return static_cast<float>(tick) * kScenarioStep; }

using ContractForm = std::optional<std::pair<std::string, std::int64_t>>;
ContractForm contract_form(const std::optional<mission::CurrentContract>& c) {
  if (!c) return std::nullopt;
  return std::pair{c->id, c->index};
}

}  // namespace

// The gate list is read once, here, so a world object answers for the scripts as they stood at its
// construction. Without a running host gates_ stays empty and is_gate says no to every guid.
MissionAutoplayWorld::MissionAutoplayWorld(const game::Game& game, mission::MissionSession& session)
    : game_(game) {
  if (::kq::game::ScriptHost* host = mission::running_host(session))
    gates_ = mission::gates_to_bring_down(*host);
}

// A binary search, so gates_ has to be in ascending order of guid.
bool MissionAutoplayWorld::is_gate(std::uint32_t guid) const {
  return std::binary_search(gates_.begin(), gates_.end(), guid);
}

bool MissionAutoplayWorld::is_population_spawner(std::uint32_t guid) const {
  if (!game_.scene.stream_world || !game_.scene.stream_world->world) return false;
  const auto& spawners = game_.scene.stream_world->world->spawners;
  return std::any_of(spawners.begin(), spawners.end(),
                     [guid](const engine::Spawner& s) { return s.entity == guid; });
}

// The pairs live in a mutable member because the returned contents must outlast this const call;
// the next call overwrites them.
combat::PickupContents MissionAutoplayWorld::pickup_contents(
    const traffic::LoosePickup& pickup) const {
  const engine::WorldTables* tables = tables_of(game_);
  if (!tables) {
    contents_.clear();
    return {};
  }
  contents_ = mission::pickup_pairs(*tables, mission::dropped_record_of(pickup));
  return contents_;
}

bool MissionAutoplayWorld::slot_matches(std::uint32_t pickup, std::uint32_t weapon,
                                        std::optional<std::uint32_t> ammo) const {
  const engine::WorldTables* tables = tables_of(game_);
  return tables && mission::slot_matches(*tables)(pickup, weapon, ammo);
}

std::uint8_t MissionAutoplayWorld::classify_weapon_pickup(const traffic::LoosePickup& pickup) const {
  const engine::WorldTables* tables = tables_of(game_);
  if (!tables) return mission::kOffersNothing;
  return mission::classify_weapon_pickup(mission::hero_slots(game_.scene.combat),
                                         mission::dropped_record_of(pickup), *tables);
}

std::vector<autoplay::ObjectiveMarker> self_play_markers(
    const std::vector<mission::ObjectiveMarker>& markers) {
  std::vector<autoplay::ObjectiveMarker> out;
  out.reserve(markers.size());
  for (const mission::ObjectiveMarker& m : markers)
    out.push_back({m.label, m.name, m.guid, Vec3(m.position[0], m.position[1], m.position[2]), true});
  return out;
}

// Objects missing from the script context are skipped before the prop lookup, so having a prop is
// not enough to be watched. For an object at (10, 2, 5) without a prop centre the point is (10,
// 3.5, 5).
std::vector<Vec3> watched_points(mission::MissionSession& session, const game::Game& game) {
  std::vector<Vec3> out;
  ::kq::game::ScriptHost* host = mission::running_host(session);
  if (!host) return out;
  for (const std::uint32_t guid : ::kq::game::watched_visibility_objects(*host)) {
    const auto it = host->context->objects.find(guid);
    if (it == host->context->objects.end()) continue;
    if (auto centre = props::prop_centre(game.scene.props, guid)) {
      out.emplace_back((*centre)[0], (*centre)[1], (*centre)[2]);
      continue;
    }
    const auto& p = it->second.position;
    out.emplace_back(p[0], p[1] + kWatchedPointRaise, p[2]);
  }
  return out;
}

// Needs run.self_play to be set, since the driver's state lives there between ticks.
void self_play_tick(MissionRun& run, mission::MissionSession& session, game::Game& game) {
  const std::optional<mission::CurrentContract> contract = mission::current_mission_id(session);
  if (contract != run.last_contract) {
    log_line(kq::format("autoplay {:.1} s: on contract {:?}", seconds_of(run.tick),
                        contract_form(contract)));
    run.last_contract = contract;
  }
  autoplay::AutoplayState& state = *run.self_play;
  state.watched_points = watched_points(session, game);
  const std::vector<autoplay::ObjectiveMarker> markers =
      self_play_markers(mission::objectives_with_current_mission(session));
  const std::vector<std::string> objectives = mission::mission_hud_objectives(session);
  std::vector<std::string> awaited;
  if (::kq::game::ScriptHost* host = mission::running_host(session))
    awaited = ::kq::game::script_event_listeners(*host);
  const MissionAutoplayWorld world(game, session);
  // Starts from neutral_controls, so that nothing carries over from the previous tick's controls.
  run.controls = game::neutral_controls();
  autoplay::step_autoplay(run.controls, state, game, markers, objectives, awaited, world,
                          kScenarioStep);
}

// Text appearing, changing and vanishing all count as a change, since nullopt differs from any
// string, even an empty one.
void note_tutorial_box(MissionRun& run, const std::optional<std::string>& text) {
  if (text == run.last_tutorial) return;
  log_line(kq::format("autoplay: the tutorial box reads {:?} at {:.1} s", text,
                      seconds_of(run.tick)));
  run.last_tutorial = text;
}

void self_play_closing_report(const MissionRun& run, mission::MissionPlay& play, game::Game& game) {
  if (!run.self_play) return;
  const autoplay::AutoplayState& state = *run.self_play;
  std::string hops;
  for (const auto& [from, to] : state.hops) hops += kq::format("; {:.1} to {:.1}", xyz(from), xyz(to));
  log_line(kq::format("autoplay: {}{}",
                      kq::format("{:.1} s played, {} hops{}", state.clock, state.hops.size(), hops),
                      play.session.contract_done ? "" : "; the contract was not completed"));

  // The look at the nearest story character.
  const Vec3 her = view_point(game);
  // Points into the people list, so that list must not be changed before the last log line has
  // used it.
  const npc::PersonState* nearest = nullptr;
  float nearest_d = 0;
  for (const npc::PersonState& p : game.scene.people.people) {
    if (!p.story) continue;
    const float d = glm::length(p.position + Vec3(0, kStoryLookRaise, 0) - her);
    if (!(d <= kStoryLookRadius)) continue;  // a NaN distance never wins
    if (!nearest || d < nearest_d) nearest = &p, nearest_d = d;
  }
  if (!nearest) {
    log_line("autoplay: no story character within 40 m");
    return;
  }
  if (!game.scene.hero) return;
  player::HeroCharacter& hero = *game.scene.hero;
  const Vec3 point = nearest->position + Vec3(0, kStoryLookRaise, 0);
  // The aim comes before the eye is worked out, because the eye below is derived from the hero's
  // yaw and pitch.
  player::aim_camera_at_point(hero, point);
  if (!game.scene.stream_world) return;
  // In a seat both the pivot and the boom length come from the seat camera; on foot the pivot is
  // 1.6 m above her body position.
  const bool seated = hero.seat && hero.seat_camera;
  const Vec3 pivot = seated ? hero.seat_camera->pivot : hero.body.position + Vec3(0, 1.6f, 0);
  const float boom = seated ? hero.seat_camera->distance : hero.camera_distance;
  // The eye lies one boom length behind the pivot along the view: with the pivot at (0, 1.6, 0), a
  // look direction of (0, 0, 1) and a boom of 3, it is at (0, 1.6, -3).
  const Vec3 eye = pivot - boom * player::look_direction(hero.yaw, hero.pitch);
  const Vec3 to = point - eye;
  const float distance = glm::length(to);
  std::string obstacle = "nothing";
  const engine::StreamWorld& world = *game.scene.stream_world;
  // The test keeps the direction from being divided by zero when the eye is on the point. The ray
  // is only as long as the distance, so things behind the character are not reported.
  if (distance > 0)
    if (auto hit = engine::ray_cast_with_owner(world.physics, eye, to / distance, distance))
      obstacle = kq::format("{} at {:.1} m", describe_hit_target(combat::hit_target_of(hit->owner), world),
                            hit->hit.distance);
  const std::size_t index = nearest->template_index;
  const auto& templates = game.scene.people.templates;
  const std::string name = index < templates.size() ? templates[index].name : std::string("?");
  log_line(kq::format("autoplay: looking at {} at {:.1}, {:.1} m from the camera; in the way: {}", name,
                      xyz(point), distance, obstacle));
}

}  // namespace kq::alpha::testruns
