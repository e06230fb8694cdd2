/*
 * Plays the hero for one tick by filling in her controls from what the game and its markers show.
 * step_autoplay clears the controls and advances the clocks, then runs a few steps that can end
 * the tick early: rescue from a fall, the PDA, a context action on a marker. After those,
 * choose_goal picks a goal from scratch, note_goal compares it with the one held in AutoplayState
 * and resets the progress fields if it differs, and work_goal turns it into controls. The choosing
 * functions take the state as const, so what they remember between ticks is what the later steps
 * wrote.
 */
#include "kq-alpha/autoplay/step_autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kq-alpha/autoplay/autoplay_combat.hpp"
#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/autoplay/autoplay_support.hpp"
#include "kq-alpha/autoplay/status_report.hpp"
#include "kq-alpha/combat/selfplay_choices.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::autoplay {

namespace {

using Choice = std::optional<std::pair<AutoplayGoal, std::string>>;

bool holds(std::span<const std::string> list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool support_idle(const game::Game& game) {
  return std::holds_alternative<player::designator::Idle>(game.designator.state);
}

// The support menu's item lines (kind 2) with their keys, in menu order, with their line numbers.
std::vector<std::pair<std::uint32_t, std::string>> item_lines(const game::Game& game) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  const auto rows = player::menu_rows(game.designator);
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    // Struck-out lines and lines pointing past the item list are left out, but the number kept is
    // the row's place in the whole menu. With row 0 struck, the first entry returned carries 1,
    // which work_call_in can store as the selection unchanged.
    if (rows[i].strike || rows[i].index >= game.designator.items.size()) continue;
    out.emplace_back(i, game.designator.items[rows[i].index].display_name);
  }
  return out;
}

// The pointers reach into the caller's span, so they may be used within the tick but not kept in
// the state.
std::vector<const ObjectiveMarker*> shown_markers(std::span<const ObjectiveMarker> markers) {
  std::vector<const ObjectiveMarker*> out;
  for (const ObjectiveMarker& m : markers) {
    if (m.shown) out.push_back(&m);
  }
  return out;
}

// The index of the person the guid names, when it is one.
std::optional<std::size_t> person_with_guid(const game::Game& game, std::uint32_t guid) {
  const auto& people = game.scene.people.people;
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (people[i].object_id == guid) return i;
  }
  return std::nullopt;
}

// The nearest of the markers by the combat queries' rule (the earliest on equal distances); the
// candidates travel by their place in the list, carried in the scene marker's name.
const ObjectiveMarker* nearest_marker(const std::vector<const ObjectiveMarker*>& list, const Vec3& to) {
  std::vector<combat::SceneMarker> scene;
  scene.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) scene.push_back({std::to_string(i), list[i]->position});
  const auto best = combat::nearest_of(scene, to);
  // No pick gives null, which callers take as "nothing of this kind is shown" and pass on to the
  // next choice.
  if (!best) return nullptr;
  return list[std::stoul(best->name)];
}

std::vector<Vec3> following_positions(const game::Game& game) {
  std::vector<Vec3> out;
  for (const npc::PersonState& p : game.scene.people.people) {
    if (is_following(p)) out.push_back(p.position);
  }
  return out;
}

// Picks the closest living soldier who is both fighting and spotted, under 30 m away; on equal
// distances the earlier in the list stays. The goal holds an index into the people list, not a
// guid, so it means the same person only as long as that list keeps its order.
Choice fighting_back(const game::Game& game, const Vec3& at) {
  const auto& people = game.scene.people.people;
  std::optional<std::size_t> best;
  float best_d = 0;
  for (std::size_t i = 0; i < people.size(); ++i) {
    const npc::PersonState& p = people[i];
    if (!p.alive || !p.fighting || !p.spotted) continue;
    const float d = glm::length(p.position - at);
    if (!(d < 30.0f)) continue;
    if (!best || d < best_d) best = i, best_d = d;
  }
  if (!best) return std::nullopt;
  return std::pair{AutoplayGoal{goal::Shoot{*best}}, kq::format("fighting back a soldier {} m off", best_d)};
}

