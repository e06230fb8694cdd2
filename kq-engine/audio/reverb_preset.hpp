#pragma once
// A reverb environment as the scripts define it: its parameters in millibels and seconds, read
// by the audio engine's reverb and carried by the scripts' reverb requests.
#include <string>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::engine {

struct ReverbPreset {
  std::string name;
  float room = 0, room_hf = 0;  // millibels, 0 = full level
  float room_rolloff = 0;       // kept, not used by the processing
  float decay_time = 0;         // seconds
  float decay_hf_ratio = 0;
  float reflections = 0;             // millibels
  float reflections_delay = 0;       // seconds
  float reverb = 0;                  // millibels
  float reverb_delay = 0;            // seconds after the reflections
  float diffusion = 0, density = 0;  // kept, not used by the processing
  float hf_reference = 0;            // Hz
  std::vector<float> unk_extra;      // values given beyond the twelve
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

}  // namespace kq::engine
