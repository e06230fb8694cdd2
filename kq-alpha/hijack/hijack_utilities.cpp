/*
 * Helpers that share no state: the chase camera for a vehicle, the pick-up of the start-up layers'
 * answer, two name tests, and the check of a rider's animation against a table. The start-up step
 * is meant to be called repeatedly, as it polls its channel without waiting.
 */
#include "kq-alpha/hijack/hijack_utilities.hpp"

#include <cmath>

#include "kq-assets/table/animation_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::hijack {

namespace {

constexpr std::array<float, 2> kFreePitch{-1.2f, 0.9f};
constexpr float kOwnCameraLag = 0.138f;
constexpr std::uint32_t kRifleSet = 0xD0459A41;  // the name hash of "rifle"

}  // namespace

// The first case that applies wins: the helicopter camera for the helicopter kind, then the
// vehicle's own camera, then one sized from its box.
ChaseCamera vehicle_chase_camera(const traffic::VehicleInPlay& v, const VehicleCameraData& camera) {
  if (camera.helicopter && v.kind == "helicopter") {
    return {-camera.helicopter->second,
            {0, 0.6f * v.model_box.max[1], 0},
            camera.helicopter->first,
            kFreePitch,
            0,
            false};
  }
  if (camera.own) {
    const auto [a, b] = camera.offset.value_or(std::pair{0.0f, 0.0f});
    return {camera.own->fixed,    {0, camera.own->height + a, b},
            camera.own->distance, camera.own->pitch_range,
            kOwnCameraLag,        true};
  }
  // The distance grows with the vehicle: a box 6 long gives 6 * 0.9 + 3 = 8.4.
  const float length = v.model_box.max[2] - v.model_box.min[2];
  return {std::nullopt, {0, 2.0f, 0}, length * 0.9f + 3.0f, kFreePitch, 0, camera.follow};
}

void start_up_layers(scene::StartUpProbe& probe) {
  if (!probe.rx) return;
  auto got = probe.rx->try_recv();
  if (!got && got.error() == TryRecvError::Empty) return;
  // Any result but Empty is final. Dropping the receiver makes later calls return at once, so
  // either ended or answer is set, and just once.
  probe.rx.reset();
  if (!got) {
    log_line("start-up layers: the scripts stopped; using every static layer");
    probe.ended = true;
  } else if (!*got) {
    log_line(kq::format("start-up layers: {}; using every static layer", got->error()));
    probe.ended = true;
  } else {
    log_line(kq::format("start-up layers: {} ({} entities in state layers)", (*got)->layers.size(),
                        (*got)->entities.size()));
    // The move comes after the log line, which still reads the answer's sizes.
    probe.answer = std::move(**got);
  }
}

bool names_satellite_bomb(std::string_view name) { return ascii_icontains(name, "satbomb"); }

bool name_in_list(std::span<const std::string> names, std::string_view name) {
  for (const std::string& n : names) {
    if (ascii_iequals(n, name)) return true;
  }
  return false;
}

bool select_rider_animation(const assets::TypedTable& table, const RiderAnimKeys& keys,
                            const std::map<std::uint32_t, RiderAnimFilter>* filter,
                            std::uint32_t weapon) {
  const assets::AnimationRequest request{.handle = keys.handle,
                                         .in_use_equipment_class = kRifleSet,
                                         .in_use_equipment_name = keys.in_use_name,
                                         .gender = keys.gender,
                                         .character_name = keys.character,
                                         .primary_equipment_class = weapon,
                                         .library = keys.library};
  const assets::AnimationPick pick = assets::match_animation_row(table, request);
  if (!pick.found()) return false;
  // Without a filter any matched row will do. With one, the weapon's entry must have flag 1 and
  // name the same row: an entry for row 12 rejects a match on row 14.
  if (!filter) return true;
  const auto entry = filter->find(weapon);
  return entry != filter->end() && entry->second.flag == 1 && entry->second.row == pick.row;
}

}  // namespace kq::alpha::hijack
