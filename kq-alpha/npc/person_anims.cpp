/*
 * Finds, among the clip groups a body carries, those that fill its move slots. A slot stores a
 * group number, an index into the body's clips, while the constants are handles compared with
 * clip_id; several groups may share a handle. build_person_anims fills the slots by handle or by
 * event, and complete_move_table then refills some of them for a body with kept handles.
 * fit_person_weapon_pose measures how far apart the hands get, which complete_move_table and
 * choose_person_hold use to judge whether a run suits the rifle.
 */
#include "kq-alpha/npc/person_anims.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/gait_clips.hpp"

namespace kq::alpha::npc {
namespace {

// The handles stand in order of preference: the first with a usable group wins, even when a later
// handle's group comes earlier in the body.
std::optional<std::uint32_t> first_of(const PersonBody& body,
                                      std::initializer_list<std::uint32_t> handles) {
  for (const std::uint32_t h : handles) {
    if (const auto g = find_group(body, h)) return g;
  }
  return std::nullopt;
}

// The first handle whose first usable group carries the event gives the slot.
std::optional<TimedGroup> first_with_event(const PersonBody& body,
                                           std::initializer_list<std::uint32_t> handles,
                                           std::string_view event) {
  for (const std::uint32_t h : handles) {
    const auto g = find_group(body, h);
    if (!g) continue;
    if (const auto t = group_event_time(body, *g, event)) return TimedGroup{*g, *t};
  }
  return std::nullopt;
}

std::optional<TimedGroup> nearest_with_event(const PersonBody& body, std::string_view event,
                                             std::optional<std::uint32_t> reference) {
  const auto found = find_character_clip(body, event, reference);
  if (found.empty()) return std::nullopt;
  return TimedGroup{found.front().group, found.front().time};
}

}  // namespace

// The span looks into the body's own clips and is good only while they stay in place. Without
// clips it is empty, so the callers' range tests turn every group away.
std::span<const engine::AnimClip> body_groups(const PersonBody& body) {
  if (!body.figure.clips) return {};
  return *body.figure.clips;
}

bool group_usable(const PersonBody& body, std::uint32_t group) {
  const auto groups = body_groups(body);
  if (group >= groups.size()) return false;
  // Exclusion goes by handle, so it takes out all the groups that share one.
  return !body.excluded_handles || !body.excluded_handles->contains(groups[group].clip_id);
}

std::optional<std::uint32_t> find_group(const PersonBody& body, std::uint32_t handle) {
  const auto groups = body_groups(body);
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    if (groups[i].clip_id == handle && group_usable(body, i)) return i;
  }
  return std::nullopt;
}

// Does not ask whether the group is usable; the searches that call it test that themselves. Names
// match whatever their case, and the first matching event gives the time.
std::optional<float> group_event_time(const PersonBody& body, std::uint32_t group,
                                      std::string_view name) {
  const auto groups = body_groups(body);
  if (group >= groups.size()) return std::nullopt;
  for (const auto& e : groups[group].decoded.events) {
    if (ascii_iequals(e.first, name)) return engine::clip_event_time(e);
  }
  return std::nullopt;
}

// Without a valid reference nothing counts as nearer, so a stable sort keeps its order. a and b
// are not range-checked and must be groups of this body.
bool by_pose_distance(const PersonBody& body, std::optional<std::uint32_t> reference,
                      std::uint32_t a, std::uint32_t b) {
  const auto groups = body_groups(body);
  if (!reference || *reference >= groups.size()) return false;
  const auto& r = groups[*reference];
  return total_cmp(engine::pose_distance(r, groups[a]), engine::pose_distance(r, groups[b])) < 0;
}

std::vector<ClipMatch> find_character_clip(const PersonBody& body, std::string_view event,
                                           std::optional<std::uint32_t> reference) {
  const auto groups = body_groups(body);
  const bool measured = reference && *reference < groups.size();
  std::vector<ClipMatch> out;
  for (std::uint32_t i = 0; i < groups.size(); ++i) {
    if (!group_usable(body, i)) continue;
    const auto t = group_event_time(body, i, event);
    if (!t) continue;
    const float d = measured ? engine::pose_distance(groups[*reference], groups[i]) : 0.0f;
    out.push_back({i, *t, d});
  }
  // Distances of 0.4, 0.1 and 0.4 for groups 2, 5 and 9 give the order 5, 2, 9: the stable sort
  // leaves ties in group order. Without a reference all distances are 0, so group order is the
  // whole result.
  std::stable_sort(out.begin(), out.end(), [](const ClipMatch& a, const ClipMatch& b) {
    return total_cmp(a.distance, b.distance) < 0;
  });
  return out;
}

