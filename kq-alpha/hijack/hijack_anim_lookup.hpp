#pragma once
// The animation of a hijack state: the vehicle animation tables' row for the stance and the
// action on the vehicle's class and name (and, when asked, a seat), and the loaded clip of the
// animation that row selects.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "kq-assets/table/typed_table.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::hijack {

struct HijackAnimTables {
  assets::TypedTable stances;
  assets::TypedTable seats;
  std::map<std::uint32_t, engine::AnimClip> clips;  // loaded clips by animation id
};

struct HijackAnimation {
  std::uint32_t animation = 0;
  bool loaded = false;
  const engine::AnimClip* clip = nullptr;  // null unless loaded
};

// Without a seat: the seat selectors are left unset. None without tables or without a row.
std::optional<HijackAnimation> hijack_clip_for_vehicle(const HijackAnimTables* tables,
                                                       std::string_view stance,
                                                       std::string_view action,
                                                       std::uint32_t vehicle_class,
                                                       std::uint32_t vehicle_name);
// With the seat name's hash (the driver's seat for the hijack states).
std::optional<HijackAnimation> find_hijack_animation(const HijackAnimTables* tables,
                                                     std::string_view stance,
                                                     std::string_view action,
                                                     std::uint32_t vehicle_class,
                                                     std::uint32_t vehicle_name, std::uint32_t seat);

}  // namespace kq::alpha::hijack
