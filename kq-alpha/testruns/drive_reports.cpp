#include "kq-alpha/testruns/drive_reports.hpp"

#include <algorithm>
#include <cstdint>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-alpha/testruns/turret_swing.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/stream/stream_stats.hpp"
#include "kq-engine/templates/template_forms.hpp"

namespace kq::alpha::testruns {

namespace {

using Corners = std::pair<std::array<float, 3>, std::array<float, 3>>;

// An empty point stays empty, so the line shows that there is no pivot instead of a made-up
// position.
std::optional<engine::Vec3Form> point_form(const std::optional<engine::Vec3>& p) {
  if (!p) return std::nullopt;
  return engine::Vec3Form{shown(*p)};
}

// A weapon part's link, a part's parent and a seat's parts, as plain tuples.
struct PartLinkForm {
  // A reference, not a copy: the record must outlive the form. The same holds for the other form
  // types here.
  const engine::PartLink& l;
};
void debug_fmt(DebugFormatter& f, const PartLinkForm& p) {
  f.tuple("").field(p.l.part).field(p.l.weapon).field(p.l.hardpoint).finish();
}
struct ParentLinkForm {
  const engine::ParentLink& l;
};
void debug_fmt(DebugFormatter& f, const ParentLinkForm& p) { f.tuple("").field(p.l.part).field(p.l.parent).finish(); }
struct PartGroupForm {
  const engine::PartGroup& g;
};
void debug_fmt(DebugFormatter& f, const PartGroupForm& p) { f.tuple("").field(p.g.group).field(p.g.parts).finish(); }

// The record's three armament lists as one tuple.
struct ArmamentForm {
  const engine::VehiclePartRecord& r;
};
void debug_fmt(DebugFormatter& f, const ArmamentForm& a) {
  std::vector<PartLinkForm> links;
  // The loop variables here must be references into the record. A form built from a copy would
  // refer to an element that is gone when the lists are formatted below.
  for (const auto& l : a.r.part_links) links.push_back({l});
  std::vector<ParentLinkForm> parents;
  for (const auto& l : a.r.parent_links) parents.push_back({l});
  std::vector<PartGroupForm> groups;
  for (const auto& g : a.r.groups) groups.push_back({g});
  f.tuple("").field(links).field(parents).field(groups).finish();
}

// A mount as its record holds it: its seat's group, its place in the group, its weapon's name
// and its hard points' matches.
struct MountForm {
  const engine::WeaponMount& m;
};
void debug_fmt(DebugFormatter& f, const MountForm& p) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> matches;
  // Each match becomes a pair of the found value and the node index, in the order the mount holds
  // them.
  for (const auto& n : p.m.node_matches) matches.emplace_back(n.found, n.node_index);
  f.tuple("").field(p.m.group_id).field(p.m.member_index).field(p.m.weapon.name).field(matches).finish();
}

std::optional<std::string> turret_text(const std::optional<engine::TurretTemplate>& t) {
  if (!t) return std::nullopt;
  return kq::format("{} deg/s, gun {}..{} deg at {} deg/s", degrees(t->yaw_speed), degrees(t->min_pitch),
                    degrees(t->max_pitch), degrees(t->pitch_speed));
}

std::optional<std::string> gun_text(const std::optional<engine::MountedWeapon>& g) {
  if (!g) return std::nullopt;
  return kq::format("{:08x}: {} a minute, {} rounds, {} m/s (most {}), gravity x{:.1}, flash {:?} s, bank {:08x?}",
                    g->weapon, g->rate_of_fire, g->clip_size, g->velocity, g->max_velocity, g->gravity_scale,
                    g->muzzle_flash_duration, g->sound_bank);
}

const engine::DrivableRig& rig_of(const traffic::VehicleInPlay& v) {
  // Static, so that the returned reference stays valid after the call and the report needs no
  // branch for a vehicle without a rig.
  static const engine::DrivableRig none;
  return v.rig ? *v.rig : none;
}

// A pause timer counts only while above 0; one that is not a number does not.
bool pausing(float timer) { return timer > 0; }

// A dead person does not count as moved, however far the body went, and so appears under "dead".
// The distance must exceed the limit; exactly 0.5 m is not a move.
bool moved(const npc::PersonState& p, const engine::Vec3& was) {
  return p.alive && glm::length(p.position - was) > kMovedDistance;
}

}  // namespace

std::string_view person_state_word(const npc::PersonState& p) {
  // The order decides when several states hold: someone dead who was also fighting is "dead", and
  // the activity is looked at only when none of these four apply.
  if (!p.alive) return "dead";
  if (!p.landed) return "landing";
  if (p.fighting) return "fighting";
  if (p.flee) return "fleeing";
  namespace a = npc::activity;
  // The branch is picked at compile time for each activity type. A type added to the variant needs
  // its own branch, or the lambda would reach its end without a value. The views point at
  // literals, so they stay valid for the caller.
  return std::visit(
      [](const auto& act) -> std::string_view {
        using T = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<T, a::AtPost>) return "at a post";
        if constexpr (std::is_same_v<T, a::Patrol>)
          return pausing(act.pause) ? "pausing on a route" : "patrolling";
        if constexpr (std::is_same_v<T, a::Stroll>)
          return pausing(act.pause) ? "pausing" : "strolling";
        if constexpr (std::is_same_v<T, a::ScriptPath>)
          return "running where the scripts sent them";
        if constexpr (std::is_same_v<T, a::Follow>) return "following her";
      },
      p.activity);
}