// A slot whose clips are missing stays empty, and users must test for that. ready is filled before
// the bashes, since the search by event measures candidates against its pose.
PersonAnims build_person_anims(const PersonBody& body) {
  PersonAnims a;
  a.aim = first_of(body, {0x0163F2AA});
  a.ready = first_of(body, {0x178A5642});
  a.run = first_of(body, {0xE34014C3, 0x2105C540, 0x94B1E4AC, 0x745EB940});
  a.jump = first_of(body, {0xC846E6FD});
  a.take_off = first_of(body, {0xDAF7966F, 0x4FDB3497, 0x0E18B683, 0x47AF6321});
  a.standing_take_off = first_of(body, {0x3AEE9AE8});
  a.land = first_of(body, {0xFE10B04E, 0xD3259F36, 0xF57A8DEA});
  a.standing_land = first_of(body, {0xBE971F8F, 0xE4DCDE37, 0x3C1766B3, 0x4DE5EF60});
  a.throw_ = first_with_event(body, {0xEC6FFA31, 0xB2E6ACF6, 0x91EBAA5C}, "releasegrenade");
  a.die = first_of(body, {0x479C4A51});
  a.bash = first_with_event(body, {0xFE47371E, 0xDB08BD63, 0x0EFE2B64, 0xF9976B4D}, "meleebash");
  // Only when none of the listed handles has the event does the usable clip nearest in pose take
  // the slot; low_bash goes straight to that search.
  if (!a.bash) a.bash = nearest_with_event(body, "meleebash", a.ready);
  a.low_bash = nearest_with_event(body, "MeleeBashLow", a.ready);
  a.swim = first_of(body, {0xC846E6FD});
  a.stand_up = first_of(body, {0x97C840ED});
  a.ambient_loop = first_of(body, {0xBE25DC0C});
  a.ambient_once = first_of(body, {0xAEB6C9BD});
  a.ambient_loop_late = first_of(body, {0xF550757D});
  return a;
}

namespace {

std::string span_text(std::optional<float> v) {
  return v ? kq::format("{:.2}", *v) : std::string("?");
}

}  // namespace

