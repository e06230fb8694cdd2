#pragma once
// Where destruction's dust, flashes, splinters and sound events go: the tick's lists of the
// hero's combat record, which the on-foot step and the effect renderer read.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kq::alpha::destruct {

class EffectLists {
 public:
  using Vec3 = std::array<float, 3>;
  virtual ~EffectLists() = default;
  virtual void event(std::uint32_t kind, const Vec3& point, std::uint32_t value) = 0;
  virtual void effect(std::uint32_t kind, const Vec3& point, float size,
                      std::pair<float, float> spread) = 0;
  virtual void particle(std::string_view effect_name, const Vec3& point) = 0;
  // The two timed lists the on-foot step counts down: {point, seconds} and
  // {point, value, seconds, seconds}.
  virtual void flash(const Vec3& point, float seconds) = 0;
  virtual void glow(const Vec3& point, float value, float seconds, float second_seconds) = 0;
};

}  // namespace kq::alpha::destruct
