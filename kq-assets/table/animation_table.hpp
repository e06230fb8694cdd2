#pragma once
// Animation selection by typed tables: the character animation table (handle, gender,
// character, equipment -> candidate clips, relaxed step by step) and the stance and
// vehicle-seat tables (stance and action -> handle; handle, vehicle and seat -> clip).
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-assets/table/clip_library.hpp"
#include "kq-assets/table/typed_table.hpp"

namespace kq::assets {

struct AnimationRequest {
  NameHash handle = 0;
  NameHash in_use_equipment_class = 0;
  NameHash in_use_equipment_name = 0;
  NameHash gender = 0;
  NameHash character_name = 0;
  NameHash primary_equipment_class = 0;
  bool prefer = false;
  NameHash preferred_clip = 0;  // read only when `prefer` is set
  const ClipLibrary& library;
};

// The pass value of a pick that found nothing; the other fields are then meaningless.
inline constexpr std::uint8_t kNoAnimationPass = 255;

struct AnimationPick {
  NameHash animation = 0;
  NameHash handle = 0;
  std::uint32_t row = 0;
  std::uint8_t pass = kNoAnimationPass;  // 0 to 3: the relaxation pass that found it
  bool found() const { return pass != kNoAnimationPass; }
  friend bool operator==(const AnimationPick&, const AnimationPick&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const AnimationPick& v);

AnimationPick match_animation_row(const TypedTable& table, const AnimationRequest& request);

// Re-selects the clip of a character now playing `current_clip` whose situation changed; it
// keeps the clip while it is still a candidate of the first matching row.
AnimationPick select_animation(const TypedTable& table, NameHash current_clip, NameHash gender,
                               NameHash character_name, NameHash primary_equipment_class,
                               const ClipLibrary& library);
// The same operation, called where the library is the caller's equipment animation set.
AnimationPick select_equipment_animation(const TypedTable& table, NameHash current_clip,
                                         NameHash gender, NameHash character_name,
                                         NameHash primary_equipment_class,
                                         const ClipLibrary& library);

// The first row from row 1 whose Animation list holds the clip.
std::optional<std::uint32_t> row_with_animation(const TypedTable& table, NameHash clip);

// The AnimationHandles value of the best stance row for a stance and an action.
std::optional<std::uint32_t> vehicle_animation_row(const TypedTable& stance_table,
                                                   std::string_view stance,
                                                   std::string_view action);

struct VehicleAnimation {
  NameHash clip = 0;
  std::uint32_t seat_row = 0;
  friend bool operator==(const VehicleAnimation&, const VehicleAnimation&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const VehicleAnimation& v);

std::optional<VehicleAnimation> select_vehicle_animation(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name,
    std::optional<NameHash> seat);
std::optional<NameHash> select_vehicle_animation_undirected(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name);
std::optional<NameHash> select_vehicle_animation_directed(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name,
    std::optional<NameHash> seat);

}  // namespace kq::assets
