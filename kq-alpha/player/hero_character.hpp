#pragma once
// The player's character on foot as the game holds her: her kinematic body, figure and clip
// tables, the camera's angles and boom, the seat camera, her one-shot animations (action,
// pickup, throw, reload, weapon switch), her air and swim state and the weapon pose shown.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/person_template.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace kq::alpha::player {

using Vec3 = engine::Vec3;

// The weapon pose every set falls back to (the name hash of "rifle").
inline constexpr std::uint32_t kDefaultPose = 0xd0459a41;
inline constexpr std::uint8_t kNoAction = 2;

enum class Hand : std::uint8_t { Right, Left };

namespace air {
struct OnHerFeet {
  friend bool operator==(const OnHerFeet&, const OnHerFeet&) = default;
};
struct InTheAir {
  float time = 0;
  friend bool operator==(const InTheAir&, const InTheAir&) = default;
};
struct Landing {
  float time = 0;
  std::uint32_t clip = 0;
  friend bool operator==(const Landing&, const Landing&) = default;
};
}  // namespace air
using AirState = std::variant<air::OnHerFeet, air::InTheAir, air::Landing>;

// A one-shot clip that plays while `active`: the pickup and the reload.
struct OneShot {
  bool active = false;
  std::uint32_t clip = 0;
  float time = 0;
  friend bool operator==(const OneShot&, const OneShot&) = default;
};

// A one-shot action the combat step starts and the controller ends.
struct HeroAction {
  std::uint8_t kind = kNoAction;
  float time = 0;
  std::uint32_t clip = 0;
  friend bool operator==(const HeroAction&, const HeroAction&) = default;
};

struct TimedClip {
  std::uint32_t clip = 0;
  float duration = 0;
  friend bool operator==(const TimedClip&, const TimedClip&) = default;
};

struct WeaponSwitch {
  std::optional<TimedClip> stow;
  std::optional<TimedClip> take_up;
  std::uint32_t shown_weapon = kDefaultPose;  // when the switch began
  Hand shown_hand = Hand::Right;
  std::uint32_t held_weapon = kDefaultPose;
  Hand held_hand = Hand::Right;
  float time = 0;
  friend bool operator==(const WeaponSwitch&, const WeaponSwitch&) = default;
};

// A clip map of a weapon's poses, keyed by (hand, moving).
using SwitchClips = std::map<std::pair<Hand, bool>, std::uint32_t>;

struct WeaponPoseSet {
  std::uint32_t weapon = kDefaultPose;  // the weapon template's name hash
  SwitchClips stow;
  SwitchClips take_up;
  std::map<bool, std::uint32_t> reload;  // keyed by running
  friend bool operator==(const WeaponPoseSet&, const WeaponPoseSet&) = default;
};

// The throw clip with the time the grenade leaves her hand.
struct ThrowClip {
  std::uint32_t clip = 0;
  float release = 0;
  friend bool operator==(const ThrowClip&, const ThrowClip&) = default;
};

struct MoveClips {
  std::optional<std::uint32_t> take_off;  // the generic one
  std::optional<std::uint32_t> running_take_off;
  std::optional<std::uint32_t> standing_take_off;
  std::optional<std::uint32_t> land;
  std::optional<std::uint32_t> standing_land;
  std::optional<ThrowClip> throw_clip;
  std::optional<std::uint32_t> swim;
  std::optional<std::uint32_t> stand_up;  // played when she leaves the water
  friend bool operator==(const MoveClips&, const MoveClips&) = default;
};

struct RaisedClips {
  std::optional<std::uint32_t> idle;  // the overlay in the air
  scene::GaitClips gaits;             // handed to the figure's gait with the raised flag
  friend bool operator==(const RaisedClips&, const RaisedClips&) = default;
};

// The seat she sits in: the vehicle in play and the seat's index.
struct SeatRef {
  std::uint32_t vehicle = 0;
  std::uint32_t seat = 0;
  friend bool operator==(const SeatRef&, const SeatRef&) = default;
};

struct SeatCamera {
  Vec3 pivot{0, 0, 0};
  float distance = 0;
  friend bool operator==(const SeatCamera&, const SeatCamera&) = default;
};

struct HeroCharacter {
  std::optional<Vec3> spawn;  // where she is to be put down
  bool throwing = false;
  float throw_time = 0;
  bool swimming = false;
  float swim_time = 0;
  // Her model's template data, replaced as one block when her model changes.
  std::optional<scene::Figure> figure;
  std::shared_ptr<const engine::RenderModel> model;  // what the draw shows of her; none until loaded
  npc::PersonAnims moves;  // her move table; `hold` follows her weapon pose
  std::uint32_t held_weapon = kDefaultPose;
  Hand held_hand = Hand::Right;
  std::uint32_t shown_weapon = kDefaultPose;
  Hand shown_hand = Hand::Right;
  RaisedClips raised_clips;
  MoveClips move_clips;
  OneShot pickup;
  OneShot reload;
  AirState air = air::OnHerFeet{};
  std::optional<WeaponSwitch> weapon_switch;
  std::optional<std::uint32_t> pickup_clip;
  std::vector<WeaponPoseSet> weapon_poses;  // the set under the default pose is the default
  engine::CharacterMotion body{.radius = 0.35f, .height = 1.8f};
  HeroAction action;
  float facing = 0;  // the body faces (sin facing, 0, cos facing)
  float yaw = 0;
  float pitch = -0.2f;
  float camera_distance = 4.0f;
  // The camera's seat and zoom fields.
  std::optional<SeatRef> seat;
  std::optional<float> aim_zoom;
  std::optional<SeatCamera> seat_camera;
  float seat_follow_idle = 0;
  float seat_pitch_offset = 0;
  float zoom = 1.0f;
  bool binoculars = false;
  // A hijack is running (from its scripts' loading until the hijack driver ends it); she is
  // held in one (the hijack step sets it), drawn at the seat matrix when it gives one.
  bool hijacking = false;
  bool in_hijack = false;
  std::optional<engine::Mat4> hijack_seat_matrix;
  bool weapons_put_away = false;  // the scripts' weapons request
  std::uint8_t binocular_level = 0;
  float walk_speed = 1.4f;
  float run_speed = 5.0f;
  float sprint_speed = 7.2f;
  std::uint16_t wait_ticks = 0;
  bool placed = false;
  bool hold = false;
  bool models_coming = false;
  bool floor_gone = false;
  bool floor_gone_logged = false;
  bool aiming = false;
  bool jump_queued = false;
  bool launcher_ready = false;
  bool frozen = false;
  std::uint8_t ready_ticks = 0;
};

}  // namespace kq::alpha::player
