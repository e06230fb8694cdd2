/*
 * Turns the queue that the hijack scripts leave after a step into changes of the scene, the game
 * flags and the hijack state. The queue is scanned once for a fallback clip length and then
 * carried out in order, starting clips and setting one ready timer per script object. After the
 * queue come the lift measures, which need the clips just chosen, and last the timers whose time
 * is up are reported back to the scripts. The measures compare her clips with the vehicle's clip
 * and hatch and leave the result in the state's lift. A false answer tells the caller to drop the
 * hijack.
 */
#include "kq-alpha/hijack/hijack_requests.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/hijack/hijack_anim_lookup.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_model_data.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/hijack/riders.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-assets/anim/animation_sample.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-assets/table/animation_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-game/mission/host_notices.hpp"

namespace kq::alpha::hijack {

namespace {

namespace hr = ::kq::game::hijack;
namespace rq = ::kq::game::request;

constexpr float kMinTurn = 0.2f;          // radians: a smaller turn moves no hatch
constexpr float kHandUnderPistol = 1.1f;  // metres from her hand's height to her clip's lift
// Metres between the highest and lowest hand-to-pistol height; from this on, a later clip is not
// used for the lift.
constexpr float kLiftSpread = 0.25f;
// Seconds to either side of the middle. It is half of kLiftStep, so about one sample of a clip
// falls inside and the log gets about one line.
constexpr float kMidClipWindow = 0.05f;
// Seconds between two samples of a clip.
constexpr float kLiftStep = 0.1f;
// Samples of one lift measure at most: 100 s of clip. A longer clip (a data fault) would take
// millions in one tick, and past 2^21 s the f32 time stops growing at all.
constexpr std::uint32_t kMaxLiftSamples = 1000;
const std::uint32_t kGrenadeBone = assets::hash_name("bone_grenade");
const std::uint32_t kSeatDriver = assets::hash_name("seat_driver");

// The list must not be empty, since the element is read unchecked; callers test for that or have
// just added a value. An even count gives the upper middle: 1, 2, 3, 4 gives 3.
template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end(), [](T a, T b) { return total_cmp(a, b) < 0; });
  return values[values.size() / 2];
}

// A state's clip: the crewman's by his seat first; anyone's without a seat.
std::optional<std::uint32_t> state_clip(const HijackState& state, const HijackAnimData& data,
                                        const hr::State& r) {
  if (!state.anim_group) return std::nullopt;
  std::optional<std::uint32_t> clip;
  if (r.guid == state.crewman_guid)
    clip = find_hijack_animation(data, r.state, r.action, *state.anim_group, kSeatDriver);
  if (!clip) clip = hijack_clip_for_vehicle(data, r.state, r.action, *state.anim_group);
  return clip;
}

// An unknown clip gives none rather than zero, so that the callers can fall back to another length
// instead of ending a state at once.
std::optional<float> clip_length(const HijackAnimData& data, std::uint32_t clip) {
  if (auto it = data.durations.find(clip); it != data.durations.end()) return it->second;
  return std::nullopt;
}

bool has_track(const engine::DecodedClip& clip, std::uint32_t name) {
  return std::find(clip.track_names.begin(), clip.track_names.end(), name) !=
         clip.track_names.end();
}