// Deals with the nearest shown outpost, either by walking up to it or, once close, by calling in
// soldiers. As long as an outpost is found this returns a goal, so the choices after it in
// choose_goal wait until no outpost is shown.
Choice outposts(const AutoplayState& state, const game::Game& game, const std::vector<const ObjectiveMarker*>& shown,
                const Vec3& at, bool on_foot) {
  std::vector<const ObjectiveMarker*> list;
  for (const ObjectiveMarker* m : shown) {
    if (m->kind == "outpost") list.push_back(m);
  }
  const ObjectiveMarker* outpost = nearest_marker(list, at);
  if (!outpost) return std::nullopt;
  const float d = glm::length(outpost->position - at);
  std::optional<std::string> key;
  // Takes the first matching item in menu order. The whole key goes into the goal, because
  // work_call_in looks for an exact match.
  for (const auto& [line, k] : item_lines(game)) {
    if (k.starts_with("SoldierDelivery")) {
      key = k;
      break;
    }
  }
  // A new call waits 60 s after the last one, but a call under way must go on: work_call_in sets
  // last_call_in when it confirms the menu, before the spot is designated. If that was at 100.0 s,
  // then at 100.1 s the time test fails and the busy support state is what keeps the goal. Without
  // it the goal would turn to GoTo, and work_goal gives no controls for a GoTo while support is
  // busy.
  if (on_foot && d < 20.0f && key &&
      (!state.last_call_in || state.clock - *state.last_call_in > 60.0f || !support_idle(game))) {
    return std::pair{AutoplayGoal{goal::CallIn{*key}},
                     kq::format("calling in {} by the outpost {} ({:#x})", *key, outpost->name, outpost->guid)};
  }
  return std::pair{AutoplayGoal{goal::GoTo{outpost->guid, outpost->position}},
                   kq::format("taking the outpost {} ({:#x}), {} m off", outpost->name, outpost->guid, d)};
}

Choice supply_crates(const AutoplayState& state, const game::Game& game,
                     const std::vector<const ObjectiveMarker*>& shown, const Vec3& at) {
  const auto& flights = game.scene.flights;
  std::optional<std::uint32_t> best;
  float best_d = 0;
  for (const traffic::Crate& c : flights.crates) {
    if (c.broken) continue;
    // Crates listed in the state as left shut are passed over, so she doesn't turn back to them
    // tick after tick.
    if (std::find(state.crates_left_shut.begin(), state.crates_left_shut.end(), c.id) != state.crates_left_shut.end()) {
      continue;
    }
    // A crate without landed bounds is not a candidate yet.
    if (!traffic::landed_crate_bounds(flights, c.id)) continue;
    const float d = glm::length(c.position - at);
    const bool marked = std::any_of(shown.begin(), shown.end(), [&](const ObjectiveMarker* m) { return m->guid == c.id; });
    const bool in_hand = state.crate_in_hand && state.crate_in_hand->first == c.id;
    // A marker or being the crate in hand lifts the 250 m limit but gives no precedence: a crate
    // in hand at 260 m still loses to another at 40 m, since the nearest candidate wins.
    if (!(d < 250.0f) && !marked && !in_hand) continue;
    if (!best || d < best_d) best = c.id, best_d = d;
  }
  if (!best) return std::nullopt;
  return std::pair{AutoplayGoal{goal::OpenCrate{*best}},
                   kq::format("opening the supply crate {:#x}, {} m off", *best, best_d)};
}

// Having no launcher record counts as empty too. A clip of 0 with 3 rounds stored does not.
bool launcher_empty(const combat::HeroCombat& c) {
  return !c.launcher_rounds || (c.launcher_rounds->clip == 0 && c.launcher_rounds->stored == 0);
}

// Looks for a loose weapon or rounds worth a detour. The range depends on what is at stake: with a
// destroy marker shown she goes under 30 m for ordinary pickups, without one under 250 m, and
// launcher rounds she needs for the target count up to 150 m. So at 100 m with a destroy marker
// shown, a pickup is considered just for its rounds.
Choice pickups(const AutoplayState& state, const game::Game& game, const std::vector<const ObjectiveMarker*>& shown,
               const Vec3& at, const AutoplayWorld& world) {
  const combat::HeroCombat& c = game.scene.combat;
  const bool destroy_shown =
      std::any_of(shown.begin(), shown.end(), [](const ObjectiveMarker* m) { return m->kind == "destroy"; });
  const bool want_rounds = c.second_slot == 1 && launcher_empty(c) && destroy_shown;
  const combat::SlotMatches matches = [&world](std::uint32_t p, std::uint32_t w, std::optional<std::uint32_t> a) {
    return world.slot_matches(p, w, a);
  };
  const auto classify = [&world](const traffic::LoosePickup& p) { return world.classify_weapon_pickup(p); };
  const traffic::LoosePickup* best = nullptr;
  float best_d = 0;
  for (const traffic::LoosePickup& p : game.scene.flights.pickups) {
    if (p.taken) continue;
    const float d = glm::length(p.position - at);
    const combat::PickupContents contents = world.pickup_contents(p);
    // The distance and the need are tested first, so the rounds are counted only for pickups that
    // could matter.
    const bool rounds = d < 150.0f && want_rounds && combat::count_pickup_rounds(c, contents, matches).second > 0;
    const bool near = destroy_shown ? d < 30.0f : d < 250.0f;
    if (!rounds && !near) continue;
    // Source and template key together name a pickup, here as in the goal and in same_goal. Once a
    // pair is on the left list, any other pickup with the same pair is skipped as well.
    const std::pair key{p.source, p.leaves.template_key};
    if (std::find(state.pickups_left.begin(), state.pickups_left.end(), key) != state.pickups_left.end()) continue;
    if (!combat::pickup_worth_taking(c, p, contents, classify, matches)) continue;
    if (!best || d < best_d) best = &p, best_d = d;
  }
  if (!best) return std::nullopt;
  return std::pair{AutoplayGoal{goal::TakePickup{best->source, best->leaves.template_key}},
                   kq::format("taking the {:#x} left by {:#x}, {:.1} m off", best->leaves.template_key, best->source,
                              best_d)};
}

