#pragma once
// The sound calls of one tick and one frame, in their fixed order: the generator is shared by
// every step, so the order is behaviour. Inputs are plain values the tick gathers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/scene/anim_sound_events.hpp"
#include "kq-alpha/sound/sound_state.hpp"
#include "kq-alpha/sound/ui_sounds.hpp"
#include "kq-alpha/sound/vehicle_loops.hpp"

namespace kq::alpha::sound {

inline constexpr float kSoundStep = 1.0f / 60.0f;

struct SoundVolumes {
  float sfx = 100, music = 100, dialog = 100;  // percentages
};

struct UiSoundRequests {
  std::vector<std::string> stop, play;
  std::optional<SoundVolumes> volumes;              // when the options changed
  std::optional<std::optional<std::string>> music;  // the frame's music request; none inside stops
};

struct SoundCamera {
  Vec3 position{0, 0, 0};
  Vec3 forward{0, 0, 1};
};

struct SayRequest {
  std::uint32_t line = 0;
  std::string cue;
  std::optional<Vec3> position;
};
struct UiCueRequest {
  std::string name;
  bool stop = false;
};
struct ScriptSoundRequests {
  std::vector<SayRequest> says;
  std::vector<std::uint32_t> hushes;
  std::vector<MixerCommand> commands;
  std::vector<UiCueRequest> ui;
  std::optional<std::optional<std::string>> music;
  std::optional<std::optional<engine::ReverbPreset>> reverb;
};

struct Bark {
  std::uint32_t table = 0;
  Vec3 position{0, 0, 0};
};

struct TickSoundsAfterStep {
  ScriptSoundRequests scripts;
  bool scripts_running = false;
  SoundCamera camera;
  std::optional<std::optional<std::uint32_t>>
      region;  // outer: a world is loaded; inner: the nearest region
  bool near_buildings = false;
  std::vector<Bark> barks;
  std::vector<combat::FrameSoundEvent> events;
  std::vector<scene::AnimSoundEvent> foley;
  std::optional<DrivenVehicleInput> vehicle;
  std::vector<HelicopterInput> helicopters;
  std::vector<std::uint8_t> reactions;
};

struct VoiceLength {
  std::uint32_t line = 0;
  float seconds = 0;
  friend bool operator==(const VoiceLength&, const VoiceLength&) = default;
};

// Steps 1 to 3, before the game step. False while the pause menu is open: the pump ran and
// the tick makes no further sound call.
bool tick_sounds_before_step(SoundState& state, const UiSoundRequests& ui, bool pause_menu,
                             bool toggle_music, const SoundCamera& camera);
// Steps 4 to 12, after the game step. The lengths of the Say lines found, for the script host
// while it runs.
std::vector<VoiceLength> tick_sounds_after_step(SoundState& state, const TickSoundsAfterStep& in);
// The frame's four, after its exchange with the HUD thread.
void frame_sounds(SoundState& state, const UiSoundRequests& ui);

}  // namespace kq::alpha::sound
