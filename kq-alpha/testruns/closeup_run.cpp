/*
 * Points the free camera at the hero from her right side or from behind, and logs how the weapons
 * in her hands and on her back sit. Each shot places the camera from her body position and
 * heading, then logs the lines its report returns. The reports rebuild her pose from the body
 * matrix and the bone matrices, carry the points of weapon_points through the weapon's transform
 * into the world, and turn the results into her own frame with in_her_frame. They measure the game
 * state as it stands, so they describe the pose the last tick left.
 */
#include "kq-alpha/testruns/closeup_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/game/free_camera.hpp"
#include "kq-alpha/scene/scene_draw.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

// The highest slot that has a name and a weapon to report; larger values read as "None" and give
// no line for her back.
constexpr std::uint8_t kLastSlot = 2;

// The vector made a unit one; zero when it has no usable length.
Vec3 unit(const Vec3& v) {
  // Zero, infinite and NaN lengths all fail the test below, so no NaN reaches the angles and the
  // log.
  const float length = glm::length(v);
  return length > 0.0f && std::isfinite(length) ? v / length : Vec3(0);
}

// The fourth component 1 lets the matrix move the point; the 0 for a direction leaves the
// translation out, so it is turned but not moved.
Vec3 point_by(const engine::Mat4& m, const Vec3& p) { return Vec3(m * glm::vec4(p, 1.0f)); }
Vec3 direction_by(const engine::Mat4& m, const Vec3& d) { return Vec3(m * glm::vec4(d, 0.0f)); }

// The angle whose sine is given, in degrees; adding zero keeps a level barrel from reading "-0".
float degrees_of_sine(float sine) {
  // The clamp matters because rounding can leave a unit vector's component just above 1, where
  // asin gives NaN. A sine of 0.5 reads as 30.
  return std::asin(std::clamp(sine, -1.0f, 1.0f)) * kDegreesPerRadian + 0.0f;
}

// Her figure's bones as the draw holds her weapon by them (none without a skeleton and clips).
std::vector<engine::Mat4> her_pose(player::HeroCharacter& her) {
  // An empty pose is no error here: closeup_hand_report gives up on it through its check of the
  // hand index.
  if (!her.figure->skeleton || !her.figure->clips) return {};
  return scene::figure_bone_matrices(*her.figure);
}

// Slot 0 looks up the held weapon and every other slot the second one, so 1 and 2 lead to the same
// record. A weapon without a model comes back as null too, which spares the callers a second
// check.
const traffic::WeaponModel* model_of_slot(const scene::SceneState& scene, std::uint8_t slot) {
  const combat::HeroCombat& c = scene.combat;
  const traffic::WeaponModel* w = scene::weapon_of(scene, slot == 0 ? c.held : c.second);
  return w && w->model ? w : nullptr;
}

