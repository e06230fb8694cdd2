/*
 * Builds a small scene in which one hijack tick can seat, pose and draw riders. The tables set up
 * by RiderScene's constructor chain together: a stance row gives a handle, the handle and the
 * car's class give the seat clip, the seat link gives a point on the car, and the crew name finds
 * the figure template. A test adds cars with car(), may seat the hero with hero_in_car(), then
 * calls step(), which runs step_hijack over the shared state, scene and game.
 */
#pragma once
// The hijack scene with what the riders need: the car's seat tables (the driver at the car's
// seat marker, the gunner and the back seat at a hardpoint), a soldier template on a two-bone
// skeleton, the seat clip in the run's clip cache, and the hijack scripts' slot Running.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::hijack::testing {

inline const std::uint32_t kSitClip = assets::hash_name("sit_any");
inline const Vec3 kMarker(0.4f, 0.8f, 0.2f);
inline const Vec3 kGunnerPoint(0, 1.5f, -1);
inline const std::uint32_t kGunnerHardpoint = assets::hash_name("hp_gunner");

// A root (0xA0) and a pelvis (0xA1) 1 m over it.
inline std::shared_ptr<engine::Skeleton> rider_skeleton() {
  auto skeleton = std::make_shared<engine::Skeleton>();
  skeleton->bone_ids = {0xA0, 0xA1};
  skeleton->parents = {std::nullopt, 0u};
  skeleton->rest = {engine::kIdentityBone, engine::kIdentityBone};
  skeleton->rest[1].translation = {0, 1, 0};
  skeleton->inverse_bind = {engine::Mat4(1.0f), engine::Mat4(1.0f)};
  return skeleton;
}

// A clip of the root alone: standing still for `length` seconds, or rising 1 m a second.
inline engine::DecodedClip root_clip(float length, bool rising) {
  engine::DecodedClip c;
  c.track_names = {0xA0};
  c.track_count = 1;
  c.frame_count = rising ? 8 : 2;
  c.duration = length;
  c.transforms.resize(c.frame_count);
  for (std::uint32_t f = 0; f < c.frame_count; ++f) {
    // The last of the 8 frames, f = 7, lands on y = length, which makes the rise 1 m a second:
    // with length 7 the heights are 0, 1, 2 and so on up to 7.
    const float y = rising ? length * static_cast<float>(f) / 7.0f : 0.0f;
    c.transforms[f].translation = {0, y, 0};
  }
  return c;
}
inline engine::AnimClip rising_clip(const engine::Skeleton& skeleton, float length) {
  // The result is dereferenced unchecked, so the skeleton must have the bone 0xA0 that the clip's
  // one track moves.
  return *engine::bind_clip(root_clip(length, true), skeleton, 0xC2);
}

inline void expect_near(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

inline std::size_t count_lines(const ScopedLogCapture& log, std::string_view line) {
  const auto lines = log.lines();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

struct RiderScene : HijackScene {
  HijackGame game;
  std::shared_ptr<engine::Skeleton> skeleton = rider_skeleton();

  RiderScene() {
    constexpr std::uint32_t W = assets::kWildcardHash;
    const std::uint32_t car_class = assets::hash_name("CarClass");
    const std::uint32_t handle = assets::hash_name("SitIdle");
    name_class(world->tables, 0x80, "civ_car", kCarModel);
    HijackAnimData data;
    // The wildcards let this one pair of rows serve every seat of the car class.
    data.tables.emplace(stance_table({{assets::hash_name("InVehicle"), assets::hash_name("Idle"), W,
                                       W, W, W, W, W, handle}}),
                        seat_table({{handle, car_class, W, W, W, W, kSitClip}}));
    data.animation_sets["civ_car"] = {car_class, 0};
    data.seat_links["civ_car"] = {{assets::hash_name("seat_driver"), std::nullopt},
                                  {assets::hash_name("seat_gunner"), kGunnerHardpoint},
                                  {assets::hash_name("seat_back"), kGunnerHardpoint}};
    // The data is moved into the running slot, so a test that needs other tables copies it out,
    // changes the copy and builds a new slot from it.
    state.script_host = running_scripts(nullptr, std::move(data));
    // Keyed by model and hardpoint. A cached nullopt would mean that the model lacks the
    // hardpoint, and the gunner would get no seat.
    state.hardpoint_cache[{kCarModel, kGunnerHardpoint}] = kGunnerPoint;
    state.clips[kSitClip] = std::make_shared<const engine::DecodedClip>(root_clip(4, false));

    npc::PersonTemplate soldier;
    soldier.name = "vz_hum_soldier";
    soldier.body.figure =
        scene::make_figure(skeleton, std::make_shared<const std::vector<engine::AnimClip>>(), 0);
    scene.people.templates.push_back(std::move(soldier));
  }

  traffic::VehicleInPlay& car(float x, float z,
                              std::vector<std::pair<std::string, std::string>> crew) {
    // The qualified name is needed: this car() hides the base's, and an unqualified call would
    // recurse without end.
    traffic::VehicleInPlay& v = HijackScene::car(x, z, std::move(crew));
    v.seat_point = kMarker;
    return v;
  }

  Vec3 car_origin(std::uint32_t i) {
    // Column 3 of the matrix is the translation. Tests add seat points to it unrotated, which
    // holds only while the car is not turned.
    return Vec3((*engine::vehicle_matrix(scene.stream_world->physics, *scene.vehicles[i].body))[3]);
  }

  void hero_in_car(std::uint32_t vehicle) {
    player::HeroCharacter& her = hero_at(Vec3(0, 0, 0));
    her.figure =
        scene::make_figure(skeleton, std::make_shared<const std::vector<engine::AnimClip>>(), 0);
    her.seat = player::SeatRef{vehicle, 0};
  }

  void step(std::optional<Vec3> point_of_view = std::nullopt, float dt = 1.0f / 60) {
    // Riders are kept up to 200 m from the point of view, so the default origin suits cars placed
    // near it.
    step_hijack(state, scene, game, point_of_view.value_or(Vec3(0, 0, 0)), dt);
  }
};

}  // namespace kq::alpha::hijack::testing