// Works on the nearest verify marker whose guid names a person. A dead one is walked up to, a
// living one under 120 m is shot at. A living one farther off gives no goal here, so the marker
// can be picked up by other_markers, which goes to it or takes a vehicle.
Choice verify_markers(const game::Game& game, const std::vector<const ObjectiveMarker*>& shown, const Vec3& at) {
  std::vector<const ObjectiveMarker*> list;
  for (const ObjectiveMarker* m : shown) {
    if (m->kind == "verify" && person_with_guid(game, m->guid)) list.push_back(m);
  }
  const ObjectiveMarker* m = nearest_marker(list, at);
  if (!m) return std::nullopt;
  // The lookup can't fail: the list was filtered by the same search and the game is const here.
  const std::size_t i = *person_with_guid(game, m->guid);
  const npc::PersonState& p = game.scene.people.people[i];
  // The marker was chosen by its own position, but the range is measured to the person, who may
  // have moved away from it.
  const float d = glm::length(p.position - at);
  if (!p.alive) {
    return std::pair{AutoplayGoal{goal::GoTo{m->guid, p.position}},
                     kq::format("verifying {} ({:#x}), {} m off", m->name, m->guid, d)};
  }
  if (d < 120.0f) {
    return std::pair{AutoplayGoal{goal::Shoot{i}}, kq::format("shooting {} ({:#x}) to verify, {} m off", m->name, m->guid, d)};
  }
  return std::nullopt;
}

std::optional<std::size_t> vehicle_with_guid(const game::Game& game, std::uint32_t guid) {
  const auto& vs = game.scene.vehicles;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    // A vehicle may have no guid; an empty optional compares unequal to any number, so such a
    // vehicle never matches.
    if (vs[i].guid == guid) return i;
  }
  return std::nullopt;
}

// Turns the nearest marker that counts as a destroy event into a goal by what its guid stands for:
// a living person is shot at, a spawner with nobody there yet is approached, and anything else is
// destroyed where it stands. On foot and over 120 m away she first takes a vehicle if there is
// one; once seated, on_foot is false and the same marker yields the Destroy goal.
Choice targets(const AutoplayState& state, const game::Game& game, const std::vector<const ObjectiveMarker*>& shown,
               const Vec3& at, bool on_foot, const AutoplayWorld& world) {
  std::vector<combat::SceneMarker> scene;
  for (const ObjectiveMarker* m : shown) scene.push_back({m->kind, m->position});
  const std::vector<Vec3> following = following_positions(game);
  std::vector<const ObjectiveMarker*> list;
  for (const ObjectiveMarker* m : shown) {
    if (combat::is_destroy_event(scene, following, at, {m->kind, m->position})) list.push_back(m);
  }
  const ObjectiveMarker* m = nearest_marker(list, at);
  if (!m) return std::nullopt;
  if (const auto i = person_with_guid(game, m->guid); i && game.scene.people.people[*i].alive) {
    return std::pair{AutoplayGoal{goal::Shoot{*i}}, kq::format("shooting {} ({:#x})", m->name, m->guid)};
  }
  if (world.is_population_spawner(m->guid)) {
    return std::pair{AutoplayGoal{goal::GoTo{m->guid, m->position}},
                     kq::format("heading for {} ({:#x}), {} m off, nobody standing there yet", m->name, m->guid,
                                glm::length(m->position - at))};
  }
  // The aim point comes from the best source that knows the guid: a vehicle's current position,
  // then a prop's centre, then the marker itself raised by 1 m, so a marker at height 12 is aimed
  // at 13.
  std::optional<Vec3> target;
  if (const auto v = vehicle_with_guid(game, m->guid)) target = vehicle_position(game, *v);
  if (!target) {
    if (const auto c = props::prop_centre(game.scene.props, m->guid)) target = Vec3((*c)[0], (*c)[1], (*c)[2]);
  }
  if (!target) target = m->position + Vec3(0, 1, 0);
  const float d = glm::length(*target - at);
  const char* verb = world.is_gate(m->guid) ? "calling a satellite bomb on" : "blowing up";
  if (on_foot && d > 120.0f) {
    if (const auto v = vehicle_to_take(game, state, at)) {
      return std::pair{AutoplayGoal{goal::Board{*v}},
                       kq::format("taking the {} for {} ({} m off)", game.scene.vehicles[*v].name, m->name, d)};
    }
  }
  return std::pair{AutoplayGoal{goal::Destroy{m->guid, *target}},
                   kq::format("{} {} ({:#x}) at {:.1}, {} m off", verb, m->name, m->guid, xyz(*target), d)};
}

