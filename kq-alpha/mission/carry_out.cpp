/*
 * Carries one script request into the game's state, in stages that run in a fixed order.
 * carry_out_request hands the same request to each stage: own_kinds for health, sound, weapons and
 * controls, freebies for free bombs, then the strikes, then goals_and_effects for designators and
 * deliveries, and last the scene handler. The stages here pass over kinds that are not theirs, and
 * none of them stops the later ones. Results land in the hero record, in the session's lists or in
 * the world. A guid or `who` of 1 means her.
 */
#include "kq-alpha/mission/carry_out.hpp"

#include <algorithm>
#include <limits>

#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-alpha/mission/scene_requests.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/mission/strike_requests.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/audio/mixer.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::mission {
namespace r = game::request;
namespace {

constexpr std::uint32_t kMaxGrenades = 9;
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// For log lines: guids 16 and 255 come out as [0x10, 0xff].
std::string guid_list(const std::vector<Guid>& guids) {
  std::vector<std::string> texts;
  for (Guid g : guids) texts.push_back(kq::format("{:#x}", g));
  return "[" + join_texts(texts, ", ") + "]";
}

// Holds at the largest 32-bit value instead of wrapping: 4294967296 becomes 4294967295, not 0.
// Callers must do their sum or product in 64 bits first, or it has wrapped before it gets here.
std::uint32_t saturate(std::uint64_t v) {
  return v > kMaxU32 ? kMaxU32 : static_cast<std::uint32_t>(v);
}

void loadout(HeroRecord& her, MissionWorld& world, const r::Loadout& req) {
  log_line(kq::format(
      "mission: her loadout is now {}; her grenades, C4 and mines start at 0 until the scripts "
      "give them a reserve (the explosives box shows 0 till then)",
      req.weapons));
  std::optional<WeaponRecord> weapon;
  // Only the first weapon of the list becomes her gun. An empty list, physics not being up or a
  // name without a record leaves her with none, and the loadout still counts as changed.
  if (!req.weapons.empty() && world.physics_up())
    weapon = world.hero_weapon_for(req.weapons.front());
  her.loadout_changed = true;
  if (!weapon) {
    her.weapon.reset();
    return;
  }
  log_line(kq::format("mission: her gun is the {} ({} a clip)", weapon->name, weapon->clip_size));
  her.clip_size = weapon->clip_size;
  // The reserve starts over with each new gun, so a Reserve request has to come after the Loadout
  // it belongs to.
  her.reserve_rounds = 0;
  // Moved last, because the lines above still read it.
  her.weapon = std::move(weapon);
}

// The number in `rounds` is read by weapon: a count for grenades and C4, but clips for a gun. With
// her gun's clip size at 12, a request of 5 gives 60 rounds. Names match without regard to case. A
// weapon that is none of these and not her gun changes only the loadout flag.
void reserve(HeroRecord& her, const r::Reserve& req) {
  log_line(kq::format("mission: scripts give her {} {} in reserve", req.weapon, req.rounds));
  her.loadout_changed = true;
  if (ascii_iequals(req.weapon, "grenade")) {
    her.grenades = std::min(req.rounds, kMaxGrenades);
  } else if (ascii_iequals(req.weapon, "c4")) {
    her.c4 = req.rounds;
  } else if (her.weapon && ascii_iequals(her.weapon->name, req.weapon)) {
    // The carbine has its own fixed clip and ceiling, so her record's clip size is not used for
    // it.
    her.reserve_rounds = ascii_iequals(req.weapon, "carbine")
                             ? carbine_reserve(req.rounds)
                             : clip_reserve(her.clip_size, req.rounds);
  } else if (ascii_iequals(req.weapon, "carbine")) {
    // The carbine's reserve is set even when her current gun is another or she has none.
    her.reserve_rounds = carbine_reserve(req.rounds);
  }
}

void sound_change(MissionSession& session, SoundChangeKind kind, const std::string& category,
                  float value, float seconds) {
  // The parsed bus serves only as a check; the change is queued with the category's text. An
  // unknown category is logged and dropped.
  auto bus = engine::parse_bus_name(category);
  if (!bus) {
    log_line(kq::format(kind == SoundChangeKind::Fade
                            ? "mission: no sounds of category {:?} to fade"
                            : "mission: no sounds of category {:?} to pitch",
                        category));
    return;
  }
  session.sound_category_changes.push_back({kind, category, value, seconds});
}

// Stage 1: the driver's own kinds.
void own_kinds(MissionSession& session, game::ScriptHost& host, MissionWorld& world,
               const game::ScriptRequest& req) {
  HeroRecord& her = world.hero();
  std::visit(
      [&](const auto& q) {
        using T = std::decay_t<decltype(q)>;
        // Each branch is compiled only for its own request type. A kind without a branch falls
        // through and does nothing in this stage.
        if constexpr (std::is_same_v<T, r::SetHealth>) {
          if (q.guid != 1) return;
          log_line(
              kq::format("mission: scripts set her health {:.1} -> {:.1}", her.health, q.health));
          // With a maximum of 100, a request for 130 gives 100 and one for -5 gives 0. The log
          // line shows the value as asked for.
          her.health = std::clamp(q.health, 0.0f, her.max_health);
        } else if constexpr (std::is_same_v<T, r::Save>) {
          log_line(kq::format("mission: the scripts ask for a save ({})", q.slot));
          session.save_requests.push_back(q.slot);
        } else if constexpr (std::is_same_v<T, r::Say>) {
          VoiceLineCue cue{q.id, q.cue, false, {}};
          // The cue gets a position only for a speaker other than her who is among the script
          // objects. Otherwise `found` stays false and `at` must not be relied on.
          if (q.speaker && *q.speaker != 1) {
            if (auto it = host.context->objects.find(*q.speaker);
                it != host.context->objects.end()) {
              cue.found = true;
              cue.at = it->second.position;
            }
          }
          session.voice_lines.push_back(std::move(cue));
        } else if constexpr (std::is_same_v<T, r::Hush>) {
          session.hushes.push_back(q.id);
        } else if constexpr (std::is_same_v<T, r::Invincible>) {
          if (q.guid == 1) her.invincible = q.on;
        } else if constexpr (std::is_same_v<T, r::Music>) {
          // The scripts' cue is remembered even while a radio track is set, but it becomes the
          // current music only when there is none.
          session.scripts_score = q.cue;
          if (!session.radio_track) session.current_music = q.cue;
        } else if constexpr (std::is_same_v<T, r::Reverb>) {
          session.reverb = q.preset;
        } else if constexpr (std::is_same_v<T, r::CueSound>) {
          // Only cues without a position are queued here. The flag tells start from stop: false
          // here, true for StopSound.
          if (!q.at) session.sound_cues.push_back({q.cue, false});
        } else if constexpr (std::is_same_v<T, r::StopSound>) {
          if (!q.at) session.sound_cues.push_back({q.cue, true});
        } else if constexpr (std::is_same_v<T, r::FadeSound>) {
          sound_change(session, SoundChangeKind::Fade, q.category, q.level, q.seconds);
        } else if constexpr (std::is_same_v<T, r::PitchSound>) {
          sound_change(session, SoundChangeKind::Pitch, q.category, q.pitch, q.seconds);
        } else if constexpr (std::is_same_v<T, r::HealthClamp>) {
          log_line(kq::format("mission: health clamp {}", q.on));
          her.health_clamp = q.on;
        } else if constexpr (std::is_same_v<T, r::InputEnabled>) {
          log_line(q.on ? "mission: controls on" : "mission: controls off");
          // The request says enabled and the record says disabled, hence the negation.
          her.controls_disabled = !q.on;
        } else if constexpr (std::is_same_v<T, r::Loadout>) {
          if (q.who == 1) loadout(her, world, q);
        } else if constexpr (std::is_same_v<T, r::Reserve>) {
          if (q.who == 1) reserve(her, q);
        } else if constexpr (std::is_same_v<T, r::DropWeapon>) {
          log_line(kq::format("mission: {:#x} lets go of their {}", q.who, q.weapon));
        }
      },
      req);
}

// Stage 2: free support items.
void freebies(HeroRecord& her, const game::ScriptRequest& req) {
  if (const auto* f = std::get_if<r::Freebie>(&req)) {
    if (!names_satellite_bomb(f->key)) {
      log_line(kq::format("mission: the scripts give her {} {:?}, a support item not known here",
                          f->quantity, f->key));
      return;
    }
    // A request without a limit is held only by the 32-bit maximum.
    const std::uint32_t limit = f->limit.value_or(kMaxU32);
    if (!her.free_bombs.empty()) {
      FreeBombSlot& slot = her.free_bombs.front();
      // Added in 64 bits so that the sum cannot wrap before it is capped. With 2 held, 3 given and
      // a limit of 4 she ends with 4. A limit below what she holds lowers the count: 5 held with a
      // limit of 3 becomes 3.
      slot.count = std::min(limit, saturate(std::uint64_t{slot.count} + f->quantity));
      slot.given = true;
    } else {
      her.free_bombs.push_back({std::min(limit, f->quantity), true});
    }
    // For the log line only: the first slot that is not empty, or 0.
    std::uint32_t count = 0;
    for (const FreeBombSlot& s : her.free_bombs) {
      if (s.count > 0) {
        count = s.count;
        break;
      }
    }
    log_line(kq::format("mission: the scripts give her {} {} free ({}, at most {}): she has {}",
                        f->quantity, "Satellite Guided Bomb", f->key, limit, count));
  } else if (const auto* rf = std::get_if<r::RemoveFreebie>(&req)) {
    if (!names_satellite_bomb(rf->key)) return;
    // Takes every slot, not just the front one that Freebie tops up.
    her.free_bombs.clear();
    log_line(kq::format("mission: the scripts take back her free {:?}", rf->key));
  }
}

// Sorts the designator by its kind text. A thrown one is never aimed; otherwise "Laser" sets both
// aim flags, and "Satellite" alone sets aiming with the laser off. Any other kind leaves the aim
// flags as they were, while marker_in_hand is overwritten each time.
void equip_designator(HeroRecord& her, const r::EquipDesignator& q) {
  const bool thrown = names_thrown_designator(q.kind);
  const bool laser = !thrown && q.kind.find("Laser") != std::string::npos;
  const bool aimed = !thrown && (laser || q.kind.find("Satellite") != std::string::npos);
  if (aimed) {
    her.designator_aim = true;
    her.designator_laser = laser;
  }
  log_line(kq::format("mission: the scripts hand her a {} (thrown: {}, aimed: {})", q.kind, thrown,
                      aimed));
  her.marker_in_hand = thrown;
}

// Casts a ray down from 300 above the point over a length of 600, so it finds ground up to 300
// above or below. For a height of 20 the ray starts at 320, and a hit at distance 310 gives 10.
// Without physics or a hit the point comes back unchanged.
Position ground_under(MissionWorld& world, Position at) {
  if (!world.physics_up()) return at;
  const Position from{at[0], at[1] + 300.0f, at[2]};
  if (auto hit = world.ray_cast(from, Position{0, -1, 0}, 600.0f))
    return Position{at[0], from[1] - hit->distance, at[2]};
  return at;
}

// Builds and starts a delivery flight for the object a goal was given to. Nothing happens when
// that object or its carrier is unknown. With skip_deliveries set, the goal is filed under the
// carrier, so a newer order for the same carrier replaces the one still waiting.
void delivery_goal(MissionSession& session, game::ScriptHost& host, MissionWorld& world,
                   const r::Goal& q, Position destination) {
  const auto& objects = host.context->objects;
  auto self = objects.find(q.guid);
  if (self == objects.end()) return;
  // The goal may be given to a rider, in which case what it rides does the flying; an object that
  // rides nothing is its own carrier.
  const Guid carrier = self->second.rides.value_or(q.guid);
  auto carrier_record = objects.find(carrier);
  if (carrier_record == objects.end()) return;
  DeliveryOrder order;
  order.carrier = carrier;
  order.from = carrier_record->second.position;
  order.to = destination;
  // Without a name entry that has a model, the order goes out with neither model nor sound bank.
  if (auto entry = engine::lookup_name_entry(tables_or_empty(world), carrier_record->second.name);
      entry && entry->model_present) {
    order.model = entry->model_key;
    if (auto bank = engine::engine_bank_for_hash(entry->model_key))
      order.sound_bank = std::string(*bank);
  }
  // Everything riding the carrier counts as cargo, including the object the goal was given to when
  // it is a rider. An object that rides nothing has an empty `rides` and never matches.
  for (const auto& [guid, record] : objects)
    if (record.rides == carrier) order.cargo.push_back(guid);
  log_line(kq::format(
      "mission: {} flies a delivery from {:.1} to {:.1}, model {}, sound bank {}, carrying {}",
      carrier_record->second.name, order.from, order.to,
      order.model ? kq::format("{:#x}", *order.model) : std::string("unknown"),
      order.sound_bank.value_or("none"), guid_list(order.cargo)));
  HeroRecord& her = world.hero();
  auto& vehicles = world.vehicles();
  // Cargo that is also one of the world's vehicles loses its physics body before the flight
  // starts. Cargo without a matching vehicle is passed over but stays in the order.
  for (Guid cargo : order.cargo) {
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
      if (vehicles[i].guid != cargo) continue;
      if (her.present && her.seated() && her.vehicle_index == i) world.body_pose_of(i);
      world.remove_vehicle_body(i);
      log_line(kq::format("mission: {:#x} taken up to be carried", cargo));
      // Stops at the first match, so `i` is not used again after the removal.
      break;
    }
  }
  world.start_delivery(order);
  // The scripts hear of it when the game's flight arrives; without physics nothing flies and
  // the host completed the goal itself.
  if (host.skip_deliveries) session.delivery_goals[carrier] = {q.guid, q.goal};
}

