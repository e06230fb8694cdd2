/*
 * Runs one tick of the hijack while its scripts run: vehicle parts are hidden, the riders in
 * vehicles and on props are stepped, and then either the crewman or the seated character is posed,
 * not both. A set stage selects the crewman, who is appended to the scene's riders; without one
 * the character's own record receives a seat matrix. A clip asked for before the crewman's
 * template is loaded waits in the state and is tried again on later ticks. Seat poses and the
 * vehicles already looked at are remembered there too.
 */
#include "kq-alpha/hijack/hijack_driver.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/hijack/hidden_parts.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/hijack/riders.hpp"
#include "kq-alpha/hijack/seat_resolution.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/anim/rest_pose.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::hijack {

namespace {

constexpr std::string_view kPlainSoldier = "VZ Soldier";

// The pelvis's model-space point in the clip at the time.
std::optional<Vec3> pelvis_at(const engine::Skeleton& skeleton, const engine::AnimClip& clip,
                              float t) {
  const auto pelvis = engine::root_top_child(skeleton);
  if (!pelvis) return std::nullopt;
  const auto model =
      engine::pose_to_model_space(skeleton, engine::sample_clip_at(clip, skeleton, t));
  if (*pelvis >= model.size()) return std::nullopt;
  return Vec3(model[*pelvis][3]);
}

// Starts a clip that was asked for before his template was loaded. The time spent waiting becomes
// the clip's time: after three ticks of 0.1 s it is set to 0.3 s, about where it would be had he
// been there from the start.
void crewman_pending(HijackState& state, scene::SceneState& scene, float step) {
  if (!state.pending_looped) return;
  state.pending_wait += step;
  if (!find_soldier_template(state.crew_name, scene)) return;
  play_crewman_clip(state.pending_clip, *state.pending_looped, scene, state);
  if (!state.crewman) return;
  engine::AnimPlayer& p = state.crewman->player;
  if (p.current) p.current->time = state.pending_wait;
  // Full weight and no fade, so he appears already in the clip instead of blending into it.
  p.fading.reset();
  p.weight = 1.0f;
  log_line(kq::format("hijack: the crewman is in, {:.1} s into his clip", state.pending_wait));
}

// The shift that puts his loop clip's pelvis on the hatch, once both are known.
void measure_crew_offset(HijackState& state, scene::SceneState& scene) {
  // Measured once. Until the hatch point, the loop clip and his template are all there, a later
  // tick tries again.
  if (state.crew_offset || !state.hatch_point || !state.hijackee_clip) return;
  if (state.crewman_template >= scene.people.templates.size()) return;
  const auto& skeleton = scene.people.templates[state.crewman_template].body.figure.skeleton;
  const auto decoded = cached_clip(state, scene.asset_store.get(), *state.hijackee_clip);
  if (!skeleton || !decoded) return;
  auto bound = engine::bind_clip(*decoded, *skeleton, *state.hijackee_clip);
  // The lenient binding is tried only after the strict one gives nothing.
  if (!bound) bound = engine::bind_clip_lenient(*decoded, *skeleton, *state.hijackee_clip);
  if (!bound) return;
  const auto p = loop_pelvis(*skeleton, *bound);
  if (!p) return;
  // A hatch at (0, 2, 1) and a pelvis at (0, 1, 0) give an offset of (0, 1, 1), which draw_crewman
  // adds in the vehicle's frame.
  state.crew_offset = *state.hatch_point - *p;
  log_line(kq::format(
      "hijack: the crewman's clips moved {:.2} (his loop's pelvis {:.2} to the hatch {:.2})",
      xyz(*state.crew_offset), xyz(*p), xyz(*state.hatch_point)));
}

// Adds him to the scene's riders for this tick. Without the measured offset he is left out, since
// his clips would not line up with the hatch.
void draw_crewman(HijackState& state, scene::SceneState& scene) {
  if (!state.crewman_shown || !state.crewman || !state.crew_offset) return;
  if (state.vehicle >= scene.vehicles.size() || !scene.stream_world) return;
  const traffic::VehicleInPlay& v = scene.vehicles[state.vehicle];
  if (!v.body) return;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  const scene::Figure& f = *state.crewman;
  if (!m || !f.player.current || !f.clips || !f.skeleton ||
      f.player.current->clip >= f.clips->size()) {
    return;
  }
  const engine::AnimClip& clip = (*f.clips)[f.player.current->clip];
  // The time is held at the clip's end; fmin also yields the length when the time is NaN.
  const float t = std::fmin(f.player.current->time, clip.length);
  const auto pose = engine::sample_clip_at(clip, *f.skeleton, t);
  const std::uint32_t root = engine::skeleton_root(*f.skeleton);
  if (root >= pose.size()) return;
  const auto& r = pose[root].translation;
  // Only the root's travel since the clip's start counts: a root that began at x 0.5 and is now at
  // 0.7 shifts him by 0.2. The second element of start_root is z, and the height is left to the
  // offset.
  const Vec3 shift(r[0] - clip.start_root[0], 0, r[2] - clip.start_root[1]);
  const Vec3& o = *state.crew_offset;
  scene::RiderFigure rider;
  rider.kind = scene::RiderSeat::Vehicle;
  rider.figure = f;
  // The translation stands to the right of the vehicle's matrix, so the offset is in the vehicle's
  // axes and turns and tilts with it.
  rider.world = *m * glm::translate(engine::Mat4(1.0f), Vec3(o.x + shift.x, o.y, o.z + shift.z));
  rider.model_parts = state.crewman_model;
  rider.vehicle = state.vehicle;
  rider.seat = 0;
  rider.template_index = state.crewman_template;
  scene.riders.push_back(std::move(rider));
}

// Her seat drawing, kept in the game and in her own record, which the scene draw reads: drawn
// at the matrix while seated, hidden inside the vehicle otherwise.
void set_her_seat_drawing(HijackGame& game, player::HeroCharacter& hero,
                          std::optional<engine::Mat4> drawn) {
  game.hero_seated_drawn = drawn.has_value();
  game.hero_drawn_matrix = drawn;
  hero.in_hijack = drawn.has_value();
  hero.hijack_seat_matrix = drawn;
}

void clear_her_seat(HijackGame& game, player::HeroCharacter& hero) {
  set_her_seat_drawing(game, hero, std::nullopt);
}

// Plays her seat clip and places her at the seat point of the vehicle. The caller must have
// checked that she exists and that the vehicle index is in range; on false nothing has been
// placed, and the caller hides her.
bool seat_hero(scene::SceneState& scene, HijackState& state, HijackGame& game,
               std::uint32_t vehicle, float step, const SeatPose& pose) {
  const auto clip = hero_clip_index(scene, state, pose.clip);
  if (!clip || !scene.stream_world) return false;
  const traffic::VehicleInPlay& v = scene.vehicles[vehicle];
  if (!v.body) return false;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  player::HeroCharacter& hero = *scene.hero;
  if (!m || !hero.figure) return false;
  engine::anim_play_loop(hero.figure->player, *clip);
  engine::anim_advance(hero.figure->player, step);
  // The player keeps no root heading of its own: her clip faces straight ahead, (0, 1).
  hero.facing = std::atan2((*m)[2][0], (*m)[2][2]) + std::atan2(0.0f, 1.0f);
  const Vec3 shift = clip_root_shift(*hero.figure, *clip);
  const engine::Mat4 drawn =
      *m * glm::translate(engine::Mat4(1.0f),
                          Vec3(pose.point.x + shift.x, pose.point.y, pose.point.z + shift.z));
  set_her_seat_drawing(game, hero, drawn);
  // Her body is moved to the drawn seat, and its velocity is zeroed so that no earlier motion
  // carries on while she sits.
  hero.body.position = Vec3(drawn[3]);
  hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
  return true;
}

void pose_her_seat(HijackState& state, const HijackAnimData& data, scene::SceneState& scene,
                   HijackGame& game, float step) {
  if (!scene.hero) return;
  player::HeroCharacter& hero = *scene.hero;
  if (!hero.seat) {
    clear_her_seat(game, hero);
    return;
  }
  const std::uint32_t w = hero.seat->vehicle;
  if (w >= scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = scene.vehicles[w];
  // Vehicles with the same model key and lower-cased model name share one cached seat pose.
  const std::pair<std::uint32_t, std::string> key{vehicle_model_key(v),
                                                  ascii_lower(vehicle_model_name(v))};
  auto cached = state.hero_seat_cache.find(key);
  // A failed resolve is cached as well, so a model without a seat pose is searched and logged once
  // instead of on each tick.
  if (cached == state.hero_seat_cache.end()) {
    auto pose = resolve_seat(scene, w, {}, state.hardpoint_cache, data);
    log_line(kq::format("seat: model {:08x} ({}) {}", key.first, key.second, seat_pose_text(pose)));
    if (pose) {
      const auto clip = hero_clip_index(scene, state, pose->clip);
      if (clip && hero.figure && hero.figure->skeleton) {
        const engine::AnimClip& c = (*hero.figure->clips)[*clip];
        const auto pelvis = pelvis_at(*hero.figure->skeleton, c, 0);
        log_line(kq::format(
            "seat: clip {:08x}: root starts at {:.2} (x, z), pelvis {:.2} m up at {:.2}",
            pose->clip, c.start_root, c.hip_height,
            pelvis ? std::array<float, 2>{pelvis->x, pelvis->z} : std::array<float, 2>{0, 0}));
      }
    }
    cached = state.hero_seat_cache.emplace(key, pose).first;
  }
  // Her action is cleared while she sits, even when the pose turns out not to be drawn.
  player::clear_hero_action(hero);
  // The override is applied after the cache, so a change by the scripts takes effect on the next
  // tick without resolving the seat again.
  const auto pose = seat_override(cached->second, state.seat_overrides, key);
  if (!pose) {
    clear_her_seat(game, hero);
    return;
  }
  if (!seat_hero(scene, state, game, w, step, *pose)) clear_her_seat(game, hero);
}

}  // namespace

std::optional<SeatPose> seat_override(
    const std::optional<SeatPose>& pose,
    const std::map<std::pair<std::uint32_t, std::string>, bool>& overrides,
    const std::pair<std::uint32_t, std::string>& key) {
  // No override can bring back a missing pose. With a pose, an override of true shows her even
  // when its drawn flag is false, and one of false hides her even when the flag is true.
  if (!pose) return std::nullopt;
  if (auto it = overrides.find(key); it != overrides.end()) {
    return it->second ? pose : std::nullopt;
  }
  return pose->drawn ? pose : std::nullopt;
}

std::optional<Vec3> loop_pelvis(const engine::Skeleton& skeleton, const engine::AnimClip& clip) {
  if (!engine::root_top_child(skeleton)) return std::nullopt;
  // A length below 0 or NaN samples the clip at time 0 throughout.
  const float length = clip.decoded.duration >= 0 ? clip.decoded.duration : 0.0f;
  std::vector<Vec3> points;
  for (int k = 0; k <= 7; ++k) {
    // Eight even samples with both ends included: a clip of 1.4 s is sampled at 0, 0.2, 0.4 and so
    // on up to 1.4.
    const float t = static_cast<float>(k) * length / 7.0f;
    if (auto p = pelvis_at(skeleton, clip, t)) points.push_back(*p);
  }
  // One sample without a pelvis voids the whole result, so the median is taken over a full set or
  // not at all.
  if (points.size() < 8) return std::nullopt;
  // The sort needs a strict weak order, which a plain comparison of heights breaks when one of
  // them is NaN.
  std::sort(points.begin(), points.end(),
            [](const Vec3& a, const Vec3& b) { return total_cmp(a.y, b.y) < 0; });
  // Index 4 of 8, the fifth lowest. It is a sampled point and not an average, so its x and z
  // belong to the same moment as its height.
  return points[points.size() / 2];
}

std::optional<std::uint32_t> find_soldier_template(std::string_view name,
                                                   scene::SceneState& scene) {
  std::optional<engine::NameEntry> entry;
  if (scene.stream_world && scene.stream_world->world) {
    entry = engine::lookup_name_entry(scene.stream_world->world->tables, name);
  }
  const auto model = entry && entry->model_present ? std::optional(entry->model_key) : std::nullopt;
  if (auto found = npc::find_person_template(scene.people, name, model)) return found;
  // A name the world knows gets no substitute: the empty answer makes play_crewman_clip wait for
  // his own template. The plain soldier serves only names without an entry.
  if (entry) return std::nullopt;
  return npc::find_person_template(scene.people, kPlainSoldier, std::nullopt);
}

std::optional<std::uint32_t> hero_clip_index(scene::SceneState& scene, HijackState& state,
                                             std::uint32_t clip) {
  if (!scene.hero || !scene.hero->figure) return std::nullopt;
  scene::Figure& f = *scene.hero->figure;
  // A clip already in her list is reused, so loading and binding happen only for one she lacks.
  if (auto i = scene::clip_by_id(f, clip)) return i;
  const auto decoded = cached_clip(state, scene.asset_store.get(), clip);
  if (!decoded || !f.skeleton) return std::nullopt;
  auto bound = engine::bind_clip(*decoded, *f.skeleton, clip);
  if (!bound) return std::nullopt;
  // Her clip list is shared with her template: a copy takes the new clip.
  auto clips = f.clips ? std::vector<engine::AnimClip>(*f.clips) : std::vector<engine::AnimClip>{};
  clips.push_back(std::move(*bound));
  // The new clip goes at the end, so indices handed out earlier still point at the same clips, and
  // figures sharing the old list do not see the change.
  f.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(clips));
  return static_cast<std::uint32_t>(f.clips->size() - 1);
}