// Measures one slung weapon by carrying its box, grip and muzzle through the grip frame, and takes
// every position relative to the middle of her back. A missing model and a missing attach point
// end in the same short line.
std::string slung_line(const scene::SceneState& scene, std::uint8_t slot, std::uint32_t hand,
                       const engine::Mat4& body, std::span<const engine::Mat4> pose,
                       float heading) {
  const std::string_view side = hand == 0 ? "right" : "left";
  const traffic::WeaponModel* weapon = model_of_slot(scene, slot);
  const auto frame = weapon ? traffic::weapon_grip_frame(scene.weapon_models, *weapon, body, pose, hand)
                            : std::nullopt;
  if (!frame) return kq::format("{} on her {}: no model or attach point", slot_name(slot), side);
  const WeaponPoints w = weapon_points(*weapon);
  // Goes through the body matrix, so the point follows her body's tilt, while in_her_frame turns
  // by the heading alone.
  const Vec3 back = point_by(body, Vec3(0, kBackMiddle, 0));

  // The long axis: the largest extent, x before y before z on ties.
  const Vec3 extent = w.box_max - w.box_min;
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (extent[a] > extent[axis]) axis = a;
  Vec3 along(0);
  along[axis] = 1;
  // At unit length its y is the sine of the angle above level, which is what degrees_of_sine
  // takes.
  const Vec3 dir = unit(direction_by(*frame, along));
  const Vec3 length = in_her_frame(heading, dir * extent[axis]);

  // These zeros never count: corner 0 overwrites both ends of each range and the other seven
  // corners widen it.
  std::array<float, 2> up{0, 0}, right{0, 0}, ahead{0, 0};
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. So i = 5 takes the
  // largest x, the smallest y and the largest z.
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? w.box_max.x : w.box_min.x, (i & 2) ? w.box_max.y : w.box_min.y,
                      (i & 4) ? w.box_max.z : w.box_min.z);
    const Vec3 c = in_her_frame(heading, point_by(*frame, corner) - back);
    const auto widen = [i](std::array<float, 2>& r, float v) {
      r = i == 0 ? std::array<float, 2>{v, v} : std::array<float, 2>{std::min(r[0], v), std::max(r[1], v)};
    };
    widen(right, c.x);
    widen(up, c.y);
    widen(ahead, c.z);
  }
  const Vec3 top = in_her_frame(heading, unit(direction_by(*frame, w.up)));
  const Vec3 grip = in_her_frame(heading, point_by(*frame, w.grip) - back);
  const Vec3 muzzle = in_her_frame(heading, point_by(*frame, w.muzzle) - back);
  // The up range is relative to her back's middle, so kBackMiddle is added to give heights above
  // her feet: -0.3 becomes 1.1 m.
  return kq::format(
      "{} on her {}: length {:.2} ({} deg above level, muzzle end {}), from {:.2} to {:.2} m above "
      "her feet, {:.2} to {:.2} m to her right, {:.2} to {:.2} m ahead of her middle; top {:.2}, "
      "grip {:.2} and muzzle {:.2} from her back's middle",
      slot_name(slot), side, shown(length), degrees_of_sine(dir.y), dir.y >= 0.0f ? "up" : "down",
      up[0] + kBackMiddle, up[1] + kBackMiddle, right[0], right[1], ahead[0], ahead[1], shown(top),
      shown(grip), shown(muzzle));
}

}  // namespace

// Without a model the box stays zero and the muzzle falls on the origin; the grip point is copied
// either way.
WeaponPoints weapon_points(const traffic::WeaponModel& weapon) {
  WeaponPoints p;
  if (weapon.model) {
    const auto& b = weapon.model->bounds;
    p.box_min = Vec3(b[0], b[1], b[2]);
    p.box_max = Vec3(b[3], b[4], b[5]);
  }
  p.grip = weapon.grip_point;
  // A box from (-0.1, 0, -0.2) to (0.1, 0.2, 0.7) puts the muzzle at (0, 0.1, 0.7).
  p.muzzle = Vec3((p.box_min.x + p.box_max.x) * 0.5f, (p.box_min.y + p.box_max.y) * 0.5f, p.box_max.z);
  return p;
}

std::string_view slot_name(std::uint8_t slot) {
  static constexpr std::array<std::string_view, 3> kNames{"Rifle", "Rpg", "GrenadeLauncher"};
  return slot <= kLastSlot ? kNames[slot] : "None";
}

std::uint8_t held_slot(const combat::HeroCombat& combat) {
  return combat.weapon == 0 ? std::uint8_t{0} : combat.second_slot;
}

// Heading 0 has her right along +x and ahead along +z. At 90 degrees ahead is +x, so the world
// vector (2, 0, 0) becomes (0, 0, 2).
Vec3 in_her_frame(float heading, const Vec3& v) {
  const Vec3 right(std::cos(heading), 0.0f, -std::sin(heading));
  const Vec3 ahead(std::sin(heading), 0.0f, std::cos(heading));
  return Vec3(glm::dot(v, right), v.y, glm::dot(v, ahead));
}

