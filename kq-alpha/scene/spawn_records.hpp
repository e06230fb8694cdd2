#pragma once
// Small scene operations between the loaders and the scene: a loaded vehicle's spawn record
// from the island's templates, the sound events a figure's clips fired, and the label the
// people set-up logs for each of the hero's clips.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::scene {

// The rig with its template part filled from the island's named objects and its mounts from
// their weapon couplings; a plain copy before the island's world exists.
engine::DrivableRig fill_vehicle_spawn(const engine::WorldTables* tables, const engine::DrivableRig& rig);

struct SoundEventEntry {
  std::string first;
  std::string second;
  std::array<float, 3> position{};
  std::uint32_t value = 0;
  bool audible = false;
  friend bool operator==(const SoundEventEntry&, const SoundEventEntry&) = default;
};

// A figure's fired events as (clip index, event index) pairs, taken and emptied whatever
// follows; the events whose second text begins with "sound" in any case are appended when
// the figure is audible.
void collect_anim_event_names(std::span<const engine::AnimClip> clips,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>>& fired,
                              std::vector<SoundEventEntry>& out, const std::array<float, 3>& position,
                              std::uint32_t value, bool audible);

// The same over a figure's clips and its fired events.
void collect_anim_event_names(Figure& figure, std::vector<SoundEventEntry>& out,
                              const std::array<float, 3>& position, std::uint32_t value, bool audible);

// "none", or the clip's key in eight hex digits, then " own" when the key is in the set and
// " table" when the index is one of the map's keys.
template <class IndexMap>
std::string anim_table_origin_label(std::span<const engine::AnimClip> clips,
                                    const std::unordered_set<std::uint32_t>& own_keys, const IndexMap& table,
                                    std::optional<std::uint32_t> clip) {
  // An index past the clip list names no clip: labelled as an absent one.
  if (!clip || *clip >= clips.size()) return "none";
  const std::uint32_t key = clips[*clip].clip_id;
  std::string out = kq::format("{:08x}", key);
  if (own_keys.contains(key)) out += " own";
  if (table.contains(*clip)) out += " table";
  return out;
}

}  // namespace kq::alpha::scene