void play_crewman_clip(std::uint32_t clip, bool looped, scene::SceneState& scene,
                       HijackState& state) {
  const auto kind = find_soldier_template(state.crew_name, scene);
  if (!kind || *kind >= scene.people.templates.size()) {
    // Logged only when no clip was waiting yet; one that replaces a waiting clip stays silent.
    if (!state.pending_looped) {
      log_line(kq::format("hijack: the crewman ({}) isn't loaded yet", state.crew_name));
    }
    state.pending_clip = clip;
    state.pending_looped = looped;
    // The wait starts over with a newer clip, because crewman_pending turns it into that clip's
    // own time.
    state.pending_wait = 0;
    return;
  }
  // The request is dropped before the clip is loaded, so one that fails to load or bind is not
  // tried again. The crewman made earlier, if there is one, then stays as he was.
  state.pending_looped.reset();
  const auto decoded = cached_clip(state, scene.asset_store.get(), clip);
  if (!decoded) return;
  const npc::PersonTemplate& t = scene.people.templates[*kind];
  std::optional<engine::AnimClip> bound;
  if (t.body.figure.skeleton) {
    bound = npc::bind_rider_skeleton(clip, *decoded, *t.body.figure.skeleton, t.name);
  }
  if (!bound) {
    log_line(kq::format("hijack: the crewman's clip {:08x} doesn't bind to {}", clip, t.name));
    return;
  }
  scene::Figure f = seated_figure(t, std::move(*bound));
  f.player = engine::AnimPlayer{};
  f.player.weight = 1.0f;
  f.player.fade_time = engine::kLoopFadeTime;
  if (looped)
    engine::anim_play_loop(f.player, 0);
  else
    engine::anim_play_once(f.player, 0);

  // The model is built only for a new crewman or a changed template. A new clip on the same
  // template leaves the shown flag alone, so a crewman who was hidden stays hidden.
  if (!state.crewman || state.crewman_template != *kind) {
    state.crewman_model = npc::build_person_model(scene.people, *kind, state.crew_name);
    state.crewman_shown = true;
  }
  std::optional<Vec3> pelvis;
  // This pelvis is taken for the log line only; the placement comes from measure_crew_offset.
  const float length = (*f.clips)[0].length >= 0 ? (*f.clips)[0].length : 0.0f;
  if (f.skeleton) pelvis = pelvis_at(*f.skeleton, (*f.clips)[0], length / 2);
  log_line(kq::format("hijack: the crewman ({}) plays {:08x}, his pelvis mid-clip at {}", t.name,
                      clip, pelvis ? kq::format("{:.2}", xyz(*pelvis)) : std::string("none")));
  state.crewman = std::move(f);
  state.crewman_template = *kind;
}