// Goes through the markers in their given order, not by distance, and takes the first that names
// an unwrecked vehicle other than the one she sits in. One without a body, or with no physics
// world, can't be boarded yet, so she waits at its marker instead.
Choice brought_vehicles(const game::Game& game, const std::vector<const ObjectiveMarker*>& shown) {
  const auto seated = seated_vehicle(game);
  for (const ObjectiveMarker* m : shown) {
    const auto& vs = game.scene.vehicles;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < vs.size(); ++i) {
      if (vs[i].guid == m->guid && !vs[i].wrecked) {
        found = i;
        break;
      }
    }
    // found holds an index by the second test, so it equals seated only when she is in that very
    // vehicle; on foot seated is empty and nothing is skipped.
    if (!found || found == seated) continue;
    if (vs[*found].body && physics_of(game)) {
      return std::pair{AutoplayGoal{goal::Board{*found}},
                       kq::format("getting into {} ({})", m->name, vs[*found].name)};
    }
    return std::pair{AutoplayGoal{goal::GoTo{m->guid, m->position}}, kq::format("waiting by {} for it to come", m->name)};
  }
  return std::nullopt;
}

Choice flown_in(const game::Game& game, const Vec3& at) {
  std::vector<combat::Marker> drops;
  for (const traffic::Flight& f : game.scene.flights.flights) {
    // A load without a model is what counts as a vehicle here.
    const bool vehicle = std::any_of(f.loads.begin(), f.loads.end(), [](const traffic::Load& l) { return !l.model; });
    if (vehicle && f.phase < 2) drops.push_back({f.guid, f.drop_point});
  }
  const auto best = combat::nearest_marker_in_range(drops, at, at);
  if (!best) return std::nullopt;
  const Vec3 drop = best->position;
  const float d = glm::length(drop - at);
  const float across = flat_distance(at, drop);
  Vec3 point = drop;
  if (across > 0.0f) {
    // Puts the waiting point at most 15 m from the drop on her side of it, clear of the drop point
    // itself. From 60 m across, k is 0.25 and the point lies 15 m out; from 10 m, k is 1 and the
    // point is where she already stands. The test above keeps a distance of zero out of the
    // division.
    const float k = std::min(15.0f, across) / across;
    point = {drop.x + (at.x - drop.x) * k, drop.y, drop.z + (at.z - drop.z) * k};
  }
  return std::pair{AutoplayGoal{goal::GoTo{best->id, point}},
                   kq::format("waiting for the vehicle {:#x} being brought to {}, {} m off", best->id, xyz(drop), d)};
}

// The last resort in choose_goal: goes to the nearest marker no earlier choice has claimed.
// Destroy markers are left to targets, and the marker of her own vehicle is dropped, or she would
// be sent to the thing she is driving. On foot or in a vehicle without a guid, seated_guid is
// empty and that test excludes nothing.
Choice other_markers(const AutoplayState& state, const game::Game& game,
                     const std::vector<const ObjectiveMarker*>& shown, const Vec3& at, bool on_foot) {
  const auto seated = seated_vehicle(game);
  const std::optional<std::uint32_t> seated_guid = seated ? game.scene.vehicles[*seated].guid : std::nullopt;
  std::vector<const ObjectiveMarker*> list;
  for (const ObjectiveMarker* m : shown) {
    if (m->kind != "destroy" && m->guid != seated_guid) list.push_back(m);
  }
  // Objective and radar markers give way to any marker of another kind.
  const bool other = std::any_of(list.begin(), list.end(),
                                 [](const ObjectiveMarker* m) { return m->kind != "objective" && m->kind != "radar"; });
  if (other) {
    std::erase_if(list, [](const ObjectiveMarker* m) { return m->kind == "objective" || m->kind == "radar"; });
  }
  const ObjectiveMarker* m = nearest_marker(list, at);
  if (!m) return std::nullopt;
  const float d = glm::length(m->position - at);
  if (on_foot && d > 120.0f) {
    if (const auto v = vehicle_to_take(game, state, at)) {
      return std::pair{AutoplayGoal{goal::Board{*v}},
                       kq::format("taking the {} for {} ({} m off)", game.scene.vehicles[*v].name, m->name, d)};
    }
  }
  // After more than 8 s at a marker with nothing happening, she gets into a drivable vehicle by
  // it: arrived at 40.0 s, this starts just past 48.0 s. note_goal leaves arrived_at_marker alone
  // while the goal is Board, so the same choice comes out again in the following ticks until she
  // is seated.
  if (on_foot && state.arrived_at_marker && state.arrived_at_marker->first == m->guid &&
      state.clock - state.arrived_at_marker->second > 8.0f) {
    if (const auto v = combat::nearest_drivable_vehicle(game.scene.vehicles, physics_of(game), m->position)) {
      return std::pair{AutoplayGoal{goal::Board{v->first}},
                       kq::format("nothing at {}: getting into the {} standing by", m->name,
                                  game.scene.vehicles[v->first].name)};
    }
  }
  return std::pair{AutoplayGoal{goal::GoTo{m->guid, m->position}},
                   kq::format("going to {} ({:#x}, {}), {} m off", m->name, m->guid, m->kind, d)};
}

