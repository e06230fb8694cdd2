#pragma once
// A table of sounds that are variants of one sound, as one set of the "alike" kind: the game
// plays it by picking among its members.
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::alpha::sound {

struct SoundSetMember {
  engine::PcmSound sound;
  float gain = 1;
};

struct AlikeSoundSet {
  std::vector<SoundSetMember> members;
  std::string description;
  float gain = 1;
};

// The sound set's kinds; "alike" is the first.
using SoundSet = std::variant<AlikeSoundSet>;

// The sounds with at least one frame, in table order; none when no sound is usable.
std::optional<SoundSet> build_alike_sound_set(std::span<const engine::PcmSound> sounds,
                                              std::string table_name);

}  // namespace kq::alpha::sound