PersonAnims complete_move_table(PersonAnims table, const PersonBody& body,
                                const std::set<std::uint32_t>& keep) {
  if (!body.kept_handles || body.kept_handles->empty()) return table;
  const auto groups = body_groups(body);
  const auto& gait = body.figure.gait_table;
  const engine::ClipVec2 ahead{gait ? gait->forward[0] : 0.0f, gait ? gait->forward[1] : 1.0f};
  const auto forward = [&](const engine::AnimClip& g) {
    // For unit vectors 0.95 is the cosine of about 18 degrees.
    return g.direction[0] * ahead[0] + g.direction[1] * ahead[1] > 0.95f;
  };
  // A slot is kept when its group number is in keep or its handle is among the body's kept ones;
  // an empty or out-of-range slot is not.
  const auto kept = [&](std::optional<std::uint32_t> slot) {
    return slot && *slot < groups.size() &&
           (keep.contains(*slot) || body.kept_handles->contains(groups[*slot].clip_id));
  };
  const std::optional<std::uint32_t> reference = table.ready;

  // The rifle's run: forward, standing, and its hands closer than halfway from the two-handed
  // run to the run gait.
  const auto two_handed = table.run ? fit_person_weapon_pose(body, *table.run) : std::nullopt;
  const auto run_gait_group = gait && gait->clips.contains(engine::kGaitRun)
                                  ? std::optional<std::uint32_t>(gait->clips.at(engine::kGaitRun))
                                  : std::nullopt;
  const auto run_gait =
      run_gait_group ? fit_person_weapon_pose(body, *run_gait_group) : std::nullopt;
  // With the two-handed run at 0.4 and the run gait at 1.0 the limit is 0.7: a clip at 0.6 passes,
  // one at 0.7 does not. If a measure is missing, or the gait's hands are no wider apart than the
  // two-handed run's, no clip passes.
  const auto rifles = [&](std::uint32_t i, std::optional<float> span) {
    return hijack::footstep_run_toward(groups[i], ahead) && two_handed && run_gait &&
           *run_gait > *two_handed && span && *span < (*two_handed + *run_gait) / 2.0f;
  };
  if (!kept(table.run)) {
    // This loop only logs; the choice is left to the call after it, which applies the same rifles
    // test.
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
      if (!group_usable(body, i) || !hijack::footstep_run(groups[i])) continue;
      const engine::AnimClip& g = groups[i];
      const auto span = fit_person_weapon_pose(body, i);
      log_line(
          kq::format("hero clips: own run {:08x}: {:.2} m/s, {}, {}, hands {} apart for the hips "
                     "(two-handed run {}, run gait {}): {}",
                     g.clip_id, g.speed, forward(g) ? "forward" : "not forward",
                     g.hip_height > 0.85f ? "standing" : "not standing", span_text(span),
                     span_text(two_handed), span_text(run_gait),
                     rifles(i, span) ? "the rifle's" : "not the rifle's"));
    }
    hijack::hijack_clip_candidates(
        table.run, body, keep, reference, [&](const engine::AnimClip& g) {
          // The group number comes from the clip's address, so g must be an element of the body's
          // own clips; a copy would give a meaningless index.
          const auto i = static_cast<std::uint32_t>(&g - groups.data());
          return rifles(i, fit_person_weapon_pose(body, i));
        });
  }
  hijack::hijack_clip_candidates(table.take_off, body, keep, reference,
                                 [&](const engine::AnimClip& g) {
                                   return hijack::jump_take_off_toward(g, ahead);
                                 });
  hijack::hijack_clip_candidates(table.standing_take_off, body, keep, reference,
                                 hijack::standing_take_off);
  hijack::hijack_clip_candidates(table.land, body, keep, reference,
                                 [&](const engine::AnimClip& g) {
                                   return hijack::jump_landing_toward(g, ahead);
                                 });
  hijack::hijack_clip_candidates(table.standing_land, body, keep, reference,
                                 hijack::standing_landing);
  // The timed slots keep the time of the event they are refilled by.
  const auto refill_timed = [&](std::optional<TimedGroup>& slot, std::string_view event) {
    // The candidate search works on a bare group number, so the time is left aside here and set
    // again below if the group changes.
    std::optional<std::uint32_t> group =
        slot ? std::optional<std::uint32_t>(slot->group) : std::nullopt;
    hijack::hijack_clip_candidates(group, body, keep, reference, [&](const engine::AnimClip& g) {
      return std::any_of(g.decoded.events.begin(), g.decoded.events.end(),
                         [&](const auto& e) { return e.first == event; });
    });
    // If the search leaves the group alone, the slot keeps its time. A new group brings the time
    // of its own first event of that name, since a time from the old clip would not fit it.
    if (group && (!slot || slot->group != *group)) {
      for (const auto& e : groups[*group].decoded.events) {
        if (e.first == event) {
          slot = TimedGroup{*group, engine::clip_event_time(e)};
          break;
        }
      }
    }
  };
  // bash, also a timed slot, is not refilled and stays as given.
  refill_timed(table.throw_, "releasegrenade");
  refill_timed(table.low_bash, "MeleeBashLow");
  return table;
}

std::optional<engine::AnimClip> bind_rider_skeleton(std::uint32_t handle,
                                                    const engine::DecodedClip& clip,
                                                    const engine::Skeleton& skeleton,
                                                    std::string_view rider) {
  const auto [matched, total] = engine::count_bound_bones(clip, skeleton);
  auto bound = engine::bind_clip(clip, skeleton, handle);
  // The lenient binding is tried only when the strict one fails, and the result is empty when both
  // do. With 12 of 14 tracks matched, the log line tells which way it ended; a full match logs
  // nothing.
  if (!bound) bound = engine::bind_clip_lenient(clip, skeleton, handle);
  if (matched < total) {
    log_line(kq::format("rider: clip {:08x} on {}: {} of {} tracks on a bone: {}", handle, rider,
                        matched, total, bound ? "bound without the rest" : "not bound"));
  }
  return bound;
}