// Stage 4, before the scene handler.
void goals_and_effects(MissionSession& session, game::ScriptHost& host, MissionWorld& world,
                       const game::ScriptRequest& req) {
  HeroRecord& her = world.hero();
  if (const auto* q = std::get_if<r::RemoveDesignator>(&req)) {
    if (q->who != 1) return;
    her.marker_in_hand = false;
    her.designator_aim = false;
  } else if (const auto* q = std::get_if<r::EquipDesignator>(&req)) {
    if (q->who == 1) equip_designator(her, *q);
  } else if (const auto* q = std::get_if<r::DirectedEffect>(&req)) {
    log_line(kq::format("mission: effect {} at {} (not drawn yet)", q->what, q->at));
  } else if (const auto* q = std::get_if<r::Goal>(&req)) {
    // A goal without a location is left alone by this stage.
    if (!q->location) return;
    if (q->goal == "HeliLand") {
      // Remembered so that a later MoveTo for the same guid can be told apart below. The landing
      // point is brought down to the ground, while Deliver takes its location as given.
      session.heli_land_targets.insert(q->guid);
      delivery_goal(session, host, world, *q, ground_under(world, *q->location));
    } else if (q->goal == "Deliver") {
      delivery_goal(session, host, world, *q, *q->location);
    } else if (q->goal == "MoveTo" && world.delivery_carries(q->guid)) {
      const bool heli = session.heli_land_targets.contains(q->guid);
      auto it = host.context->objects.find(q->guid);
      // An object that was given HeliLand redirects the flight only while it still rides
      // something. One that never had that goal redirects it whenever a delivery carries it.
      if (!heli || (it != host.context->objects.end() && it->second.rides))
        world.redirect_deliveries(q->guid, *q->location);
    }
  } else if (const auto* q = std::get_if<r::Remove>(&req)) {
    world.remove_crate(q->guid);
  }
}

}  // namespace

