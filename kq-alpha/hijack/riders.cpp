/*
 * Turns the crews of nearby vehicles and the seat lists of nearby props into animated figures in
 * the scene's rider list. The vehicle pass and the prop pass share one shape: collect the wanted
 * seats, drop riders of their own kind whose seat is no longer wanted, then find a pose, a person
 * template and a bound clip for each seat and place the figure. Both take the shared list out of
 * the scene and put it back at the end, so each must leave the other kind's riders in it. Seat
 * poses, clips, looks and failed binds stay in the hijack state, which keeps the lookups and their
 * log lines from running again every tick.
 */
#include "kq-alpha/hijack/riders.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/hijack/seat_resolution.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/animation_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::hijack {

namespace {

// World names may be stored under an id with this bit set, so entity_name tries an id both ways.
constexpr std::uint32_t kTopBit = 0x80000000u;
const std::uint32_t kSeatDriver = assets::hash_name("seat_driver");

// An empty answer is how seat_hash learns that an eight-character name is not a hash written out.
// Both letter cases count: 'b' and 'B' give 11.
std::optional<std::uint32_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

// The seat point moved by the figure's root shift in x and z, placed by the matrix.
engine::Mat4 seated_matrix(const engine::Mat4& m, const SeatPose& pose, const scene::Figure& f) {
  // Clip 0 is the right index because seated_figure gives a rider a list of exactly one clip.
  const Vec3 shift = clip_root_shift(f, 0);
  // The translation stands to the right of the matrix, so the point is in the vehicle's or prop's
  // own axes and turns with it. Only the height comes from the seat point alone.
  return m * glm::translate(engine::Mat4(1.0f),
                            Vec3(pose.point.x + shift.x, pose.point.y, pose.point.z + shift.z));
}

// The seat clip bound to the template: a pair that failed before, a clip that does not load
// or bind, is none (and the pair is kept as failed).
std::optional<engine::AnimClip> bound_seat_clip(HijackState& state, scene::SceneState& scene,
                                                std::uint32_t clip, std::uint32_t kind) {
  // A seat without a bound clip gets no rider, so the passes ask again on the next tick. This
  // early answer stops the same pair from being bound over and over.
  if (state.failed_binds.contains({clip, kind})) return std::nullopt;
  const auto decoded = cached_clip(state, scene.asset_store.get(), clip);
  const npc::PersonTemplate& t = scene.people.templates[kind];
  std::optional<engine::AnimClip> bound;
  // A template without a skeleton leaves the result empty as well, and so counts as a failed pair
  // below.
  if (decoded && t.body.figure.skeleton) {
    bound = npc::bind_rider_skeleton(clip, *decoded, *t.body.figure.skeleton, t.name);
  }
  if (!bound) state.failed_binds.insert({clip, kind});
  return bound;
}

// The id as given wins over the one with the top bit set: for 0x12 the keys 0x12 and then
// 0x80000012 are tried. The pointer refers into the world's table and must not outlive it; null
// means neither key has a name.
const std::string* entity_name(const engine::WorldTables& t, std::uint32_t id) {
  if (auto it = t.name_by_id.find(id); it != t.name_by_id.end()) return &it->second;
  if (auto it = t.name_by_id.find(id | kTopBit); it != t.name_by_id.end()) return &it->second;
  return nullptr;
}

// Works out a prop seat from the prop's own entity name, where resolve_seat goes by the vehicle's
// model. The name leads to the animation set and the seat links; the link gives the hardpoint, and
// the set's class and name pick the clip. The caller keeps the answer, an empty one too, so a
// failure here is lasting for that model, entity and seat.
std::optional<SeatPose> resolve_prop_seat(HijackState& state, const HijackAnimData& data,
                                          const PropSeatTables& tables,
                                          const scene::SceneState& scene, std::uint32_t model,
                                          std::uint32_t entity, std::uint32_t seat) {
  if (!scene.stream_world || !scene.stream_world->world) return std::nullopt;
  const std::string* stored = entity_name(scene.stream_world->world->tables, entity);
  if (!stored) return std::nullopt;
  // The animation sets and the seat links are both looked up by the lower-case name.
  const std::string name = ascii_lower(*stored);
  const auto set = tables.animation_sets.find(name);
  if (set == tables.animation_sets.end()) {
    log_line(kq::format("seat: prop {}: no VehicleAnimationSet: its rider is not drawn", name));
    return std::nullopt;
  }
  const engine::SeatLinkEntry* link = nullptr;
  if (auto links = tables.seat_links.find(name); links != tables.seat_links.end()) {
    for (const auto& l : links->second) {
      if (l.name == seat) {
        link = &l;
        break;
      }
    }
  }
  // There is no fallback to another link: a different seat's hardpoint would put the rider in the
  // wrong place.
  if (!link) {
    log_line(kq::format("seat: prop {}: no SeatLink for seat {:08x}: its rider is not drawn", name,
                        seat));
    return std::nullopt;
  }
  std::optional<Vec3> point;
  if (link->hardpoint) {
    point =
        hardpoint_point(state.hardpoint_cache, scene.asset_store.get(), model, *link->hardpoint);
  }
  std::optional<std::uint32_t> clip;
  if (data.tables) {
    const auto& [stances, seats] = *data.tables;
    auto row =
        assets::select_vehicle_animation(stances, seats, "InVehicle", "Idle",
                                         set->second.vehicle_class, set->second.vehicle_name, seat);
    // A row for this very seat is preferred; failing that, the query is repeated without a seat,
    // so a vehicle row that fits in general can still give the clip.
    if (!row) {
      row = assets::select_vehicle_animation(stances, seats, "InVehicle", "Idle",
                                             set->second.vehicle_class, set->second.vehicle_name,
                                             std::nullopt);
    }
    if (row) clip = row->clip;
  }
  const auto hex = [](std::optional<std::uint32_t> v) {
    return v ? kq::format("{:08x}", *v) : std::string("none");
  };
  // Logged before the check below, so the line shows which of the two, point or clip, was missing.
  log_line(kq::format(
      "seat: prop {}: seat {:08x} hardpoint {} at {}, clip {}", name, seat, hex(link->hardpoint),
      point ? kq::format("{:.2}", std::array<float, 3>{point->x, point->y, point->z})
            : std::string("none"),
      hex(clip)));
  if (!clip || !point) return std::nullopt;
  // Prop riders have no hidden case, so the pose is marked drawn in every case.
  return SeatPose{*clip, *point, true};
}

}  // namespace

