#pragma once
// Body sounds of the tick's animation events, from the shared foley bank: at most six start a
// tick, so a crowd does not flood the mixer.
#include <span>

#include "kq-alpha/scene/anim_sound_events.hpp"
#include "kq-alpha/sound/sound_state.hpp"

namespace kq::alpha::sound {

inline constexpr std::size_t kFoleyStartsPerTick = 6;

void play_foley_sounds(SoundState& state, std::span<const scene::AnimSoundEvent> events);

}  // namespace kq::alpha::sound