// Makes the choice the current goal. A real change, as same_goal sees it, starts the progress
// fields afresh, so arrival, stalling or aiming from the old goal can't count for the new one. The
// label is set just then too, so the distance it quotes is the one at the moment of choosing.
void note_goal(AutoplayState& state, game::Game& game, const Choice& choice, const Vec3& at) {
  const bool changed = choice ? (!state.goal || !same_goal(*state.goal, choice->first)) : state.goal.has_value();
  if (changed) {
    state.goal_label = choice ? choice->second : "nothing to do";
    log_line(kq::format("autoplay {:.1} s: {}, from {:.1}", state.clock, state.goal_label, xyz(at)));
    restart_headway(state);
    state.arrived = false;
    state.jumping = false;
    state.reversing = false;
    state.stall_time = 0;
    state.in_range = 0;
    state.aimed = 0;
  }
  // Stored even when the goal counts as the same, because its target may have moved since the last
  // tick.
  state.goal = choice ? std::optional{choice->first} : std::nullopt;
  const auto* go = state.goal ? std::get_if<goal::GoTo>(&*state.goal) : nullptr;
  if (!go) return;
  // An offer on a shown marker has already ended the tick in take_marker_context. What gets this
  // far belongs to a goal whose guid no shown marker carries, such as a flight from flown_in. The
  // 3 s gap keeps it from being taken again tick after tick.
  if (game.offered_context && game.offered_context->guid == go->guid && state.clock - state.last_context_take > 3.0f) {
    log_line(kq::format("autoplay {:.1} s: taking {} at {}", state.clock, game.offered_context->text, state.goal_label));
    game.taken_context = go->guid;
    state.last_context_take = state.clock;
  }
  // Keeps the first arrival time for a guid, so the 8 s wait in other_markers is counted from then
  // and not restarted by later ticks at the same place.
  if (state.arrived && (!state.arrived_at_marker || state.arrived_at_marker->first != go->guid)) {
    state.arrived_at_marker = std::pair{go->guid, state.arrived_at};
  }
}

// The held trigger: a laser designator is held on its spot.
bool designator_wants_held_trigger(const game::Game& game) {
  const auto* d = std::get_if<player::designator::Designating>(&game.designator.state);
  return d && d->aim == player::DesignatorKind::Laser;
}

// Carries a call-in forward by one step per tick, going by the support state: idle opens the menu
// on the wanted item, the menu is confirmed, then the spot is designated. In the other support
// states it presses nothing and waits.
void work_call_in(AutoplayState& state, player::HeroControls& controls, game::Game& game, const goal::CallIn& call) {
  if (game.designator.pda_open) {
    state.toggle = !state.toggle;
    controls.pda = state.toggle;
    return;
  }
  // Comes before the support states, so a free flare is thrown first whatever the designator is
  // doing.
  if (game.scene.combat.free_flare) {  // the smoke, flare or beacon the scripts handed her
    controls.throw_ = true;
    return;
  }
  if (support_idle(game)) {
    for (const auto& [line, key] : item_lines(game)) {
      if (key == call.key) {
        // The selection is written directly and not scrolled to. If the key is no longer on the
        // menu, nothing is pressed this tick.
        game.designator.selection = line;
        controls.support = true;
        break;
      }
    }
  } else if (std::holds_alternative<player::designator::Menu>(game.designator.state)) {
    controls.use = true;
    // Starts the 60 s wait in outposts, counted from the confirmation and not from the delivery.
    state.last_call_in = state.clock;
    log_line(kq::format("autoplay {:.1} s: calling in {}", state.clock, call.key));
  } else if (std::holds_alternative<player::designator::Designating>(game.designator.state)) {
    if (designator_wants_held_trigger(game)) {
      controls.fire = true;
    } else {
      // Fire is on in one tick and off in the next, giving separate presses where a laser would be
      // held.
      state.toggle = !state.toggle;
      controls.fire = state.toggle;
    }
  }
}