std::optional<std::string> closeup_hand_report(game::Game& game) {
  scene::SceneState& scene = game.scene;
  if (!scene.hero || !scene.hero->figure) return std::nullopt;
  player::HeroCharacter& her = *scene.hero;
  const combat::HeroCombat& c = scene.combat;
  const std::uint8_t slot = held_slot(c);
  const traffic::WeaponModel* weapon = model_of_slot(scene, slot);
  if (!weapon || !scene.item_grip_bones[0]) return std::nullopt;

  // As the draw holds it: in both hands unless she throws or holds the detonator.
  const bool two_handed = !her.throwing && !c.detonator;
  traffic::HeldAttachment grip;
  grip.hand = *scene.item_grip_bones[0];
  grip.second_bone = two_handed ? scene.item_grip_bones[1] : std::nullopt;
  const std::vector<engine::Mat4> pose = her_pose(her);
  const engine::Mat4 body = scene::hero_body_matrix(her);
  const auto held = traffic::held_item_transform(body, grip, pose, her.aiming);
  // This must come before pose[grip.hand] is read below; it also catches the empty pose.
  if (!held || grip.hand >= pose.size()) return std::nullopt;

  const WeaponPoints w = weapon_points(*weapon);
  const Vec3 barrel = unit(direction_by(*held, w.forward));
  const Vec3 top = unit(direction_by(*held, w.up));
  // The palm is taken as the origin of the hand bone, brought into the world by the body matrix.
  const Vec3 palm = point_by(body * pose[grip.hand], Vec3(0));
  const Vec3 grip_at = in_her_frame(her.facing, point_by(*held, w.grip) - palm);
  const Vec3 muzzle_at = in_her_frame(her.facing, point_by(*held, w.muzzle) - palm);
  return kq::format(
      "{} held {}, barrel {:.2} ({} deg below level), top {:.2}, grip {:.2} and muzzle {:.2} from "
      "the palm",
      slot_name(slot), two_handed ? "two-handed" : "in the right hand", shown(barrel),
      degrees_of_sine(-barrel.y), shown(top), shown(grip_at), shown(muzzle_at));
}

std::vector<std::string> behind_weapons_report(game::Game& game) {
  scene::SceneState& scene = game.scene;
  if (!scene.hero || !scene.hero->figure) return {};
  player::HeroCharacter& her = *scene.hero;
  const combat::HeroCombat& c = scene.combat;
  // Any one of the three states turns off the flag handed to the slot choice below.
  const bool stowed = c.detonator || her.throwing || her.hijacking;
  const auto slots = combat::slung_weapon_slots(c, !stowed);
  const std::vector<engine::Mat4> pose = her_pose(her);
  const engine::Mat4 body = scene::hero_body_matrix(her);
  std::vector<std::string> lines;
  // The position in the list is the hand the weapon is slung by, 0 for right and 1 for left, so it
  // is passed on with the slot.
  for (std::uint32_t hand = 0; hand < slots.size(); ++hand)
    if (slots[hand] <= kLastSlot)
      lines.push_back(slung_line(scene, slots[hand], hand, body, pose, her.facing));
  return lines;
}

void run_closeup_shot(game::Game& game) {
  if (!game.scene.hero) return;
  const player::HeroCharacter& her = *game.scene.hero;
  const Vec3 chest = her.body.position + Vec3(0, kCloseupChest, 0);
  const Vec3 facing(std::sin(her.facing), 0.0f, std::cos(her.facing));
  const Vec3 right(std::cos(her.facing), 0.0f, -std::sin(her.facing));
  game.camera_follows_hero = false;
  // With her feet at the origin and heading 0, the camera stands at (1.2, 1.3, 0) and looks at (0,
  // 1.3, 0).
  game.free_camera = hijack::look_angles_toward(chest + kCloseupSide * right, chest);
  log_line(kq::format("closeup: chest {:.2}, facing {:.2}", shown(chest), shown(facing)));
  if (const auto line = closeup_hand_report(game)) log_line(kq::format("closeup: {}", *line));
}

void run_behind_shot(game::Game& game) {
  if (!game.scene.hero) return;
  const player::HeroCharacter& her = *game.scene.hero;
  const Vec3 back = her.body.position + Vec3(0, kBackMiddle, 0);
  const Vec3 ahead(std::sin(her.facing), 0.0f, std::cos(her.facing));
  game.camera_follows_hero = false;
  // With her feet at the origin and heading 0, the camera stands at (0, 1.4, -2) and looks along
  // +z at her back.
  game.free_camera = hijack::look_angles_toward(back - kBehindDistance * ahead, back);
  for (const auto& line : behind_weapons_report(game)) log_line(kq::format("behind: {}", line));
}

}  // namespace kq::alpha::testruns
