/*
 * Fills a copy of a vehicle's rig from the world's tables, and turns the animation events a figure
 * fired into sound entries. The figure overload only supplies the clips and the fired list; the
 * span overload does the filtering.
 */
#include "kq-alpha/scene/spawn_records.hpp"

#include "kq-core/ascii.hpp"
#include "kq-engine/templates/weapon_mount.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

engine::DrivableRig fill_vehicle_spawn(const engine::WorldTables* tables, const engine::DrivableRig& rig) {
  if (!tables) return rig;
  engine::DrivableRig out = rig;
  // Without a record the copy keeps the template block it came with.
  if (const auto* named = engine::named_object_record(*tables, rig.template_name, rig.model_key)) {
    out.template_block = *named;
  }
  const auto* couplings = engine::weapon_couplings_by_name(*tables, rig.template_name, rig.model_key);
  return engine::vehicle_spawn_parts_or_default(std::move(out), couplings, tables->weapon_templates);
}

void collect_anim_event_names(std::span<const engine::AnimClip> clips,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>>& fired,
                              std::vector<SoundEventEntry>& out, const std::array<float, 3>& position,
                              std::uint32_t value, bool audible) {
  // Emptied before the audible test, so events fired out of earshot are dropped instead of
  // sounding late.
  const auto taken = std::exchange(fired, {});
  if (!audible) return;
  for (const auto& [clip, event] : taken) {
    // Pairs that no longer fit the clips are skipped: with 3 clips, clip index 3 is out of range.
    if (clip >= clips.size() || event >= clips[clip].decoded.events.size()) continue;
    const assets::ClipEvent& e = clips[clip].decoded.events[event];
    if (e.second.size() < 5) continue;
    if (!kq::ascii_iequals(std::string_view(e.second).substr(0, 5), "sound")) continue;
    out.push_back(SoundEventEntry{e.first, e.second, position, value, audible});
  }
}

void collect_anim_event_names(Figure& figure, std::vector<SoundEventEntry>& out,
                              const std::array<float, 3>& position, std::uint32_t value, bool audible) {
  // A figure without clips passes an empty span, so no entry is added but its fired list is still
  // emptied.
  const std::span<const engine::AnimClip> clips =
      figure.clips ? std::span<const engine::AnimClip>(*figure.clips) : std::span<const engine::AnimClip>();
  collect_anim_event_names(clips, figure.events, out, position, value, audible);
}

}  // namespace kq::alpha::scene