// Passes the time when there is nothing to do: in a vehicle it holds the up control, on foot it
// looks at the nearest watched point under 60 m, backing off first if she is closer than 6 m to
// it.
void work_without_goal(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& at,
                       float step) {
  if (seated_vehicle(game)) {
    controls.up = true;
    return;
  }
  const Vec3* best = nullptr;
  float best_d = 0;
  for (const Vec3& p : state.watched_points) {
    const float d = glm::length(p - at);
    if (!(d < 60.0f)) continue;
    if (!best || d < best_d) best = &p, best_d = d;
  }
  if (!best) return;
  const float across = flat_distance(*best, at);
  if (across < 6.0f) {
    Vec3 spot = *best + Vec3(6, 0, 0);
    // Stretches the line from the point to her to 6 m. With the point at x 10 and her at x 13,
    // across is 3, the factor is 2 and the spot is x 16. Straight on the point there is no
    // direction to stretch, so the fixed offset above is used.
    if (across > 0.0f) spot = *best + (Vec3(at.x - best->x, 0, at.z - best->z) * (6.0f / across));
    walk_to(state, controls, 1.0f, step, game, spot);
    return;
  }
  const combat::AimStep aim = combat::autoplay_aim_at(*her(game), step, *best);
  controls.look_yaw = aim.yaw_change;
  controls.look_pitch = aim.pitch_change;
}

// Hands the goal to the step that works it. The pointers taken here reach into state.goal, so the
// goal has to stay in place until that step returns.
void work_goal(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& at,
               const AutoplayWorld& world, float step) {
  const AutoplayGoal* g = state.goal ? &*state.goal : nullptr;
  const bool call_in = g && std::holds_alternative<goal::CallIn>(*g);
  const auto* destroy = g ? std::get_if<goal::Destroy>(g) : nullptr;
  const bool gate = destroy && world.is_gate(destroy->guid);
  // Calls and gates are worked through the support menu, so they go on while it is busy. For other
  // goals, or none, the tick passes without controls until support is idle again.
  if (!call_in && !gate && (!support_idle(game) || game.designator.pda_open)) return;
  if (!g) {
    work_without_goal(state, controls, game, at, step);
    return;
  }
  if (const auto* go = std::get_if<goal::GoTo>(g)) {
    go_to(state, controls, game, go->target, step);
  } else if (const auto* shoot = std::get_if<goal::Shoot>(g)) {
    shoot_person(state, controls, game, shoot->person, step);
  } else if (destroy && gate) {
    call_satellite_bomb(state, controls, game, destroy->target, step);
  } else if (destroy) {
    blow_up(state, controls, game, destroy->guid, destroy->target, step);
  } else if (const auto* crate = std::get_if<goal::OpenCrate>(g)) {
    open_crate(state, controls, game, crate->crate, step);
  } else if (const auto* pickup = std::get_if<goal::TakePickup>(g)) {
    take_pickup(state, controls, game, pickup->crate, pickup->key, world, step);
  } else if (const auto* board = std::get_if<goal::Board>(g)) {
    board_vehicle(controls, state, game, board->vehicle, step);
  } else if (const auto* call = std::get_if<goal::CallIn>(g)) {
    work_call_in(state, controls, game, *call);
  }
}

// Her vehicle this tick: noted as used, and left when it is wrecked.
void note_vehicle(AutoplayState& state, const game::Game& game) {
  const auto seated = seated_vehicle(game);
  if (!seated) {
    // Cleared on foot, so that a later wreck is noticed anew.
    state.leaving_vehicle = false;
    return;
  }
  state.last_vehicle = *seated;
  if (std::find(state.vehicles_used.begin(), state.vehicles_used.end(), *seated) == state.vehicles_used.end()) {
    state.vehicles_used.push_back(*seated);
  }
  const traffic::VehicleInPlay& v = game.scene.vehicles[*seated];
  // The flag makes this run once per wreck: the headway restarts a single time and not in each
  // tick she is still inside.
  if (v.wrecked && !state.leaving_vehicle) {
    log_line(kq::format("autoplay {:.1} s: the {} is wrecked: getting out", state.clock, v.name));
    state.leaving_vehicle = true;
    restart_headway(state);
  }
}

// True when she was put back up: she lands there in the next ticks, and the tick ends.
bool check_fallen_through(AutoplayState& state, game::Game& game) {
  // Looks for ground below her, and if there is none, for ground above. Without a physics world
  // there is nothing to test against, and in a vehicle her own body isn't checked.
  const engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || seated_vehicle(game)) return false;
  player::HeroCharacter& hero = *her(game);
  const Vec3 feet = hero.body.position;
  // Starts 1 m above her feet, so the surface she stands on is hit and not started from.
  if (engine::ray_cast(*physics, feet + Vec3(0, 1, 0), {0, -1, 0}, 300.0f)) return false;
  const auto hit = engine::ray_cast(*physics, feet + Vec3(0, 300, 0), {0, -1, 0}, 600.0f);
  if (!hit) return false;
  // The second ray starts 300 m above her feet, so the ground height is that start less the
  // distance. With feet at -40 and a hit after 250 m, the ground is at 10; that is over 5 m above
  // her, so she is put at 10.1. The margin rejects a hit that isn't clearly overhead.
  const float ground = feet.y + 300.0f - hit->distance;
  if (!(ground > feet.y + 5.0f)) return false;
  log_line(kq::format("autoplay {:.1} s: fell through at {:.1}; back up on the ground at {:.1}", state.clock, xyz(feet),
                      ground));
  game::put_down_to_land(hero, {feet.x, ground + 0.1f, feet.z});
  return true;
}

