#pragma once
// The reverb environment a `Reverb` request carries, as the scripts define it.
#include <string>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::game {

struct ReverbPreset {
  std::string name;
  float room = 0, room_hf = 0, room_rolloff = 0, decay_time = 0, decay_hf_ratio = 0,
        reflections = 0, reflections_delay = 0, reverb = 0, reverb_delay = 0, diffusion = 0,
        density = 0, hf_reference = 0;
  std::vector<float> unk_extra;

  // Same name, the twelve values compared as floats and the same extra values.
  friend bool operator==(const ReverbPreset&, const ReverbPreset&) = default;
};

inline void debug_fmt(DebugFormatter& f, const ReverbPreset& p) {
  f.record("ReverbPreset")
      .field("name", p.name)
      .field("room", p.room)
      .field("room_hf", p.room_hf)
      .field("room_rolloff", p.room_rolloff)
      .field("decay_time", p.decay_time)
      .field("decay_hf_ratio", p.decay_hf_ratio)
      .field("reflections", p.reflections)
      .field("reflections_delay", p.reflections_delay)
      .field("reverb", p.reverb)
      .field("reverb_delay", p.reverb_delay)
      .field("diffusion", p.diffusion)
      .field("density", p.density)
      .field("hf_reference", p.hf_reference)
      .field("unk_extra", p.unk_extra)
      .finish();
}

}  // namespace kq::game