// Gives the tally its text for the log line at the end of step_vehicle_riders.
void debug_fmt(DebugFormatter& f, const RiderTally& t) {
  f.record("RiderTally")
      .field("seats", t.seats)
      .field("drawn", t.drawn)
      .field("no_seat", t.no_seat)
      .field("no_kind", t.no_kind)
      .field("no_clip", t.no_clip)
      .field("hidden", t.hidden)
      .finish();
}

std::string seat_pose_text(const std::optional<SeatPose>& p) {
  if (!p) return "none";
  return kq::format("clip {:08x} at {:.2}{}", p->clip,
                    std::array<float, 3>{p->point.x, p->point.y, p->point.z},
                    p->drawn ? "" : ", not drawn");
}

// Table seats without a readable name can be given as their hash in text. Thus "0000001F" and
// "+000001F" both give 31, while "seat_driver" has eleven characters and goes straight to the hash
// function. An eight-letter name with one character that is no hex digit is hashed too.
std::uint32_t seat_hash(std::string_view name) {
  if (name.size() == 8) {
    std::uint32_t v = 0;
    bool hex = true;
    for (std::size_t i = 0; i < 8 && hex; ++i) {
      // The sign is accepted in the first place only; anywhere else hex_digit rejects it. Eight
      // digits fill 32 bits exactly, so the sum cannot overflow.
      if (i == 0 && name[0] == '+') continue;
      const auto d = hex_digit(name[i]);
      if (!d)
        hex = false;
      else
        v = v * 16 + *d;
    }
    if (hex) return v;
  }
  return assets::hash_name(name);
}

