#include "kq-alpha/hijack/hijack_anim_lookup.hpp"

#include "kq-assets/table/animation_table.hpp"

namespace kq::alpha::hijack {

namespace {

std::optional<HijackAnimation> with_clip(const HijackAnimTables& tables,
                                         std::optional<std::uint32_t> animation) {
  if (!animation) return std::nullopt;
  HijackAnimation out{*animation};
  if (auto it = tables.clips.find(*animation); it != tables.clips.end()) {
    out.loaded = true;
    out.clip = &it->second;
  }
  return out;
}

}  // namespace

std::optional<HijackAnimation> hijack_clip_for_vehicle(const HijackAnimTables* tables,
                                                       std::string_view stance,
                                                       std::string_view action,
                                                       std::uint32_t vehicle_class,
                                                       std::uint32_t vehicle_name) {
  if (!tables) return std::nullopt;
  return with_clip(*tables, assets::select_vehicle_animation_undirected(
                                tables->stances, tables->seats, stance, action, vehicle_class, vehicle_name));
}

std::optional<HijackAnimation> find_hijack_animation(const HijackAnimTables* tables,
                                                     std::string_view stance,
                                                     std::string_view action,
                                                     std::uint32_t vehicle_class,
                                                     std::uint32_t vehicle_name, std::uint32_t seat) {
  if (!tables) return std::nullopt;
  return with_clip(*tables, assets::select_vehicle_animation_directed(tables->stances, tables->seats, stance,
                                                                      action, vehicle_class, vehicle_name, seat));
}

}  // namespace kq::alpha::hijack