std::optional<std::uint16_t> node_index(const VehicleSkeleton& skeleton, std::uint32_t name) {
  for (std::size_t i = 0; i < skeleton.size() && i <= 0xFFFF; ++i) {
    if (skeleton[i].name_hash == name) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

// Her right hand in her clip at t, in her model's space (which counts as the vehicle's).
std::optional<Vec3> hand_at(const scene::Figure& her, const engine::AnimClip& clip, float t,
                            std::uint32_t hand) {
  const auto model =
      engine::pose_to_model_space(*her.skeleton, engine::sample_clip_at(clip, *her.skeleton, t));
  // The bone index comes from the skeleton's id list, so it is checked against the posed bones
  // before use.
  if (hand >= model.size()) return std::nullopt;
  return Vec3(model[hand][3]);
}

// The pistol node's place in the vehicle's space, found in two ways: by posing the whole node
// table, or, where that gives no pistol, by placing the clip's own track with the parent's rest
// transform. The state must hold a vehicle clip, and a pistol parent for the second way;
// measure_lift checks both first.
std::optional<Vec3> pistol_at(const HijackState& state, float t) {
  const engine::DecodedClip& clip = *state.vehicle_clip;
  if (state.vehicle_skeleton) {
    if (const auto node = node_index(*state.vehicle_skeleton, kPistolNode)) {
      // pose_vehicle lists only moved nodes under their indices, so the pistol has to be searched
      // for and may be absent.
      for (const auto& [i, m] : pose_vehicle(*state.vehicle_skeleton, clip, t)) {
        if (i == *node) return Vec3(m[3][0], m[3][1], m[3][2]);
      }
    }
  }
  // This way leaves out movement of the pistol's parents, as the parent matrix was taken from the
  // model at rest.
  const auto track = std::find(clip.track_names.begin(), clip.track_names.end(), kPistolNode);
  const auto sampled = assets::sample_decoded_clip(clip, t);
  const auto k = static_cast<std::size_t>(track - clip.track_names.begin());
  // The index above means nothing when the track was not found, so both conditions are tested
  // before it is used. The sampler may also return fewer tracks than there are names.
  if (track == clip.track_names.end() || k >= sampled.size()) return std::nullopt;
  const auto placed = assets::transform_point(sampled[k].translation, *state.pistol_parent);
  return Vec3(placed[0], placed[1], placed[2]);
}

std::optional<std::uint32_t> bone_of(const engine::Skeleton& s, std::uint32_t id) {
  const auto it = std::find(s.bone_ids.begin(), s.bone_ids.end(), id);
  if (it == s.bone_ids.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - s.bone_ids.begin());
}

// At stage Zero the stored clip index may be left from an earlier clip, so it counts only at stage
// One.
std::optional<std::uint32_t> her_clip(const HijackState& state) {
  if (state.stage != HijackStage::One) return std::nullopt;
  return state.hero_clip;
}

// Works out how far her clips must be raised. The first clip she plays gives the lift from the
// height between her hand and the pistol; later clips in which that height stays steady give it
// from her feet and the hatch. It changes only the lift and its samples, and leaves them alone
// when any input is missing.
void measure_lift(HijackState& state, scene::SceneState& scene) {
  if (!state.vehicle_clip || !state.pistol_parent || !has_track(*state.vehicle_clip, kPistolNode))
    return;
  if (!scene.hero || !scene.hero->figure || state.stage != HijackStage::One) return;
  const scene::Figure& her = *scene.hero->figure;
  if (!her.clips || !her.skeleton || state.hero_clip >= her.clips->size()) return;
  const auto right = bone_of(*her.skeleton, kRightHand);
  // Only the right hand is sampled, but a skeleton must have both hands to be measured.
  if (!right || !bone_of(*her.skeleton, kLeftHand)) return;
  const engine::AnimClip& clip = (*her.clips)[state.hero_clip];
  float end = std::min(clip.length, state.vehicle_clip->duration);
  if (std::isnan(end)) end = clip.length;
  if (end < 0) return;
  std::vector<float> heights, distances;
  float t = 0;
  // Both clips are sampled at the same moments up to the end of the shorter one, so a 2 s clip
  // gives about 21 pairs. The count limits the loop apart from the time.
  for (std::uint32_t i = 0; i < kMaxLiftSamples && t <= end; ++i, t += kLiftStep) {
    const auto hand = hand_at(her, clip, t, *right);
    const auto pistol = pistol_at(state, t);
    if (std::fabs(t - end / 2) < kMidClipWindow) {
      const auto opt = [](const std::optional<Vec3>& p) {
        return p ? std::optional(xyz(*p)) : std::nullopt;
      };
      log_line(kq::format("hijack: mid-clip hand {:.2?}, pistol {:.2?} (the vehicle's space)",
                          opt(hand), opt(pistol)));
    }
    // A moment counts only when both points exist, which keeps the two lists equally long; the one
    // emptiness test below therefore covers both medians.
    if (!hand || !pistol) continue;
    // Positive when the pistol is above her hand. The distance across goes only into the log.
    heights.push_back(pistol->y - hand->y);
    distances.push_back(std::hypot(pistol->x - hand->x, pistol->z - hand->z));
  }
  if (heights.empty()) return;
  const float height = median(heights);
  const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  const float spread = *hi - *lo;
  log_line(kq::format("hijack: hand to pistol {:.2} m, spread {:.2}, across {:.2} m", height,
                      spread, median(distances)));
  // On her first clip the lift is set only if nothing has set it yet; measure_loop_lift may have
  // done so. A median height of 1.3 m gives 1.3 - 1.1 = 0.2 m. The return keeps this clip out of
  // the hatch samples.
  if (her_clip(state) == state.lift_clip) {
    if (!state.lift) {
      state.lift = height - kHandUnderPistol;
      log_line(kq::format("hijack: her clips {:.2} m up", *state.lift));
    }
    return;
  }
  // A large spread means the hand does not keep its height to the pistol through the clip. Without
  // a hatch height there is nothing to put her feet on.
  if (spread >= kLiftSpread || !state.hatch_height) return;
  const auto foot = foot_height_in_clip(&her, state.hero_clip);
  if (!foot) return;
  // One sample is added per measured clip and kept for the whole hijack. With the hatch at 2.4 m
  // and her feet at 0.1 m it is 2.3; samples of 2.3, 2.1 and 2.2 give a lift of 2.2.
  state.lift_samples.push_back(*state.hatch_height - *foot);
  const float lift = median(state.lift_samples);
  // Exact comparison is enough here, because it only decides whether the log gets another line.
  if (!state.lift || *state.lift != lift) {
    log_line(kq::format(
        "hijack: her clips {:.2} m up (her feet {:.2} m on the hatch's roof {:.2} m, {} clips)",
        lift, *foot, *state.hatch_height, state.lift_samples.size()));
  }
  state.lift = lift;
}

// Checks the lift against the physics hull and writes the median to the log; it changes no state.
// It has to run after measure_lift to use the lift that this clip has just produced.
void measure_feet(HijackState& state, scene::SceneState& scene) {
  if (!scene.stream_world || state.vehicle >= scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = scene.vehicles[state.vehicle];
  if (!v.body) return;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  if (!m || !scene.hero || !scene.hero->figure || state.stage != HijackStage::One) return;
  const scene::Figure& her = *scene.hero->figure;
  if (!her.clips || state.hero_clip >= her.clips->size()) return;
  const bool on_lift_clip = state.lift_clip && *state.lift_clip == state.hero_clip;
  // Her first clip is cast as it stands, without the lift; any later clip is raised by it.
  const float lift = on_lift_clip ? 0.0f : state.lift.value_or(0.0f);
  auto values =
      feet_over_hull(scene.stream_world->physics, her, state.hero_clip, *m, *v.body, lift);
  if (values.empty()) return;
  log_line(kq::format("hijack: her feet {:.2} m over the hull under them", median(values)));
}

// Takes the lift from her pistol loop, which is looked up in the tables and need not be playing.
// It succeeds at most once per hijack, since loop_lift then blocks it until end_hijack clears it;
// until then each new vehicle clip tries again.
void measure_loop_lift(HijackState& state, const HijackAnimData& data, scene::SceneState& scene) {
  if (state.loop_lift || !state.hatch_height || !state.anim_group) return;
  const auto clip =
      hijack_clip_for_vehicle(data, "InVehicle", "ActionHijackHijackerDLoopA", *state.anim_group);
  if (!clip) return;
  const auto index = hero_clip_index(scene, state, *clip);
  if (!index || !scene.hero) return;
  const auto foot =
      foot_height_in_clip(scene.hero->figure ? &*scene.hero->figure : nullptr, *index);
  if (!foot) return;
  // This replaces a lift found earlier, and measure_lift may still replace it from a later steady
  // clip.
  state.lift = state.loop_lift = *state.hatch_height - *foot;
  log_line(
      kq::format("hijack: her clips {:.2} m up (her feet {:.2} m in her pistol loop {:08x}, on the "
                 "hatch's roof)",
                 *state.lift, *foot, *clip));
}

// Ends a hijack that the scripts completed: her seat's visibility as they left it, the
// crewman's seats gone, and she in the driver's seat.
void complete(HijackState& state, scene::SceneState& scene, HijackGame& game) {
  log_line("hijack: done");
  game.hero_busy = false;
  // The vehicle is kept as an index, so it is checked against the present list before use.
  if (state.vehicle < scene.vehicles.size()) {
    traffic::VehicleInPlay& v = scene.vehicles[state.vehicle];
    const std::string name = ascii_lower(vehicle_model_name(v));
    // Without a visibility request from the scripts no override is written, and the seat keeps the
    // behaviour it had.
    if (state.hero_shown) {
      const bool shown = *state.hero_shown == Shown::Shown;
      log_line(kq::format(
          "seat: {}: the hijack scripts left her {}: so she is in its seat (over the seat's guess)",
          name, shown ? "shown" : "hidden"));
      // The key is the model with its lower-case name, not this one vehicle, so the entry is
      // shared by vehicles of the same model and name.
      state.seat_overrides[{vehicle_model_key(v), name}] = shown;
    }
    // Any seat with "driver" in its name goes, whatever the case of the letters, so that no
    // crewman remains listed where she is about to sit.
    std::erase_if(v.crew, [](const auto& seat) {
      return ascii_lower(seat.first).find("driver") != std::string::npos;
    });
    if (scene.hero) {
      scene.hero->seat =
          player::SeatRef{state.vehicle, v.driver_seat.value_or(traffic::kDriverSeat)};
      scene.hero->body.grounded = true;
    }
  }
}

}  // namespace

std::optional<std::uint32_t> moving_bone(const engine::DecodedClip& clip) {
  const auto first = assets::sample_decoded_clip(clip, 0);
  const auto last = assets::sample_decoded_clip(clip, clip.duration);
  std::optional<std::uint32_t> best;
  float best_turn = kMinTurn;
  // Names and samples are matched by position, so only the part that all three lists have is
  // compared.
  const std::size_t n = std::min({first.size(), last.size(), clip.track_names.size()});
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t name = clip.track_names[k];
    // These two nodes are skipped however far they turn, since the result is taken as the hatch's
    // bone.
    if (name == kPistolNode || name == kGrenadeBone) continue;
    const auto& a = first[k].rotation;
    const auto& b = last[k].rotation;
    const glm::vec4 qa = glm::normalize(glm::vec4(a[0], a[1], a[2], a[3]));
    const glm::vec4 qb = glm::normalize(glm::vec4(b[0], b[1], b[2], b[3]));
    // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
    // keeps a rounding error above 1 out of acos, which would give NaN. A dot of 0.966 gives about
    // 0.52 rad, or 30 degrees.
    const float turn = 2.0f * std::acos(std::clamp(std::fabs(glm::dot(qa, qb)), 0.0f, 1.0f));
    // The first bone only has to pass the threshold; after that an equal turn replaces the kept
    // one, so the later of equals wins.
    if (turn > kMinTurn && (!best || turn >= best_turn)) {
      best = name;
      best_turn = turn;
    }
  }
  return best;
}

void measure_hatch(HijackState& state, scene::SceneState& scene, std::string_view clip_name) {
  const std::string lower = ascii_lower(clip_name);
  std::vector<std::string> candidates;
  // The search runs on the lower-case name, so "Section" is found too. The clip's own section is
  // among the six unless its number is higher.
  if (const auto at = lower.find("section"); at != std::string::npos) {
    candidates = section_clip_names(lower, at);
  } else {
    candidates = {lower};
  }
  // The names are tried in order and the first that passes every step settles the hatch; a missing
  // clip, a clip without a turning bone or an unknown node only moves on to the next.
  for (const std::string& name : candidates) {
    const auto clip = cached_clip(state, scene.asset_store.get(), assets::hash_name(name));
    if (!clip || !state.vehicle_skeleton) continue;
    const auto bone = moving_bone(*clip);
    if (!bone) continue;
    const auto node = node_index(*state.vehicle_skeleton, *bone);
    if (!node) continue;
    // The pivot is read from the model at rest. The clip serves only to tell which node is the
    // hatch.
    const auto m = assets::node_model_transform(*state.vehicle_skeleton, *node);
    if (!m) continue;
    state.hatch_point = Vec3((*m)[3][0], (*m)[3][1], (*m)[3][2]);
    state.hatch_height = (*m)[3][1];
    break;
  }
  log_line(kq::format("hijack: the hatch's roof {:.2?} m up", state.hatch_height));
}

bool run_hijack_requests(HijackState& state, const HijackAnimData& data, host::ScriptHost& scripts,
                         std::vector<host::ScriptRequest> queue, scene::SceneState& scene,
                         HijackGame& game, const scene::ClipNameLookup& clip_names) {
  // Without a hijack the whole queue is discarded, so start_hijack must set the stage before it
  // hands over the first requests.
  if (!state.stage) return false;
  float default_length = kDefaultStateLength;
  // This scan comes first because a state may stand in the queue before the vehicle clip it
  // belongs to. If that clip lasts 3.4 s, a state of unknown length is ready after 3.4 s instead
  // of the default 2 s.
  for (const host::ScriptRequest& r : queue) {
    const auto* h = std::get_if<rq::Hijack>(&r);
    const auto* play = h ? std::get_if<hr::PlayAnimation>(&h->request) : nullptr;
    if (!play || play->channel != "hijack") continue;
    if (const auto len = clip_length(data, assets::hash_name(play->clip))) {
      default_length = *len;
      break;
    }
  }

  bool over = false;
  bool clip_changed = false;
  for (host::ScriptRequest& r : queue) {
    if (const auto* spawn = std::get_if<rq::Spawn>(&r)) {
      // Only explosions are shown from here; other spawn requests are passed over.
      if (ascii_lower(spawn->what).find("explosion") == std::string::npos) continue;
      log_line("hijack: " + spawn->what);
      const Vec3 at(spawn->position[0], spawn->position[1], spawn->position[2]);
      scene.combat.effects.push_back({combat::EffectKind::FireLight, at, at, 2.0f, 0.6f, 0.6f});
      continue;
    }
    const auto* h = std::get_if<rq::Hijack>(&r);
    if (!h) continue;
    if (const auto* play = std::get_if<hr::PlayAnimation>(&h->request)) {
      if (play->channel != "hijack") continue;
      // A clip that cannot be had empties the field, and measure_lift then stops at its first test
      // instead of using the previous clip.
      state.vehicle_clip =
          cached_clip(state, scene.asset_store.get(), assets::hash_name(play->clip));
      // The hatch is measured until one clip yields a height and then left alone. It must come
      // before measure_loop_lift, which needs that height.
      if (!state.hatch_height && state.vehicle_skeleton) measure_hatch(state, scene, play->clip);
      measure_loop_lift(state, data, scene);
      state.started_at = scripts.clock;
      clip_changed = true;
    } else if (const auto* st = std::get_if<hr::State>(&h->request)) {
      // A new state replaces the timer of the object's old one. Otherwise the end of the old clip
      // would report the new state as ready too early.
      std::erase_if(state.ready_timers, [&](const auto& t) { return t.first == st->guid; });
      const auto clip = state_clip(state, data, *st);
      const bool hers = st->guid == state.hero_guid;
      const bool his = st->guid == state.crewman_guid;
      if (!clip && his) {
        log_line(kq::format("hijack: no clip for the crewman's {} {}", st->state, st->action));
      }
      if (clip && hers) {
        const auto index = hero_clip_index(scene, state, *clip);
        if (index && scene.hero && scene.hero->figure) {
          engine::anim_play_once(scene.hero->figure->player, *index);
          state.stage = HijackStage::One;
          state.hero_clip = *index;
        } else {
          // She has no playable clip for this state, so the measures and her_clip must not go on
          // using the index of the one before.
          state.stage = HijackStage::Zero;
        }
        clip_changed = true;
      } else if (clip && his) {
        const auto name = clip_names ? clip_names(*clip) : std::nullopt;
        // A clip whose name is not known counts as not looping.
        const bool looped = name && ascii_lower(*name).find("loop") != std::string::npos;
        play_crewman_clip(*clip, looped, scene, state);
      }
      // Idle gets no timer, and the old one is already gone, so an object put to idle is not
      // reported ready from here until it gets another state.
      if (!ascii_iequals(st->state, "idle")) {
        const auto len = clip ? clip_length(data, *clip) : std::nullopt;
        // The clip's own length comes first, then the default from the scan. At a clock of 12.0 a
        // clip of 1.5 s is due at 13.5.
        state.ready_timers.emplace_back(st->guid, scripts.clock + len.value_or(default_length));
      }
    } else if (const auto* vis = std::get_if<hr::Visible>(&h->request)) {
      if (vis->guid == state.hero_guid) {
        // Stored as its own value rather than a bare flag, because complete distinguishes "hidden"
        // from "never said".
        state.hero_shown = vis->on ? Shown::Shown : Shown::Hidden;
        log_line(std::string("hijack: the scripts ") + (vis->on ? "show" : "hide") + " her");
      } else if (vis->guid == state.crewman_guid && state.crewman) {
        state.crewman_shown = vis->on;
      }
    } else if (const auto* rumble = std::get_if<hr::Rumble>(&h->request)) {
      if (rumble->guid != state.hero_guid) continue;
      log_line(kq::format("hijack: pad shakes {:.1} s", rumble->seconds));
      // The longer of the running and the new rumble stays, so a short one cannot cut off a long
      // one. NaN is kept out because it has no order.
      if (!std::isnan(rumble->seconds))
        game.rumble = std::max(game.rumble, double(rumble->seconds));
    } else if (const auto* done = std::get_if<hr::Completed>(&h->request)) {
      // An end reported for another hero does not end this hijack. When it does end, the loop goes
      // on and the rest of the queue still runs.
      if (done->hero != state.hero_guid) continue;
      complete(state, scene, game);
      over = true;
    } else if (const auto* failed = std::get_if<hr::AbortDone>(&h->request)) {
      if (failed->hero != state.hero_guid) continue;
      log_line("hijack: failed");
      if (scene.hero) {
        game.hero_busy = false;
        // The search for an entrance runs only while this is set, so she can try again after a
        // failure.
        game.view_follows_her = true;
      }
      over = true;
    }
  }

  // Her first clip is fixed only after the whole queue, so of two states in one queue the last
  // counts. It must be set before measure_lift, which compares her present clip with it.
  if (!state.lift_clip && state.stage == HijackStage::One) state.lift_clip = state.hero_clip;
  if (clip_changed) {
    measure_lift(state, scene);
    measure_feet(state, scene);
  }

  std::vector<std::pair<std::uint32_t, double>> kept, due;
  for (const auto& t : state.ready_timers) (t.second <= scripts.clock ? due : kept).push_back(t);
  // The remaining timers are stored before the scripts are told, so each due timer is reported
  // once. A timer due exactly at the clock counts as due, also on the step that ends the hijack.
  state.ready_timers = std::move(kept);
  for (const auto& [guid, when] : due) host::mark_script_object_ready(scripts, guid);

  if (!over) return true;
  // end_hijack does not touch the vehicle's pose, so it is cleared here, where the scripts end the
  // hijack.
  state.vehicle_pose.clear();
  return false;
}

}  // namespace kq::alpha::hijack
