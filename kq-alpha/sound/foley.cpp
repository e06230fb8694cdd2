/*
 * Takes over the foley bank once its loader has delivered it, then starts a positioned voice with
 * a random variant for the tick's animation events, up to the per-tick limit.
 */
#include "kq-alpha/sound/foley.hpp"

namespace kq::alpha::sound {

void play_foley_sounds(SoundState& state, std::span<const scene::AnimSoundEvent> events) {
  if (state.foley_receiver) {
    if (auto got = state.foley_receiver->try_recv()) {
      state.foley = std::move(*got);
      state.foley_receiver.reset();
    }
  }
  std::size_t started = 0;
  for (const scene::AnimSoundEvent& e : events) {
    if (started >= kFoleyStartsPerTick) break;
    // Every visited event steps the generator, whether it plays or not.
    const float r = draw(state);
    if (!state.foley) break;
    const std::span<const engine::PcmSound> variants =
        scene::load_numbered_sound_variants(*state.foley, e.sound);
    if (variants.empty()) continue;
    engine::VoiceParams p;
    p.position = e.position;
    p.sound = variants[kq::Xorshift64::pick_index(variants.size(), r)];
    p.gain = 0.55f;
    p.min_distance = 2.0f;
    p.max_distance = 35.0f;
    start_sound_voice(state, std::move(p));
    // Only started voices count, so events without a variant do not use up the limit.
    ++started;
  }
}

}  // namespace kq::alpha::sound
