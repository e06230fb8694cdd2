#include "kq-alpha/game/weapon_lookups.hpp"

#include <algorithm>

#include "kq-alpha/combat/weapon_holds.hpp"
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

namespace {

using engine::Mat4;
using engine::Vec3;

Mat4 translation(const Vec3& v) {
  Mat4 m(1.0f);
  m[3] = glm::vec4(v, 1.0f);
  return m;
}

}  // namespace

Vec3 weapon_axis(const traffic::WeaponModel& model) {
  if (!model.muzzle) return Vec3(0, 0, 1);
  const Vec3 v = engine::normalize_or_zero(*model.muzzle - model.grip_point);
  return glm::dot(v, v) > 0 ? v : Vec3(0, 0, 1);
}

GameWeapons::GameWeapons(const engine::EntityMap<engine::WeaponTemplate>* templates,
                         const traffic::WeaponHolding& holding,
                         std::optional<std::uint32_t> current)
    : templates_(templates), holding_(holding), current_(current) {}

const engine::WeaponTemplate* GameWeapons::find(std::optional<std::uint32_t> id) const {
  if (!id || !templates_) return nullptr;
  const auto it = templates_->find(*id);
  return it == templates_->end() ? nullptr : &it->second;
}

const engine::WeaponTemplate* GameWeapons::weapon_template_for_ref(
    std::optional<std::uint32_t> ref) const {
  if (const auto* t = find(ref)) return t;
  if (const auto* t = find(current_)) return t;
  // The lowest id, looked for only when neither answers: the lookups are made every tick.
  if (!templates_) return nullptr;
  const engine::WeaponTemplate* lowest = nullptr;
  std::uint32_t lowest_id = 0;
  for (const auto& [id, t] : *templates_)
    if (!lowest || id < lowest_id) {
      lowest = &t;
      lowest_id = id;
    }
  return lowest;
}

std::optional<combat::HeldItem> GameWeapons::held_item_transform(
    const engine::WeaponTemplate& weapon, const Mat4& world, std::span<const Mat4> pose,
    const npc::PersonBody* body, std::optional<std::uint32_t> own_aim) const {
  // The model the draw puts in the hands for this template.
  const traffic::WeaponModel* model =
      weapon.model ? traffic::weapon_model_for_ref(holding_, *weapon.model) : nullptr;
  if (!model || !model->muzzle) return std::nullopt;
  if (body) {
    // A person aims with the weapon laid from his back hand's grip toward his front hand, its
    // own grip point in the back hand.
    combat::WeaponHold hold;
    hold.axis = weapon_axis(*model);
    combat::fit_weapon_hold(hold, *body, own_aim);
    if (hold.aim_fitted && hold.back_hand < pose.size()) {
      const Mat4 frame =
          world * pose[hold.back_hand] * hold.aim_matrix * translation(-model->grip_point);
      return combat::HeldItem{frame, *model->muzzle, model->second};
    }
  }
  const auto frame = traffic::weapon_grip_frame(holding_, *model, world, pose, 0);
  if (!frame) return std::nullopt;
  return combat::HeldItem{*frame, *model->muzzle, model->second};
}

std::optional<combat::WeaponRecord> GameWeapons::weapon_record(std::uint32_t key) const {
  const traffic::WeaponModel* model = nullptr;
  if (const auto it = holding_.keyed.find(key); it != holding_.keyed.end()) {
    model = &it->second;
  } else {
    for (const auto& s : holding_.slots)
      if (s && s->key == key) {
        model = &*s;
        break;
      }
  }
  if (!model || !model->muzzle) return std::nullopt;
  // The models carry no breech mark of their own: one with a second barrel point vents behind.
  return combat::WeaponRecord{model->second.has_value(), model->grip_point, *model->muzzle};
}

GameWeapons game_weapons(const Game& game) {
  const auto& scene = game.scene;
  const engine::EntityMap<engine::WeaponTemplate>* templates = nullptr;
  if (scene.stream_world && scene.stream_world->world)
    templates = &scene.stream_world->world->tables.weapon_templates;
  const combat::HeroCombat& c = scene.combat;
  return GameWeapons(templates, scene.weapon_models,
                     (c.weapon == 0 ? c.held : c.second).template_id);
}

}  // namespace kq::alpha::game