// A missing store, a failed read and a failed decode all give the same null, so callers need one
// check. The decoded clip is shared and constant because the cache and its users hold the same
// object.
std::shared_ptr<const engine::DecodedClip> load_clip(engine::AssetStore* store,
                                                     std::uint32_t name) {
  if (!store) return nullptr;
  auto bytes = engine::read_asset_bytes(*store, name, scene::kAnimationType);
  if (!bytes) return nullptr;
  auto decoded = assets::read_animation_file(*bytes);
  if (!decoded) return nullptr;
  return std::make_shared<const engine::DecodedClip>(std::move(*decoded));
}

std::shared_ptr<const engine::DecodedClip> cached_clip(HijackState& state,
                                                       engine::AssetStore* store,
                                                       std::uint32_t name) {
  // A stored null is an answer as well and is returned as such, so a clip that failed is not read
  // from the archive again.
  if (auto it = state.clips.find(name); it != state.clips.end()) return it->second;
  // Without a store nothing is known yet, so nothing is kept.
  if (!store) return nullptr;
  auto clip = load_clip(store, name);
  state.clips.emplace(name, clip);
  return clip;
}

// The seat clip may carry its root away from where it began, and seated_matrix adds this shift to
// the seat point. With a recorded start x of 0.1 and a sampled root x of 0.3 the shift is 0.2. The
// height is left at zero.
Vec3 clip_root_shift(const scene::Figure& figure, std::uint32_t clip) {
  if (!figure.clips || !figure.skeleton || clip >= figure.clips->size()) return Vec3(0, 0, 0);
  const engine::AnimClip& c = (*figure.clips)[clip];
  const auto& cur = figure.player.current;
  const float t = cur && cur->clip == clip ? cur->time : 0.0f;
  const auto pose = engine::sample_clip_looped(c, *figure.skeleton, t);
  const std::uint32_t root = engine::skeleton_root(*figure.skeleton);
  if (root >= pose.size()) return Vec3(0, 0, 0);
  const auto& r = pose[root].translation;
  // The recorded start holds two numbers, x and then z, so its second element pairs with the third
  // of the translation.
  return Vec3(r[0] - c.start_root[0], 0, r[2] - c.start_root[1]);
}

// The world entry's model goes along only when the entry says it has one; otherwise the template
// is sought by the name alone.
std::optional<std::uint32_t> occupant_template(scene::SceneState& scene, std::string_view name) {
  std::optional<std::uint32_t> model;
  if (scene.stream_world && scene.stream_world->world) {
    const auto entry = engine::lookup_name_entry(scene.stream_world->world->tables, name);
    if (entry && entry->model_present) model = entry->model_key;
  }
  return npc::find_person_template(scene.people, name, model);
}

scene::Figure seated_figure(const npc::PersonTemplate& kind, engine::AnimClip clip) {
  scene::Figure f = npc::clone_person_record(kind).figure;
  // The template's gait and held clips index its own clip list, which the rider does not have.
  f.gait_table.reset();
  f.held_clip.reset();
  f.aim_reference_clip.reset();
  // The new list holds the seat clip as its only element, which makes index 0 valid for the player
  // below and for clip_root_shift.
  f.clips = std::make_shared<const std::vector<engine::AnimClip>>(
      std::vector<engine::AnimClip>{std::move(clip)});
  // The template's player may point at a clip of the old list, so it is replaced before the loop
  // is started.
  f.player = engine::AnimPlayer{};
  f.player.weight = 1.0f;
  f.player.fade_time = engine::kLoopFadeTime;
  f.events.clear();
  engine::anim_play_loop(f.player, 0);
  return f;
}

