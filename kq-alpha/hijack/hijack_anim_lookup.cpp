/*
 * Finds the animation for a stance and an action by handing the loader's two tables, stances and
 * seats, to the table selectors with the vehicle's class and name. The two lookups differ in the
 * seat: one leaves it out, the other passes its hash on.
 */
#include "kq-alpha/hijack/hijack_anim_lookup.hpp"

#include "kq-assets/table/animation_table.hpp"

namespace kq::alpha::hijack {

std::optional<std::uint32_t> hijack_clip_for_vehicle(const scene::VehicleAnimGroups& data,
                                                     std::string_view stance,
                                                     std::string_view action,
                                                     const engine::VehicleAnimationRecord& group) {
  // The tables are optional and the binding below dereferences them, so a lookup without them ends
  // here with none.
  if (!data.tables) return std::nullopt;
  const auto& [stances, seats] = *data.tables;
  return assets::select_vehicle_animation_undirected(stances, seats, stance, action,
                                                     group.vehicle_class, group.vehicle_name);
}

std::optional<std::uint32_t> find_hijack_animation(const scene::VehicleAnimGroups& data,
                                                   std::string_view stance, std::string_view action,
                                                   const engine::VehicleAnimationRecord& group,
                                                   std::uint32_t seat) {
  if (!data.tables) return std::nullopt;
  const auto& [stances, seats] = *data.tables;
  return assets::select_vehicle_animation_directed(stances, seats, stance, action,
                                                   group.vehicle_class, group.vehicle_name, seat);
}

}  // namespace kq::alpha::hijack