// Thirty rounds a clip, at most 270, which nine clips reach: 5 clips give 150, and 12 give 270
// instead of 360. The product is taken in 64 bits so that a huge count meets the ceiling rather
// than wrapping to a small number.
std::uint32_t carbine_reserve(std::uint32_t clips) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{clips} * 30, 270));
}

// A clip size of 12 and 5 clips give 60; a product too large for 32 bits stops at the maximum.
std::uint32_t clip_reserve(std::uint32_t clip_size, std::uint32_t clips) {
  return saturate(std::uint64_t{clip_size} * clips);
}

void carry_out_request(MissionSession& session, game::ScriptHost& host, MissionWorld& world,
                       const game::ScriptRequest& request) {
  own_kinds(session, host, world, request);
  freebies(world.hero(), request);
  apply_strike_request(world.strikes(), request, tables_or_empty(world));
  // Comes before the scene handler, so a delivery is worked out from the objects and vehicles
  // before that handler gets the request.
  goals_and_effects(session, host, world, request);
  apply_scene_request(world, host, session, request);
  // Checked after every stage has had the request, and the text must match exactly. Each such
  // notice restarts the clock and raises the count, even if the contract was already marked done.
  if (const auto* n = std::get_if<r::Notify>(&request); n && n->text == "Tq.ContractCompleted") {
    session.contract_done = true;
    session.contract_done_clock = 0;
    ++session.contracts_completed;
  }
}

}  // namespace kq::alpha::mission
