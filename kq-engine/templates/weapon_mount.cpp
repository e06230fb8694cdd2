/*
 * Reads grapple settings for entities with grapple parameters, and works out which weapons a
 * vehicle spawns with. For the mounts, vehicle_spawn_parts walks the seat groups of a
 * VehiclePartRecord, has collect_part_links gather the links of each part and its ancestors, and
 * looks up the weapon of the first link. The hard points of those links are then matched against
 * the vehicle's node hashes. first_gun_mount searches the finished list from the front, so the
 * order of groups and parts decides its answer.
 */
#include "kq-engine/templates/weapon_mount.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/templates/class_view.hpp"

namespace kq::engine {

using assets::hash_name;

EntityMap<GrappleTemplate> read_grapple_templates(const assets::ComponentDb& db) {
  const ClassView params = class_view_by_name(db, "GrappleParameters");
  const ClassView velocity = class_view_by_name(db, "ControllerVelocity");
  const ClassView timer = class_view_by_name(db, "TriggerOnTimer");
  const auto names = assets::read_name_component(db);

  // Of several objects named "grapple hook" the smallest entity id gives the hook values, so
  // that every run reads the same ones.
  std::optional<std::uint32_t> hook;
  for (const auto& [id, name] : names) {
    // The cheap length test comes first: "grapple hook" has 12 characters, so other lengths skip
    // the letter comparison.
    if (name.size() != 12 || !ascii_iequals(name, "grapple hook")) continue;
    if (!hook || id < *hook) hook = id;
  }
  // These values stand when no hook object exists or it lacks the field; the one pair is shared by
  // all templates built below.
  float hook_velocity = 55.0f;
  float hook_time = 10.0f;
  if (hook) {
    if (!view_rows(velocity, *hook).empty()) {
      hook_velocity = view_first_f32(velocity, *hook, 0xDE4B900E).value_or(hook_velocity);
    }
    if (!view_rows(timer, *hook).empty()) {
      hook_time = view_first_f32(timer, *hook, hash_name("Time")).value_or(hook_time);
    }
  }

  EntityMap<GrappleTemplate> out;
  for (const auto& [id, rows] : params.rows) {
    if (rows.empty()) continue;
    GrappleTemplate g;
    // A missing field leaves the struct's default, which is enabled.
    if (auto e = view_first_u32(params, id, hash_name("Enabled"))) g.enabled = *e != 0;
    g.min_distance = view_first_f32(params, id, hash_name("MinDistance")).value_or(3.0f);
    g.max_distance = view_first_f32(params, id, hash_name("MaxDistance")).value_or(65.0f);
    g.reel_speed = view_first_f32(params, id, hash_name("ReelSpeed")).value_or(10.0f);
    g.hook_min_velocity = hook_velocity;
    g.hook_time = hook_time;
    out.emplace(id, g);
  }
  return out;
}

// Climbs from the part to its ancestors, then collects links in that order. With parent links 7 to
// 3 and 3 to 1, part 7 gives the ancestry 7, 3, 1, so the nearest links come first.
std::vector<PartLink> collect_part_links(const VehiclePartRecord& record, std::uint32_t part) {
  std::vector<std::uint32_t> ancestry{part};
  for (;;) {
    const std::uint32_t x = ancestry.back();
    // Only the first parent link stored for a part is followed.
    auto link = std::find_if(record.parent_links.begin(), record.parent_links.end(),
                             [x](const ParentLink& p) { return p.part == x; });
    if (link == record.parent_links.end()) break;
    // A parent already in the chain would make the climb endless: 7 to 3 and 3 to 7 stops at 7, 3.
    if (std::find(ancestry.begin(), ancestry.end(), link->parent) != ancestry.end()) break;
    ancestry.push_back(link->parent);
  }
  std::vector<PartLink> out;
  for (std::uint32_t id : ancestry) {
    for (const PartLink& l : record.part_links) {
      if (l.part != id) continue;
      if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    }
  }
  return out;
}

std::vector<WeaponMount> vehicle_spawn_parts(const VehiclePartRecord& record,
                                             const EntityMap<WeaponTemplate>& weapons,
                                             std::span<const std::uint32_t> node_hashes) {
  std::vector<WeaponMount> out;
  if (weapons.empty()) return out;
  for (const PartGroup& group : record.groups) {
    for (std::size_t i = 0; i < group.parts.size(); ++i) {
      const auto links = collect_part_links(record, group.parts[i]);
      if (links.empty()) continue;
      // The nearest link alone picks the weapon; the remaining links only add node matches.
      auto weapon = weapons.find(links.front().weapon);
      if (weapon == weapons.end()) continue;
      WeaponMount m;
      m.weapon = weapon->second;
      for (const PartLink& l : links) {
        auto node = std::find(node_hashes.begin(), node_hashes.end(), l.hardpoint);
        const bool found = node != node_hashes.end();
        // An unmatched hard point leaves node at the end, so with 5 nodes the pair is {0, 5}.
        m.node_matches.push_back(
            {found ? 1u : 0u, static_cast<std::uint32_t>(node - node_hashes.begin())});
      }
      m.group_id = group.group;
      // The index counts skipped parts too: if part 0 has no links, the first mount gets index 1.
      m.member_index = static_cast<std::uint32_t>(i);
      out.push_back(std::move(m));
    }
  }
  return out;
}

const WeaponMount* first_gun_mount(std::span<const WeaponMount> mounts) {
  for (const WeaponMount& m : mounts) {
    const ProjectileTemplate& p = m.weapon.projectile;
    if (p.homing || p.on_death.state != kNoBlast || p.on_timer.state != kNoBlast ||
        m.weapon.homing) {
      continue;
    }
    // The pointer refers into the caller's span, so it lasts only as long as that storage; null
    // means no mount qualified.
    return &m;
  }
  return nullptr;
}

}  // namespace kq::engine