// Moves her followers to her when one has been too far off for over 20 s. A single follower over
// 30 m across or 12 m up or down runs the timer, and it falls back to zero once none is.
void bring_followers(AutoplayState& state, game::Game& game, float step) {
  const Vec3 at = her(game)->body.position;
  auto& people = game.scene.people.people;
  bool far = false;
  for (const npc::PersonState& p : people) {
    if (is_following(p) && (flat_distance(p.position, at) > 30.0f || std::fabs(p.position.y - at.y) > 12.0f)) far = true;
  }
  state.left_behind = far ? state.left_behind + step : 0.0f;
  // In a vehicle the timer goes on but nobody is moved, so the move can come as soon as she is on
  // foot.
  if (!(state.left_behind > 20.0f) || seated_vehicle(game)) return;
  state.left_behind = 0;
  std::uint32_t k = 0;
  for (npc::PersonState& p : people) {
    if (!is_following(p)) continue;
    // Spreads the followers on a circle of 1.5 m by giving each its own angle; the first, at angle
    // 1.0, lands about 1.26 m along x and 0.81 m along z from her. Those who were near are moved
    // too, and k counts them for the log.
    const float a = 1.3f * static_cast<float>(k) + 1.0f;
    p.position = at + Vec3(1.5f * std::sin(a), 0.3f, 1.5f * std::cos(a));
    // Stops them, so that the speed they had doesn't carry them off the new spot.
    p.velocity = Vec3(0);
    ++k;
  }
  log_line(kq::format("autoplay {:.1} s: {} following her left behind: brought to her at {:.1} (test shortcut)",
                      state.clock, k, xyz(at)));
}

// True when the PDA steps took the tick.
bool work_pda(AutoplayState& state, player::HeroControls& controls, game::Game& game,
              std::span<const std::string> awaited) {
  // Counts how long the opening has been awaited without a break; getting into a vehicle or busy
  // support starts it over.
  if (holds(awaited, "PDA Open") && support_idle(game) && !seated_vehicle(game)) {
    if (!state.pda_awaited_since) state.pda_awaited_since = state.clock;
  } else {
    state.pda_awaited_since.reset();
  }
  if (game.designator.pda_open) {
    if (!state.pda_open_since) state.pda_open_since = state.clock;
    const float open = state.clock - *state.pda_open_since;
    // An open PDA is shut after 15 s, or after 2 s when the scripts await its closing. pda_wait
    // keeps presses over 1.5 s apart, and the open time starts afresh after a press.
    if ((open > 15.0f || (open > 2.0f && holds(awaited, "PDA Close"))) && state.pda_wait > 1.5f) {
      state.pda_wait = 0;
      state.pda_open_since.reset();
      controls.pda = true;
      log_line(kq::format("autoplay {:.1} s: {} her PDA", state.clock, "shutting"));
    }
    return true;
  }
  if (!state.pda_awaited_since) return false;
  // She stands still for the first 3 s, since returning true ends the tick with the controls
  // cleared.
  if (state.clock - *state.pda_awaited_since < 3.0f) return true;
  if (state.pda_wait > 1.5f) {
    state.pda_wait = 0;
    controls.pda = true;
    log_line(kq::format("autoplay {:.1} s: {} her PDA", state.clock, "opening"));
  }
  return true;
}

// True when a context action on a shown marker took the tick.
bool take_marker_context(AutoplayState& state, game::Game& game, std::span<const ObjectiveMarker> markers) {
  // Takes the action offered at a shown marker, at most once in 1.5 s and not while scripts hold
  // the controls. While the offer lasts the tick ends here even if nothing is taken, so she
  // doesn't walk off under a goal.
  if (!game.offered_context) return false;
  const std::uint32_t guid = game.offered_context->guid;
  const bool on_marker =
      std::any_of(markers.begin(), markers.end(), [&](const ObjectiveMarker& m) { return m.shown && m.guid == guid; });
  if (!on_marker) return false;
  if (state.use_wait > 1.5f && !game.scripts_hold_controls) {
    state.use_wait = 0;
    log_line(kq::format("autoplay {:.1} s: taking {} at {:#x}", state.clock, game.offered_context->text, guid));
    game.taken_context = guid;
  }
  return true;
}

}  // namespace