// Takes the widest distance between the hands over the whole clip and divides it by the hip
// height, so that bodies of different size compare: 0.45 m apart with hips at 0.9 m gives 0.5.
// Empty when the skeleton, a hand bone, the group or a hip height above zero is missing.
std::optional<float> fit_person_weapon_pose(const PersonBody& body, std::uint32_t group) {
  const auto groups = body_groups(body);
  const auto& skeleton = body.figure.skeleton;
  if (!skeleton || group >= groups.size()) return std::nullopt;
  const auto& ids = skeleton->bone_ids;
  const auto right = std::find(ids.begin(), ids.end(), 0xD34F7713u);
  const auto left = std::find(ids.begin(), ids.end(), 0xEB6F1B2Du);
  if (right == ids.end() || left == ids.end()) return std::nullopt;
  const std::size_t r = static_cast<std::size_t>(right - ids.begin());
  const std::size_t l = static_cast<std::size_t>(left - ids.begin());
  const engine::AnimClip& clip = groups[group];
  const std::uint32_t frames = clip.decoded.frame_count;
  float widest = 0.0f;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Spreads the samples from 0 to the full duration: 31 frames over 3 s lie 0.1 s apart, the
    // last at 3 s. The max keeps a clip of one frame from dividing by zero.
    const float t = static_cast<float>(i) * clip.decoded.duration /
                    static_cast<float>(std::max(frames - 1, 1u));
    const auto pose = engine::sample_clip_at(clip, *skeleton, t);
    const auto model = engine::pose_to_model_space(*skeleton, pose);
    if (r >= model.size() || l >= model.size()) continue;
    const float d = glm::distance(glm::vec3(model[r][3]), glm::vec3(model[l][3]));
    if (std::isfinite(d)) widest = std::max(widest, d);  // a frame without a number is ignored
  }
  // Written as a negation so that a hip height that is NaN is refused too.
  if (!(clip.hip_height > 0.0f)) return std::nullopt;
  return widest / clip.hip_height;
}

std::optional<std::uint32_t> choose_person_hold(const PersonBody& body,
                                                std::optional<std::uint32_t> two_handed_run) {
  if (!two_handed_run) return std::nullopt;
  const auto gait_group = [&](std::uint8_t gait) -> std::optional<std::uint32_t> {
    const auto& table = body.figure.gait_table;
    if (!table) return std::nullopt;
    const auto it = table->clips.find(gait);
    if (it == table->clips.end()) return std::nullopt;
    return it->second;
  };
  const auto sprint = gait_group(engine::kGaitSprint);
  const auto run_gait = gait_group(engine::kGaitRun);
  const auto s = sprint ? fit_person_weapon_pose(body, *sprint) : std::nullopt;
  const auto r = fit_person_weapon_pose(body, *two_handed_run);
  const auto g = run_gait ? fit_person_weapon_pose(body, *run_gait) : std::nullopt;
  // The sprint's hands must be closer than halfway between the two runs: with r 0.4 and g 1.0, an
  // s of 0.6 holds the rifle and 0.8 does not. A missing measure makes this false, which falls
  // back to the two-handed run.
  const bool holds = s && r && g && *r < *g && *s < (*r + *g) / 2.0f;
  const auto text = [](std::optional<float> v) {
    return v ? kq::format("{:.2}", *v) : std::string("?");
  };
  const auto groups = body_groups(body);
  const std::uint32_t handle = sprint && *sprint < groups.size() ? groups[*sprint].clip_id : 0;
  log_line(kq::format(
      "hero clips: sprint {:08x}: hands {} apart for the hips (two-handed run {}, run gait {}): {}",
      handle, text(s), text(r), text(g),
      holds ? "it holds the rifle" : "the two-handed run plays"));
  return holds ? sprint : two_handed_run;
}

}  // namespace kq::alpha::npc