std::vector<std::string> vehicle_report_lines(const traffic::VehicleInPlay& v, const DrivenReportFacts& facts) {
  const engine::DrivableRig& rig = rig_of(v);
  static const engine::VehiclePhysicsTemplate no_values;
  // Binds to the rig's own template block or to the static empty one; both outlive the formatting
  // below.
  const engine::VehiclePhysicsTemplate& t = rig.template_block ? *rig.template_block : no_values;
  std::vector<std::string> out;

  // The list holds one byte per node and a non-zero byte marks a gun node: 0, 1, 1, 0 counts as 2.
  const auto gun_nodes = std::count_if(rig.gun_nodes.begin(), rig.gun_nodes.end(), [](std::uint8_t b) { return b != 0; });
  out.push_back(kq::format(
      "drive: {} wheels, {} road wheels, tracked {}, wheels rolled {:.1} m, turret pivot {:?}, gun pivot {:?} ({} "
      "nodes, muzzle on it {})",
      rig.wheels.size(), rig.track_wheels.size(), rig.tracked, facts.wheels_rolled, point_form(rig.turret_pivot),
      point_form(rig.gun_pivot), gun_nodes, rig.muzzle_on_gun));

  std::optional<Corners> turret_box;
  if (rig.turret_box) turret_box = Corners{shown(rig.turret_box->min), shown(rig.turret_box->max)};
  std::vector<std::string> wheel_places;
  // Formatted one by one to two decimals and then joined, so a rig without wheels gives empty
  // brackets.
  for (const auto& w : rig.wheels) wheel_places.push_back(kq::format("{:.2}", shown(w.centre)));
  const std::string wheels_at = join_texts(wheel_places, ", ");
  out.push_back(kq::format("drive: hull {:.2} to {:.2}, turret box {:.2?}, mass {} kg, wheels at [{}]",
                           shown(rig.hull_box.min), shown(rig.hull_box.max), turret_box, rig.mass, wheels_at));

  if (v.kind == "helicopter") {
    // Distance and pitch of the chase camera, left empty when the template has no helicopter
    // camera.
    std::optional<std::pair<float, float>> chase;
    if (t.heli_camera) chase = std::pair(t.heli_camera->distance, t.heli_camera->pitch);
    out.push_back(kq::format("drive: helicopter: flight {:?}, chase {:?}, {} rotors", t.helicopter, chase,
                             rig.spin_groups.size()));
  }

  out.push_back(kq::format("drive: template tuning: top speed {:?} m/s, turret {:?}, camera {:?}, gun {:?}", t.max_speed,
                           turret_text(t.turret), t.tank_camera, gun_text(t.mounted_weapon)));
  out.push_back(kq::format("drive: health {:?}, armour {:?}, blasts x{:?}, burns below {:?}, rounds x{:?}", t.health,
                           t.armor, t.explosion_force_fudge, t.tick_damage_threshold, t.bullet_factors));

  // The pointer may be null and is followed only in the arm where it is set.
  const std::optional<ArmamentForm> armament =
      facts.armament ? std::optional(ArmamentForm{*facts.armament}) : std::nullopt;
  std::vector<MountForm> mounts;
  // These forms refer to the rig's own mounts, so the rig must not change before the line is
  // formatted.
  for (const auto& m : rig.mounts) mounts.push_back({m});
  out.push_back(kq::format("drive: armament {:?}; armed {:?}; her seat {}", armament, mounts, facts.seat));
  return out;
}

std::string engine_bank_line(const game::EngineInput& engine, bool template_bank) {
  // The lookup may find no name for the hash. The number is printed beside it, padded to eight hex
  // digits, so 0x1a2b reads 00001a2b.
  const auto name = engine::engine_bank_for_hash(engine.bank);
  return kq::format("drive: engine bank {:08x} {} ({}), throttle {:.1}", engine.bank, name ? *name : "?",
                    template_bank ? "its template's" : "by kind", engine.throttle);
}

std::string people_moved_line(std::span<const engine::Vec3> before,
                              std::span<const npc::PersonState> now) {
  // Persons are paired by place, so the count stops at the shorter list: 40 before and 38 now
  // compare 38, and the line says "of 38".
  const std::size_t n = std::min(before.size(), now.size());
  std::uint32_t moved_count = 0;
  std::map<std::string_view, std::uint32_t> rest;  // in byte order of the word
  for (std::size_t i = 0; i < n; ++i) {
    if (moved(now[i], before[i])) {
      ++moved_count;
      continue;
    }
    // A word's count starts at zero on first use. The keys are views of literals, so the map may
    // keep them without copying.
    ++rest[person_state_word(now[i])];
  }
  std::string words;
  // Gives text such as "2 dead, 5 strolling"; when everybody moved, it stays empty and the line
  // ends after its colon.
  for (const auto& [word, count] : rest) {
    if (!words.empty()) words += ", ";
    words += kq::format("{} {}", count, word);
  }
  // The 0.5 is written out in this text, so it has to change together with kMovedDistance.
  return kq::format("drive: {} of {} people moved more than 0.5 m during the drive; the rest: {}",
                    moved_count, n, words);
}

}  // namespace kq::alpha::testruns
