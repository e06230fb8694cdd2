#pragma once
// The weapon models people and the hero hold: the loaded models by short name and by key, the
// bones of the people's skeleton that weapons attach to, the model to draw for a weapon, and
// where a held item sits in the world from the skeleton's pose.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

struct WeaponGrip {
  float lean = 0.14f;
  float drop = 0.12f;
  float margin = 0.16f;
  bool reversed = false;
};
inline constexpr WeaponGrip kLauncherGrip{0.4f, -0.01f, 0.55f, true};

// What the loader hands over for a weapon model.
struct LoadedWeapon {
  std::shared_ptr<const engine::RenderModel> model;
  engine::Vec3 grip_point{0, 0, 0};  // model space
  // The model's barrel tip and its second point (model space), when it has those nodes.
  std::optional<engine::Vec3> muzzle;
  std::optional<engine::Vec3> second;
};

struct WeaponModel {
  std::shared_ptr<const engine::RenderModel> model;
  WeaponGrip grip;
  std::vector<engine::Mat4> pose;  // model space, rebuilt whenever the bones are found again
  engine::Vec3 grip_point{0, 0, 0};
  std::optional<engine::Vec3> muzzle;
  std::optional<engine::Vec3> second;
  std::uint32_t key = 0;
};

// The weapon model's pose for a skeleton (combat samples the weapon's own clip).
using WeaponPoser = std::function<std::vector<engine::Mat4>(const WeaponModel&, const engine::Skeleton&)>;

inline constexpr std::array<std::string_view, 9> kWeaponSlotNames{"ak47", "rpg",    "rocket",    "grenade", "mgl",
                                                                  "40mm", "m4",     "detonator", "bullpup"};

struct HoldingBones {
  std::optional<std::uint32_t> hand, attach, back, fourth, spine, neck;
};

struct WeaponHolding {
  HoldingBones bones;
  std::map<std::uint32_t, WeaponModel> keyed;
  std::array<std::optional<WeaponModel>, 9> slots;  // in the order of kWeaponSlotNames
};

// A weapon as combat and the draw name it: a key of `keyed`, or a short name.
using WeaponRef = std::variant<std::uint32_t, std::string_view>;

void find_holding_bones(WeaponHolding& holding, const engine::Skeleton& skeleton);
void store_weapon_model(WeaponHolding& holding, std::string_view name, LoadedWeapon loaded,
                        const engine::Skeleton* skeleton, const WeaponPoser& poser);
void store_keyed_weapon_model(WeaponHolding& holding, std::uint32_t key, LoadedWeapon loaded,
                              const engine::Skeleton* skeleton, const WeaponPoser& poser);
void repose_weapon_models(WeaponHolding& holding, const engine::Skeleton& skeleton, const WeaponPoser& poser);
const WeaponModel* weapon_model_for_ref(const WeaponHolding& holding, const WeaponRef& ref);
const WeaponModel* weapon_model_or_default(const WeaponHolding& holding, std::optional<std::uint32_t> key);

// How a person template holds an item.
struct HeldAttachment {
  bool bone_attached = true;  // else it is not placed
  bool fixed = false;         // the fixed placement, unless aiming
  std::uint32_t hand = 0;
  std::optional<std::uint32_t> alternative_hand;  // used in the alternative grip mode
  std::optional<std::uint32_t> first_bone;
  std::optional<std::uint32_t> second_bone;  // a two-handed grip along the item's axis
  engine::Vec3 axis{0, 0, 1};                // model space
  engine::Vec3 offset{0, 0, 0};              // in the first bone's frame
  engine::Vec3 fixed_offset{0, 0, 0};
  engine::Quat fixed_rotation{1, 0, 0, 0};
  engine::Mat4 fixed_matrix{1};
};

// The alternative grip mode of the program's options.
void set_alternative_grip(bool on);
bool alternative_grip();

std::optional<engine::Mat4> held_item_transform(const engine::Mat4& model_matrix, const HeldAttachment& attachment,
                                                std::span<const engine::Mat4> pose, bool aiming);
std::optional<engine::Mat4> weapon_grip_frame(const WeaponHolding& holding, const WeaponModel& weapon,
                                              const engine::Mat4& person, std::span<const engine::Mat4> pose,
                                              std::uint32_t hand);

}  // namespace kq::alpha::traffic
