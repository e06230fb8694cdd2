#pragma once
// Destruction's effects written into the tick's lists of the hero's combat record: collapse and
// break events become the tick's sounds, dust its running smoke, named effects its particle
// cues, a blow-up's flash its delayed blasts and its glow a ground fire.
#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/destruct/effect_lists.hpp"

namespace kq::alpha::destruct {

class CombatListsSink : public EffectLists {
 public:
  explicit CombatListsSink(combat::HeroCombat& combat) : combat_(combat) {}
  void event(std::uint32_t kind, const Vec3& point, std::uint32_t value) override;
  void effect(std::uint32_t kind, const Vec3& point, float size,
              std::pair<float, float> spread) override;
  void particle(std::string_view effect_name, const Vec3& point) override;
  void flash(const Vec3& point, float seconds) override;
  void glow(const Vec3& point, float value, float seconds, float second_seconds) override;

 private:
  combat::HeroCombat& combat_;
};

}  // namespace kq::alpha::destruct