// Compares goals by what they are about and not by position: a GoTo whose target moved 3 m under
// the same guid is still the same goal, so note_goal keeps its progress.
bool same_goal(const AutoplayGoal& a, const AutoplayGoal& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        // Can't throw, as the indexes were found equal above.
        const T& y = std::get<T>(b);
        // A new kind of goal needs its own line here. Without one it falls through to false, and
        // note_goal would see a change in each tick and keep resetting its progress.
        if constexpr (std::is_same_v<T, goal::GoTo> || std::is_same_v<T, goal::Destroy>) return x.guid == y.guid;
        if constexpr (std::is_same_v<T, goal::Shoot>) return x.person == y.person;
        if constexpr (std::is_same_v<T, goal::Board>) return x.vehicle == y.vehicle;
        if constexpr (std::is_same_v<T, goal::OpenCrate>) return x.crate == y.crate;
        if constexpr (std::is_same_v<T, goal::TakePickup>) return x.crate == y.crate && x.key == y.key;
        if constexpr (std::is_same_v<T, goal::CallIn>) return x.key == y.key;
        return false;
      },
      a);
}

std::string_view support_state_name(const game::Game& game) {
  // Subscripted directly by the variant's index, so the names must stand in the order of its
  // alternatives, with one for each.
  static constexpr std::string_view kNames[] = {"idle",     "the support menu", "the designator",     "the satellite's view",
                                                "the timing wheel", "confirmed", "aiming a designator"};
  return kNames[game.designator.state.index()];
}

// Tries the choices in order of urgency and returns the first that gives a goal, so the order of
// these lines is the priority: a soldier close by beats an outpost, and plain markers come last.
// Needs a hero, which step_autoplay has checked before the call.
std::optional<std::pair<AutoplayGoal, std::string>> choose_goal(const AutoplayState& state, const game::Game& game,
                                                                std::span<const ObjectiveMarker> markers,
                                                                const AutoplayWorld& world) {
  const Vec3 at = her(game)->body.position;
  const bool on_foot = !seated_vehicle(game);
  const auto shown = shown_markers(markers);
  Choice c;
  if (on_foot && (c = fighting_back(game, at))) return c;
  if ((c = outposts(state, game, shown, at, on_foot))) return c;
  const bool outpost_shown =
      std::any_of(shown.begin(), shown.end(), [](const ObjectiveMarker* m) { return m->kind == "outpost"; });
  if (on_foot && !outpost_shown && (c = supply_crates(state, game, shown, at))) return c;
  if (on_foot && (c = pickups(state, game, shown, at, world))) return c;
  if ((c = verify_markers(game, shown, at))) return c;
  if ((c = targets(state, game, shown, at, on_foot, world))) return c;
  if ((c = brought_vehicles(game, shown))) return c;
  if (on_foot && (c = flown_in(game, at))) return c;
  return other_markers(state, game, shown, at, on_foot);
}

void step_autoplay(player::HeroControls& controls, AutoplayState& state, game::Game& game,
                   std::span<const ObjectiveMarker> markers, std::span<const std::string> objective_texts,
                   std::span<const std::string> awaited_events, const AutoplayWorld& world, float step) {
  // Starts from empty controls, so that each early return below leaves nothing pressed from the
  // tick before.
  controls = player::HeroControls{};
  // The clocks run even in ticks that end early, so waits go on while she is in the air or
  // respawning.
  state.clock += step;
  state.use_wait += step;
  state.pda_wait += step;

  // Logs the objectives when their texts change in number, wording or order, and not in each tick.
  if (!std::equal(objective_texts.begin(), objective_texts.end(), state.objective_texts.begin(),
                  state.objective_texts.end())) {
    state.objective_texts.assign(objective_texts.begin(), objective_texts.end());
    log_line(kq::format("autoplay {:.1} s: objectives {:?}", state.clock, state.objective_texts));
  }

  const player::HeroCharacter* hero = her(game);
  // She is steered only when she exists, is followed by the camera, stands on ground and isn't
  // respawning. The steps below use her without a null check and rely on this.
  if (!hero || !game.camera_follows_hero || !hero->body.grounded || game.scene.combat.respawn_left > 0.0f) return;

  note_vehicle(state, game);
  if (check_fallen_through(state, game)) return;
  bring_followers(state, game, step);
  if (work_pda(state, controls, game, awaited_events)) return;
  if (take_marker_context(state, game, markers)) return;

  const Vec3 at = her(game)->body.position;
  // choose_goal is finished before note_goal changes anything, so it judges by the state the last
  // tick left.
  note_goal(state, game, choose_goal(state, game, markers, world), at);
  if (state.clock >= state.next_report) {
    // Counts from this tick and not from when the report was due. If it was due at 30 s but the
    // PDA ended the ticks until 34 s, it comes at 34 s and the next at 49 s.
    state.next_report = state.clock + 15.0f;
    for (const std::string& line : status_report_lines(state, game)) log_line(line);
  }
  work_goal(state, controls, game, at, world, step);
}

}  // namespace kq::alpha::autoplay
