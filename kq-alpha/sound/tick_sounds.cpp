/*
 * Makes the sound calls of one tick in two halves around the game step, plus a shorter set for
 * each frame. Interface requests go first in both tick and frame. The pump runs once per tick: in
 * the first half while the pause menu is open, otherwise in the second, so the caller must skip
 * the second half when the first returns false.
 */
#include "kq-alpha/sound/tick_sounds.hpp"

#include "kq-alpha/sound/foley.hpp"
#include "kq-alpha/sound/music_ambience.hpp"
#include "kq-alpha/sound/voices.hpp"
#include "kq-alpha/sound/weapon_sounds.hpp"

namespace kq::alpha::sound {
namespace {

// Stops go before plays, so a loop named in both lists is restarted; the other way round the new
// voice would be stopped at once.
void interface_requests(SoundState& state, const UiSoundRequests& ui) {
  for (const std::string& name : ui.stop) stop_ui_sound(state, name);
  for (const std::string& name : ui.play) play_ui_sound(state, name);
  if (ui.volumes)
    engine::apply_volumes(*state.mixer, ui.volumes->sfx, ui.volumes->music, ui.volumes->dialog);
}

}  // namespace

bool tick_sounds_before_step(SoundState& state, const UiSoundRequests& ui, bool pause_menu,
                             bool toggle_music, const SoundCamera& camera) {
  interface_requests(state, ui);
  // This return comes before the music toggle, so a toggle arriving while the menu is open is not
  // acted on.
  if (pause_menu) {
    pump_sounds(state, camera.position, camera.forward);
    return false;
  }
  if (toggle_music) toggle_music_playback(state);
  return true;
}

std::vector<VoiceLength> tick_sounds_after_step(SoundState& state, const TickSoundsAfterStep& in) {
  std::vector<VoiceLength> lengths;
  // 4: the scripts' requests, kind by kind.
  const ScriptSoundRequests& s = in.scripts;
  for (const SayRequest& say : s.says) {
    const SayResult r = play_sound_event(state, say.line, say.cue, say.position);
    // The line is requested either way; only its length is held back when no script is running to
    // use it.
    if (r.found && in.scripts_running) lengths.push_back(VoiceLength{say.line, r.seconds});
  }
  for (std::uint32_t line : s.hushes) cancel_voice_line(state, line);
  for (const MixerCommand& c : s.commands) apply_mixer_command(state, c);
  for (const UiCueRequest& cue : s.ui) {
    if (cue.stop) {
      stop_ui_sound(state, cue.name);
    } else {
      play_ui_sound(state, cue.name);
    }
  }
  if (s.music) set_music_track(state, *s.music);
  // An empty outer optional leaves the reverb as it is, while an empty inner one switches it off.
  if (s.reverb) set_reverb_environment(state, *s.reverb);
  // 5: the pump.
  pump_sounds(state, in.camera.position, in.camera.forward);
  // 6: the region's ambience, else the fallback one-shots.
  const std::optional<std::uint32_t> region = in.region.value_or(std::nullopt);
  // The flag, not the key, says whether there is a region, as 0 is passed when there is none. The
  // one-shot timer runs down only on ticks where this returns false: from its initial 3 s that
  // takes about 180 of them.
  if (!update_ambience(state, in.camera.position, region.has_value(), region.value_or(0),
                       kSoundStep)) {
    state.one_shot_timer -= kSoundStep;
    if (state.one_shot_timer <= 0.0f)
      play_random_variant(state, in.near_buildings, in.camera.position);
  }
  // 7 to 12.
  for (const Bark& b : in.barks) start_emitter_sound(state, b.table, b.position);
  play_frame_sounds(state, in.events);
  play_foley_sounds(state, in.foley);
  update_vehicle_loops(state, in.vehicle, kSoundStep);
  update_helicopter_sounds(state, in.helicopters);
  for (std::uint8_t r : in.reactions) play_hero_reaction(state, r);
  return lengths;
}

void frame_sounds(SoundState& state, const UiSoundRequests& ui) {
  interface_requests(state, ui);
  if (ui.music) set_music_track(state, *ui.music);
}

}  // namespace kq::alpha::sound
