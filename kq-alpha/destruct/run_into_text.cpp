// The run-into step's table reads and the texts of its log lines.
#include <cmath>

#include "kq-alpha/destruct/run_into.hpp"

namespace kq::alpha::destruct {

namespace {

// A key without a name gives "?". The view points into the table's string, so it must not outlive
// the table entry.
std::string_view template_name(const engine::World& world, std::uint32_t key) {
  const auto it = world.tables.name_by_id.find(key);
  return it == world.tables.name_by_id.end() ? std::string_view("?") : std::string_view(it->second);
}

// Having a health entry is not enough; its collapse must be set as well.
bool collapses(const engine::World& world, std::uint32_t key) {
  const auto it = world.tables.health_templates.find(key);
  return it != world.tables.health_templates.end() && it->second.collapse.has_value();
}

}  // namespace

// No value means the template is not in the crashable set, which crash_rule answers with Loose or
// Held, never Destroy.
std::optional<Crash> crash_of(const engine::WorldTables& tables, std::uint32_t template_key) {
  const auto it = tables.crashable_set.find(template_key);
  if (it == tables.crashable_set.end()) return std::nullopt;
  // The reader keeps kinds 0 to 2 only.
  const std::uint8_t kind = it->second.kind <= 2 ? it->second.kind : 0;
  // Larger kinds have become 0 by this point, so the cast stays inside CrashHow: a 7 would read as
  // Breaks.
  return Crash{static_cast<CrashHow>(kind), it->second.value};
}

void debug_fmt(DebugFormatter& f, CrashHow how) {
  f.unit(how == CrashHow::Flattened     ? "Flattened"
         : how == CrashHow::KnockedOver ? "KnockedOver"
                                        : "Breaks");
}

// Lets held_by_text print the optional crash with its fields.
void debug_fmt(DebugFormatter& f, const Crash& c) {
  DebugFormatter::Record(f, "Crash").field("how", c.how).field("takes", c.takes).finish();
}

// The collapse is tested first, so a template with both a collapse and a sound key is described as
// silent, which matches settle_pending_wrecks.
std::string template_sound_text(const engine::World& world, std::uint32_t key) {
  const std::string_view name = template_name(world, key);
  if (collapses(world, key))
    return kq::format("template {:08x} {} has a building's collapse: no break sound", key, name);
  if (const auto s = world.tables.sound_keys.find(key); s != world.tables.sound_keys.end())
    return kq::format("template {:08x} {} heard by its SoundKey {:08x}", key, name, s->second);
  return kq::format("template {:08x} {} has no SoundKey: none played", key, name);
}

std::string held_by_text(const engine::World& world, const RammingVehicle& vehicle,
                         const engine::HitTarget& target, std::uint32_t entity,
                         std::uint32_t template_key, const std::optional<Crash>& crash) {
  const Vec3& v = vehicle.velocity;
  // The full speed, vertical part included: (3, 0, 4) gives 5 m/s.
  const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return kq::format(
      "destruct: a {:.0} kg vehicle at {:.1} m/s held by {:?} ({:08x}), template {:08x} {}, "
      "crashable {:?}",
      vehicle.mass, s, target, entity, template_key, template_name(world, template_key), crash);
}

// Only stores a cue for later playing. A template without a sound key adds nothing, so callers
// need not check first.
void queue_break_sound(const engine::World& world, DestructionState& state,
                       std::uint32_t template_key, const Vec3& at) {
  const auto s = world.tables.sound_keys.find(template_key);
  if (s != world.tables.sound_keys.end()) state.sound_cues.push_back(SoundCue{at, s->second});
}

}  // namespace kq::alpha::destruct
