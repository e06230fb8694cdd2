// Support, markers, bombs and gates: blast and impact points, gates that fall, the free bomb
// given when the scripts give none, support calls, cash and fuel, markers and beacons, the
// support menu refresh, thrown smoke and the weapon counts told to the scripts.
#include <algorithm>
#include <cmath>

#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/mission/world_updates.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::mission {
namespace {

// Decides only whether a falling gate is logged as hit by the bomb, not whether it falls.
constexpr float kNearImpact = 20.0f;
constexpr float kBlastBoxMargin = 4.0f;
// Used only where the prop's box is not known.
constexpr float kBlastCentreReach = 10.0f;
constexpr float kSupportDelay = 10.0f;
constexpr double kSupportAfterClock = 2.0;
constexpr float kSupportFloor = -34.0f;
constexpr double kBeaconSeconds = 4.0;
constexpr std::uint32_t kSupportRefreshSteps = 10;
constexpr std::string_view kSmokeProjectile = "Smoke Grenade Projectile";
constexpr float kDefaultSmokeFuse = 4.0f;

// One blast is enough. With an unknown box, the distance to the centre decides instead; a ram gets
// no such fallback and needs a sure Inside.
bool falls(MissionSession& s, MissionWorld& world, Guid prop, Position centre, bool rams,
           const Position* ram_at) {
  for (const Position& blast : s.blast_points) {
    switch (world.point_in_prop_box(prop, blast, kBlastBoxMargin)) {
      case BoxTest::Inside:
        return true;
      case BoxTest::Outside:
        break;
      case BoxTest::Unknown:
        if (distance(blast, centre) <= kBlastCentreReach) return true;
        break;
    }
  }
  return rams && ram_at &&
         world.point_in_prop_box(prop, *ram_at, kBlastBoxMargin) == BoxTest::Inside;
}

// The ray starts 300 above the point and reaches 300 below it, keeping x and z. For a point at
// height 10 it starts at 310, and a hit after 305 gives ground at 5. Without physics or a hit the
// point comes back unchanged.
Position ground_point(MissionWorld& world, Position at) {
  if (!world.physics_up()) return at;
  const Position from{at[0], at[1] + 300.0f, at[2]};
  if (auto hit = world.ray_cast(from, Position{0, -1, 0}, 600.0f))
    return Position{at[0], from[1] - hit->distance, at[2]};
  return at;
}

float smoke_fuse(MissionWorld& world) {
  const engine::WorldTables& t = tables_or_empty(world);
  if (auto id = engine::entity_id_by_name(t, kSmokeProjectile)) {
    // A fuse time of zero counts as not given, as does a missing link.
    if (auto it = t.projectile_links.find(*id);
        it != t.projectile_links.end() && it->second.fuse.time > 0)
      return it->second.fuse.time;
  }
  return kDefaultSmokeFuse;
}

// The scripts' items that are stocked or unlocked, named as the objectives' texts are; all
// but the satellite bomb lose " Designator" in their rows' short names.
std::vector<SupportRow> support_rows(MissionSession& s, game::ScriptHost& host) {
  std::vector<SupportRow> rows;
  for (const game::SupportItem& item : game::script_support_items(host)) {
    const std::int64_t stock = item.support_qty + item.freebie_qty;
    if (stock <= 0 && !item.active) continue;
    // The count is clamped before the cast, so a negative stock of an active item shows as 0
    // instead of wrapping to a huge number.
    SupportRow row{item.key,
                   format_objectives_text(s, item.name),
                   {},
                   static_cast<std::uint32_t>(std::clamp<std::int64_t>(stock, 0, 0xFFFFFFFF))};
    row.short_name = row.name;
    if (!names_satellite_bomb(row.key) && !names_satellite_bomb(row.name)) {
      // Removes each occurrence; 11 is the length of " Designator" with its leading space.
      for (std::size_t at; (at = row.short_name.find(" Designator")) != std::string::npos;)
        row.short_name.erase(at, 11);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void refresh_support_menu(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  // After a refresh the next ten calls only count down and the eleventh rebuilds the rows. Setting
  // the counter to 0 elsewhere forces a rebuild at the next call.
  if (s.support_refresh != 0) {
    --s.support_refresh;
    return;
  }
  world.set_support_rows(support_rows(s, host));
  const auto [cash, fuel] = game::script_cash_and_fuel(host);
  s.scripts_cash_fuel = std::pair{static_cast<float>(cash), static_cast<float>(fuel)};
  s.support_refresh = kSupportRefreshSteps;
}

}  // namespace

// Finds gates by the hash of their label "Gate", worked out once. Objects are listed whatever
// their state, so callers check for themselves which are down.
std::vector<Guid> gates_to_bring_down(const game::ScriptHost& host) {
  static const std::uint32_t kGate = assets::hash_name("Gate");
  std::vector<Guid> out;
  for (const auto& [guid, record] : host.context->objects)
    if (std::find(record.label_hashes.begin(), record.label_hashes.end(), kGate) !=
        record.label_hashes.end())
      out.push_back(guid);
  return out;
}

// Rounds up, so a started clip counts: 0 gives 0, 30 gives 1, 31 gives 2. Adding after the
// division avoids overflow near the largest count.
std::uint32_t carbine_clips(std::uint32_t rounds) {
  return rounds / 30 + (rounds % 30 != 0 ? 1 : 0);
}

// Adds to the session's lists without clearing them; `support_step` does that. Both queues are
// emptied whole, other kinds included.
void blast_and_impact_points(MissionSession& s, MissionWorld& world) {
  WorldQueues& q = world.queues();
  for (const Explosion& e : q.explosions)
    if (e.kind == 4) s.blast_points.push_back(e.at);
  q.explosions.clear();
  // Hit marks carry only x and z, so the focus point's height stands in for theirs.
  const float height = focus_point(world)[1];
  for (const HitMark& m : q.hit_marks)
    if (m.kind == 0) s.impact_points.push_back({m.x, height, m.z});
  q.hit_marks.clear();
}

// Must run after the blast points are gathered and before `support_step` clears them, or no blast
// can bring a gate down.
void speed_gates_and_bomb(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  HeroRecord& her = world.hero();
  float speed = 0;
  std::optional<Position> vehicle_at;
  if (const VehicleRecord* v = her_seat_vehicle(world); v && v->body) {
    speed = std::abs(world.vehicle_speed(her.vehicle_index));
    vehicle_at = world.vehicle_position(her.vehicle_index);
  }
  // The peak sinks by a fixed amount per call instead of following the speed, so a vehicle stopped
  // dead by the gate can still count as ramming shortly afterwards.
  s.vehicle_speed_peak = nan_max(speed, s.vehicle_speed_peak - kSpeedPeakFall);
  const bool rams = her.present && her.seated() && s.vehicle_speed_peak >= kRamSpeed;
  const auto gates = gates_to_bring_down(host);
  std::set<Guid>& down = world.lists().gates_down;
  for (Guid prop : gates) {
    // A gate recorded as down is not tested again, so its fall is logged and told to the host
    // once.
    if (down.contains(prop)) continue;
    const Position centre = world.prop_centre(prop).value_or(Position{});
    if (!falls(s, world, prop, centre, rams, vehicle_at ? &*vehicle_at : nullptr)) continue;
    const bool near =
        std::any_of(s.impact_points.begin(), s.impact_points.end(),
                    [&](const Position& p) { return ground_distance(p, centre) <= kNearImpact; });
    if (near) log_line(kq::format("mission: {:#x} falls to the bomb", prop));
    game::set_object_health(host, prop, 0);
    down.insert(prop);
  }
  // Props the world reports destroyed matter here only when they are gates; the rest are dropped
  // with the queue.
  for (Guid prop : world.queues().props_destroyed)
    if (std::find(gates.begin(), gates.end(), prop) != gates.end())
      game::set_object_health(host, prop, 0);
  world.queues().props_destroyed.clear();
  const bool stocked = std::any_of(her.free_bombs.begin(), her.free_bombs.end(),
                                   [](const FreeBombSlot& b) { return b.count > 0; });
  // The clock runs only while all of these hold, and one call without them resets it, so just an
  // unbroken wait earns the bomb.
  if (!gates.empty() && !stocked && her.designator_idle && !her.bomb_on_way) {
    her.bomb_clock += 0.1f;
    if (her.bomb_clock >= kFreeBombSeconds) {
      her.bomb_clock = 0;
      // Replaces the whole slot list, which holds no stocked bomb at this point.
      her.free_bombs = {FreeBombSlot{1, true}};
      log_line(
          "mission: no bomb from the scripts in 90 s with a gate to bring down: one is given her");
    }
  } else {
    her.bomb_clock = 0;
  }
}

// Order matters here: pick-ups, calls and markers set `support_refresh` to 0 before the menu
// refresh, so the new stock and cash show in the same step.
void support_step(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  HeroRecord& her = world.hero();
  s.blast_points.clear();
  s.impact_points.clear();
  game::set_weapon_count(host, "Grenade", her.grenades);
  const auto& objects = host.context->objects;
  auto self = objects.find(1);
  // Guid 1 is looked up in the host's own table; when it is absent she counts as on foot. Both the
  // world's record and the host's must agree before the delay runs.
  const bool host_on_foot = self == objects.end() || !self->second.rides;
  if (world.camera().follows_her && her.present && !her.seated() && her.hold &&
      her.position[1] > kSupportFloor && host_on_foot) {
    // Adds a tenth of a second per call, so about 100 unbroken steps reach the delay; one failed
    // condition starts it over.
    s.support_delay += 0.1f;
  } else {
    s.support_delay = 0;
  }
  if (s.support_delay >= kSupportDelay && host.clock >= kSupportAfterClock &&
      !s.support_to_call.empty()) {
    // The list is taken over and cleared before the loop, so each key is handled once and the loop
    // does not depend on the session's list.
    std::vector<std::string> keys = std::move(s.support_to_call);
    s.support_to_call.clear();
    for (const std::string& key : keys) {
      game::stock_support(host, key, 1, 0, 0);
      log_line(
          kq::format("mission: support {} called in: {}", key, game::call_in_support(host, key)));
    }
  }
  WorldQueues& q = world.queues();
  for (const auto& [cash, fuel] : q.resources) {
    s.resources_cash += cash;
    s.resources_fuel += fuel;
    game::give_resources(host, cash, fuel, "[Generic.Pickups]");
    s.support_refresh = 0;
  }
  q.resources.clear();
  for (const std::string& key : q.support_calls) {
    log_line(kq::format("mission: she calls in {}: {}", key, game::call_in_support(host, key)));
    s.support_refresh = 0;
  }
  q.support_calls.clear();
  if (q.marker) {
    // The marker is put on the ground first, and the same point is kept for the beacon's timer
    // call.
    const Position at = ground_point(world, q.marker->at);
    const std::uint32_t id = game::designator_activated(host, 1, q.marker->name, at);
    log_line(kq::format("mission: her {} marks {:.1} ({:#x})", q.marker->name, at, id));
    s.beacons.push_back({id, at, host.clock + kBeaconSeconds});
    s.support_refresh = 0;
    q.marker.reset();
  }
  // A beacon's timer call happens inside the test that removes it, so it comes just once. One
  // marked at clock 12 goes off in the first step at 16 or later.
  std::erase_if(s.beacons, [&](const Beacon& b) {
    if (host.clock < b.expires) return false;
    game::designator_timer(host, b.id, b.at);
    return true;
  });
  refresh_support_menu(s, host, world);
  const float fuse = smoke_fuse(world);
  // Each grenade passes two stages in separate steps: first it is announced and given an id, then,
  // once its age reaches the fuse, the timer call uses that id. `thrown` and `lying` keep either
  // from repeating.
  for (SmokeGrenade& g : world.lists().smoke) {
    if (!g.thrown) {
      g.id = game::designator_activated(host, 1, kSmokeProjectile, g.at);
      log_line(kq::format("mission: she throws her marker ({:#x})", g.id));
      g.thrown = true;
    } else if (!g.lying && g.age >= fuse) {
      log_line(kq::format("mission: her marker lies at {:.1}", g.at));
      game::designator_timer(host, g.id, g.at);
      g.lying = true;
    }
  }
  for (const StrikeReport& r : q.flyby_reports) game::flyby_arrived(host, r.guid, r.at);
  for (const StrikeReport& r : q.ordnance_reports) game::ordnance_burst(host, r.guid, r.at);
  // The totals are added before the queues are cleared, since the sizes are lost after that.
  s.flyby_reports += static_cast<std::uint32_t>(q.flyby_reports.size());
  s.ordnance_reports += static_cast<std::uint32_t>(q.ordnance_reports.size());
  q.flyby_reports.clear();
  q.ordnance_reports.clear();
  game::set_weapon_count(host, "C4", her.c4);
  // The scripts are told carbine clips, not rounds, so a reserve of 31 is reported as 2.
  game::set_weapon_count(host, "Carbine", carbine_clips(her.carbine_reserve));
}

}  // namespace kq::alpha::mission
