#pragma once
// A weapon template's fit to a body's hands: the aim hold (both hands, from the aim group) and
// the rest hold (the right hand, from the idle move), computed once per weapon and body.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::combat {

struct WeaponHold {
  bool aim_fitted = false;  // the next three fields mean something only then
  std::uint32_t back_hand = 0;
  std::uint32_t front_hand = 0;
  engine::Vec3 aim_grip{0, 0, 0};  // in the back hand bone's frame
  bool rest_fitted = false;        // the next two fields mean something only then
  engine::Vec3 rest_grip{0, 0, 0};  // in the right hand bone's frame
  engine::Quat rest_rotation{1, 0, 0, 0};
  engine::Vec3 axis{0, 0, 1};      // the weapon's own axis in its model's frame; an input
  engine::Mat4 aim_matrix{1.0f};   // in the back hand bone's frame; identity when not fitted
  friend bool operator==(const WeaponHold&, const WeaponHold&) = default;
};

// (back hand, front hand) bone indices.
using HandPair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// A body's ordered hand pair, worked out once under a once-only guard so that two threads
// fitting holds for one body compute it once. A copy carries the answer only when it was
// already worked out; otherwise the copy works it out for itself.
class HandPairCache {
 public:
  HandPairCache() = default;
  HandPairCache(const HandPairCache& other) { copy_from(other); }
  HandPairCache& operator=(const HandPairCache& other) {
    if (this != &other) {
      flag_ = std::make_unique<std::once_flag>();
      value_.reset();
      copy_from(other);
    }
    return *this;
  }
  template <class F>
  const HandPair& get(F&& compute) const {
    std::call_once(*flag_, [&] { value_ = compute(); });
    return *value_;
  }
  bool computed() const { return value_.has_value(); }

 private:
  void copy_from(const HandPairCache& other) {
    if (other.computed()) {
      const HandPair v = *other.value_;
      std::call_once(*flag_, [&] { value_ = v; });
    }
  }
  std::unique_ptr<std::once_flag> flag_ = std::make_unique<std::once_flag>();
  mutable std::optional<HandPair> value_;
};

}  // namespace kq::alpha::combat
