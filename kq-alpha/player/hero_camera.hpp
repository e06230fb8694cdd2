#pragma once
// The camera that follows her: the boom behind her on foot kept clear of the world, the seat
// camera's look, limits and recentring, the frame's eye, direction and field of view, and the
// yaw and pitch that make her aim pass through a point.
#include <optional>

#include "kq-alpha/player/hero_character.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::alpha::player {

// The camera settings of the seat she sits in.
struct SeatCameraSettings {
  std::optional<float> initial_pitch;
  Vec3 pivot{0, 0, 0};  // in the vehicle's frame
  float distance = 0;
  float pitch_min = 0;
  float pitch_max = 0;
  float aim_pitch_offset = 0;
  bool follow_heading = false;
};

// (cos pitch · sin yaw, sin pitch, cos pitch · cos yaw).
Vec3 look_direction(float yaw, float pitch);

void fit_camera_boom(HeroCharacter& hero, const engine::PhysicsWorld& world);
void update_seat_camera(HeroCharacter& hero, const engine::Mat4& vehicle,
                        const SeatCameraSettings& settings, float look_yaw, float look_pitch,
                        float vehicle_speed, float dt);
void fit_seat_camera_boom(HeroCharacter& hero, const engine::PhysicsWorld& world,
                          std::optional<std::uint32_t> vehicle);

// The frame's eye, the direction it looks and the field of view (degrees).
struct HeroView {
  Vec3 eye{0, 0, 0};
  Vec3 forward{0, 0, 1};
  float fov = 60;
};
HeroView hero_camera_view(const HeroCharacter& hero, float fov);
// The view and projection of the frame, near 0.1 and far 10000.
render::FrameDescription set_hero_camera_view(const HeroCharacter& hero, float fov, float aspect);

// Four passes of the fixed-point solve from the current angles; no pitch limit.
void aim_camera_at_point(HeroCharacter& hero, const Vec3& target);

}  // namespace kq::alpha::player