// Runs in a fixed order: collect wanted seats, prune riders, fill and place each seat, prune
// looks, hand the list back, recount. The recount reads the scene's list, so it must follow the
// hand-back. A seat that fails at some step is counted under that reason in the tally and skipped
// for this tick only.
void step_vehicle_riders(HijackState& state, const HijackAnimData& data, scene::SceneState& scene,
                         Vec3 point_of_view, float step) {
  // The list is cleared after the move because a moved-from vector has no promised content. Until
  // it is put back near the end, the scene shows no riders at all.
  std::vector<scene::RiderFigure> riders = std::move(scene.riders);
  scene.riders.clear();
  RiderTally tally;

  struct Wanted {
    std::uint32_t vehicle = 0;
    std::uint32_t seat = 0;
    std::string occupant;
  };
  std::vector<Wanted> wanted;
  const engine::PhysicsWorld* physics = scene.stream_world ? &scene.stream_world->physics : nullptr;
  const std::optional<std::uint32_t> her_vehicle =
      scene.hero && scene.hero->seat ? std::optional(scene.hero->seat->vehicle) : std::nullopt;
  // Without a physics world nothing is wanted, so the pruning below removes all vehicle riders and
  // leaves the prop riders alone.
  if (physics) {
    for (std::uint32_t i = 0; i < scene.vehicles.size(); ++i) {
      const traffic::VehicleInPlay& v = scene.vehicles[i];
      // While a stage is set, the hijack's own vehicle is left out here, so its crew gets no
      // riders from this pass. The body test also guards the matrix lookup on the next line.
      if (v.wrecked || v.crew.empty() || (state.stage && i == state.vehicle) || !v.body) continue;
      const auto m = engine::vehicle_matrix(*physics, *v.body);
      // Measured from the vehicle's origin, the matrix's last column. At exactly 200 metres the
      // vehicle still counts.
      if (!m || glm::length(Vec3((*m)[3]) - point_of_view) > kRiderRange) continue;
      for (const auto& [seat, occupant] : v.crew) {
        const std::uint32_t h = seat_hash(seat);
        if (h == kSeatDriver && her_vehicle == i) continue;  // her own seat is hers
        wanted.push_back({i, h, occupant});
      }
    }
  }
  // A rider survives here by vehicle and seat alone; whether it is still the right person is
  // checked later by template.
  std::erase_if(riders, [&](const scene::RiderFigure& r) {
    return r.kind == scene::RiderSeat::Vehicle &&
           std::none_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
             return w.vehicle == r.vehicle && w.seat == r.seat;
           });
  });

  for (const Wanted& w : wanted) {
    ++tally.seats;
    const traffic::VehicleInPlay& v = scene.vehicles[w.vehicle];
    const std::uint32_t model = vehicle_model_key(v);
    // The key names the model and not the vehicle, so vehicles alike share one resolved seat and
    // one log line. The empty answer is kept too, and such a seat is not resolved again.
    RiderKey key{ascii_lower(vehicle_model_name(v)), model, w.seat};
    auto found = state.rider_seats.find(key);
    if (found == state.rider_seats.end()) {
      auto pose = resolve_seat(scene, w.vehicle, {w.seat}, state.hardpoint_cache, data);
      log_line(kq::format("rider: model {:08x} ({}) seat {:08x}: {}", model, key.model_name, w.seat,
                          seat_pose_text(pose)));
      found = state.rider_seats.emplace(std::move(key), pose).first;
    }
    const std::optional<SeatPose> pose = found->second;
    if (!pose) {
      ++tally.no_seat;
      continue;
    }
    // The seat was found, but its occupant sits out of sight, as behind a driver's hatch; no
    // figure is made.
    if (!pose->drawn) {
      ++tally.hidden;
      continue;
    }
    const auto kind = occupant_template(scene, w.occupant);
    if (!kind || *kind >= scene.people.templates.size()) {
      ++tally.no_kind;
      continue;
    }
    // With the template equal, the old rider is kept and its clip runs on from where it was. A new
    // occupant of another template does not match and gets a fresh figure.
    auto same = std::find_if(riders.begin(), riders.end(), [&](const scene::RiderFigure& r) {
      return r.kind == scene::RiderSeat::Vehicle && r.vehicle == w.vehicle && r.seat == w.seat &&
             r.template_index == *kind;
    });
    std::size_t at = 0;
    if (same != riders.end()) {
      at = static_cast<std::size_t>(same - riders.begin());
    } else {
      auto bound = bound_seat_clip(state, scene, pose->clip, *kind);
      if (!bound) {
        ++tally.no_clip;
        continue;
      }
      scene::RiderFigure r;
      r.kind = scene::RiderSeat::Vehicle;
      r.figure = seated_figure(scene.people.templates[*kind], std::move(*bound));
      // The look is kept apart from the rider, so someone who drops out of range and returns wears
      // the same parts.
      const auto look_key = std::tuple(w.vehicle, model, w.seat);
      auto look = state.rider_models.find(look_key);
      if (look == state.rider_models.end()) {
        look = state.rider_models
                   .emplace(look_key, npc::build_person_model(scene.people, *kind, w.occupant))
                   .first;
      }
      r.model_parts = look->second;
      r.vehicle = w.vehicle;
      r.seat = w.seat;
      r.template_index = *kind;
      // Removes the former rider of this seat, the one with another template, before the new one
      // goes in, so a seat never holds two.
      std::erase_if(riders, [&](const scene::RiderFigure& o) {
        return o.kind == scene::RiderSeat::Vehicle && o.vehicle == w.vehicle && o.seat == w.seat;
      });
      riders.push_back(std::move(r));
      // Taken after the erase and the insert, since both can move elements; an earlier index or
      // reference might name the wrong rider.
      at = riders.size() - 1;
    }
    scene::RiderFigure& r = riders[at];
    const auto m = physics && v.body ? engine::vehicle_matrix(*physics, *v.body) : std::nullopt;
    // Without a matrix the rider stays in the list with its last placement and clip time, but is
    // not counted as drawn.
    if (m) {
      // The clip is advanced first because seated_matrix samples the root shift at the player's
      // current time; the other way round the seat would lag the pose by one step.
      scene::advance_figure_animation(r.figure, step);
      r.world = seated_matrix(*m, *pose, r.figure);
      ++tally.drawn;
    }
  }

  // Vehicles are known by index, so a look is dropped once its index is past the list or now
  // belongs to another model.
  std::erase_if(state.rider_models, [&](const auto& entry) {
    const auto& [vehicle, model, seat] = entry.first;
    return vehicle >= scene.vehicles.size() || vehicle_model_key(scene.vehicles[vehicle]) != model;
  });
  scene.riders = std::move(riders);
  // Each vehicle's rider count is who sits in it now: the riders seated here and she in her own
  // seat. The free seats people may board and the picture run's settle wait read it.
  for (traffic::VehicleInPlay& v : scene.vehicles) v.riders = 0;
  // Prop riders share the list and must not count towards a vehicle, hence the test of the kind
  // before the index is used.
  for (const scene::RiderFigure& r : scene.riders)
    if (r.kind == scene::RiderSeat::Vehicle && r.vehicle < scene.vehicles.size()) ++scene.vehicles[r.vehicle].riders;
  if (her_vehicle && *her_vehicle < scene.vehicles.size()) ++scene.vehicles[*her_vehicle].riders;
  state.tally = tally;
  // The trigger is the drawn number alone: going from 3 to 4 logs the whole tally, while a change
  // in the other counts stays silent.
  if (tally.drawn != state.logged_tally.drawn) {
    log_line(kq::format("riders: {:?}", tally));
    state.logged_tally = tally;
  }
}