void hide_vehicle_parts(HijackState& state, const HiddenPartMap& parts, scene::SceneState& scene) {
  for (std::uint32_t i = 0; i < scene.vehicles.size(); ++i) {
    traffic::VehicleInPlay& v = scene.vehicles[i];
    const std::uint32_t key = vehicle_model_key(v);
    // The pair is entered before the checks that follow, so a vehicle is handled once. An index
    // that later holds another model has a new key and is looked at again.
    if (!state.parts_done.insert({i, key}).second) continue;
    const auto entry = parts.find(ascii_lower(vehicle_model_name(v)));
    if (entry == parts.end()) continue;
    if (!scene.asset_store) return;
    auto bytes = engine::read_model_bytes(*scene.asset_store, key);
    if (!bytes) continue;
    auto model = engine::load_model_asset(*bytes);
    if (!model) continue;
    const auto mask = hidden_part_mask(*model, entry->second);
    // A mask with nothing set keeps the shared model, which spares a copy.
    if (std::none_of(mask.begin(), mask.end(), [](std::uint8_t b) { return b != 0; })) continue;
    log_line(hidden_parts_line(vehicle_model_name(v), mask, entry->second));
    // The drawn model is shared by every vehicle of the model: this one draws a copy of it.
    if (v.model) {
      auto own = std::make_shared<engine::RenderModel>(*v.model);
      engine::set_node_mask(*own, mask);
      v.model = std::move(own);
    }
  }
}

void step_hijack(HijackState& state, scene::SceneState& scene, HijackGame& game, Vec3 point_of_view,
                 float step) {
  auto* running = std::get_if<ScriptsRunning>(&state.script_host);
  if (!running) return;
  hide_vehicle_parts(state, running->hidden_parts, scene);
  step_vehicle_riders(state, running->data, scene, point_of_view, step);
  step_prop_riders(state, running->data, running->props, scene, game, point_of_view, step);
  // During a stage the function returns before her own seat is posed, so her seat drawing is not
  // touched from here.
  if (state.stage) {
    crewman_pending(state, scene, step);
    if (!state.crewman) return;
    // He is advanced first so that the rider added below shows this tick's pose. The offset is
    // measured before the draw, which skips him without it, so he can appear on the very tick it
    // becomes known.
    scene::advance_figure_animation(*state.crewman, step);
    measure_crew_offset(state, scene);
    draw_crewman(state, scene);
    return;
  }
  pose_her_seat(state, running->data, scene, game, step);
}

}  // namespace kq::alpha::hijack
