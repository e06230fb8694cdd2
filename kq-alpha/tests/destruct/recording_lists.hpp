/*
 * Turns every call on the sink into a line of text in one shared list, so a single comparison
 * checks the values and also the order between different kinds of effect.
 */
#pragma once
// An effect sink that keeps what it was given, one text per entry, for whole comparisons.
#include <string>
#include <vector>

#include "kq-alpha/destruct/effect_lists.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::destruct::testing {

struct RecordingLists : EffectLists {
  std::vector<std::string> seen;
  void event(std::uint32_t kind, const Vec3& point, std::uint32_t value) override {
    // Points are rounded to one decimal, so smaller differences go unseen; values are in hex. Kind
    // 10 at (20, 1, 0) with 0x55 reads "event 10 at [20.0, 1.0, 0.0]: 0x55".
    seen.push_back(kq::format("event {} at {:.1}: {:#x}", kind, point, value));
  }
  void effect(std::uint32_t kind, const Vec3& point, float size,
              std::pair<float, float> spread) override {
    seen.push_back(kq::format("effect {} at {:.1}: {} {:?}", kind, point, size, spread));
  }
  void particle(std::string_view name, const Vec3& point) override {
    seen.push_back(kq::format("particle {} at {:.1}", name, point));
  }
  void flash(const Vec3& point, float seconds) override {
    seen.push_back(kq::format("flash at {:.1} for {}", point, seconds));
  }
  void glow(const Vec3& point, float value, float seconds, float second_seconds) override {
    seen.push_back(kq::format("glow at {:.1}: {} for {} and {}", point, value, seconds, second_seconds));
  }
};

}  // namespace kq::alpha::destruct::testing