// Follows the vehicle pass, with the placement read from the prop instance in place of a physics
// body. The poses handed to the scripts are replaced as a whole, so an occupant whose seat was
// skipped this tick has none.
void step_prop_riders(HijackState& state, const HijackAnimData& data, const PropSeatTables& tables,
                      scene::SceneState& scene, HijackGame& game, Vec3 point_of_view, float step) {
  std::vector<scene::RiderFigure> riders = std::move(scene.riders);
  scene.riders.clear();
  struct Wanted {
    std::string occupant_template;
    std::uint32_t prop = 0;
    std::uint32_t occupant = 0;
    std::uint32_t seat = 0;
    engine::Mat4 matrix{1.0f};
    std::uint32_t model = 0;
  };
  std::vector<Wanted> wanted;
  for (const PropSeatList& p : game.prop_seats) {
    const auto found = props::find_prop_instance(scene.props, p.prop);
    if (!found || p.seats.empty()) continue;
    const auto& at = found->placement.position;
    const Vec3 position(at[0], at[1], at[2]);
    if (glm::length(position - point_of_view) > kRiderRange) continue;
    const auto& q = found->placement.rotation;  // x, y, z, w
    // The placement stores x, y, z, w while the glm constructor takes w first, hence the order of
    // the indices. The cast yields rotation only, so the position is written into the last column
    // afterwards.
    engine::Mat4 matrix = glm::mat4_cast(engine::Quat(q[3], q[0], q[1], q[2]));
    matrix[3] = glm::vec4(position, 1.0f);
    for (const PropSeat& s : p.seats) {
      wanted.push_back({s.occupant_template, p.prop, s.occupant, seat_hash(s.name), matrix,
                        found->placement.model_key});
    }
  }
  std::erase_if(riders, [&](const scene::RiderFigure& r) {
    return r.kind == scene::RiderSeat::Prop &&
           std::none_of(wanted.begin(), wanted.end(),
                        [&](const Wanted& w) { return w.prop == r.prop && w.seat == r.seat; });
  });

  std::vector<PropRiderPose> poses;
  for (const Wanted& w : wanted) {
    // The prop's record is keyed by its entity id.
    const std::uint32_t entity = props::find_prop_instance(scene.props, w.prop) ? w.prop : 0;
    // The entity is part of the key because a prop's seat is resolved by its own name: two props
    // of one model can have different links and clips.
    const auto key = std::tuple(w.model, entity, w.seat);
    auto found = state.prop_seats.find(key);
    if (found == state.prop_seats.end()) {
      auto pose = resolve_prop_seat(state, data, tables, scene, w.model, entity, w.seat);
      log_line(kq::format("rider: prop {:#x} model {:08x} seat {:08x}: {}", w.prop, w.model, w.seat,
                          seat_pose_text(pose)));
      found = state.prop_seats.emplace(key, pose).first;
    }
    const std::optional<SeatPose> pose = found->second;
    if (!pose) continue;
    const auto kind = occupant_template(scene, w.occupant_template);
    if (!kind || *kind >= scene.people.templates.size()) continue;
    auto same = std::find_if(riders.begin(), riders.end(), [&](const scene::RiderFigure& r) {
      return r.kind == scene::RiderSeat::Prop && r.prop == w.prop && r.seat == w.seat &&
             r.template_index == *kind;
    });
    std::size_t at = 0;
    if (same != riders.end()) {
      at = static_cast<std::size_t>(same - riders.begin());
    } else {
      auto bound = bound_seat_clip(state, scene, pose->clip, *kind);
      if (!bound) continue;
      scene::RiderFigure r;
      r.kind = scene::RiderSeat::Prop;
      r.prop = w.prop;
      r.occupant = w.occupant;
      r.figure = seated_figure(scene.people.templates[*kind], std::move(*bound));
      // Looks go by occupant here, so the same person keeps the same parts on another prop or
      // seat.
      auto look = state.prop_rider_models.find(w.occupant);
      if (look == state.prop_rider_models.end()) {
        look = state.prop_rider_models
                   .emplace(w.occupant,
                            npc::build_person_model(scene.people, *kind, w.occupant_template))
                   .first;
      }
      r.model_parts = look->second;
      r.vehicle = scene::kNoRiderVehicle;
      r.seat = w.seat;
      r.template_index = *kind;
      log_line(kq::format("rider: {} ({:#x}) sits on prop {:#x}, clip {:08x}", w.occupant_template,
                          w.occupant, w.prop, pose->clip));
      std::erase_if(riders, [&](const scene::RiderFigure& o) {
        return o.kind == scene::RiderSeat::Prop && o.prop == w.prop && o.seat == w.seat;
      });
      riders.push_back(std::move(r));
      at = riders.size() - 1;
    }
    scene::RiderFigure& r = riders[at];
    scene::advance_figure_animation(r.figure, step);
    r.world = seated_matrix(w.matrix, *pose, r.figure);
    // The third value is the heading, from the x and z of the matrix's third column. An unturned
    // rider has (0, 0, 1) there and gets 0; a quarter turn about y gives (1, 0, 0) and about 1.57.
    poses.push_back({w.occupant, Vec3(r.world[3]), std::atan2(r.world[2][0], r.world[2][2])});
  }
  scene.riders = std::move(riders);
  game.prop_poses = std::move(poses);
}

}  // namespace kq::alpha::hijack
