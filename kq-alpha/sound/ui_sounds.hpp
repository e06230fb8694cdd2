#pragma once
// Named interface sounds from the "ui_hud" table (looped ones can be stopped by name), the
// scripts' fade and pitch commands on whole buses, and the scripts' reverb environment.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/sound/sound_state.hpp"
#include "kq-engine/audio/reverb_preset.hpp"

namespace kq::alpha::sound {

enum class MixerCommandKind : std::uint8_t { Fade = 0, Pitch = 1 };

struct MixerCommand {
  MixerCommandKind kind = MixerCommandKind::Fade;
  engine::SoundBus bus = engine::SoundBus::World;
  float value = 1;    // level or pitch
  float seconds = 0;  // ramp time
};

// The stream id of the variant of `sound` that lies in the table itself, if any.
std::optional<std::uint32_t> own_table_variant(const assets::SoundSlot& sound,
                                               std::uint32_t table_id);
// Whether the index record of `key` marks a looped sound (its value's sign).
bool index_marks_loop(const assets::SoundDefinitions& table, std::uint32_t key);

void receive_ui_sounds(SoundState& state);
void play_ui_sound(SoundState& state, std::string_view name);
void stop_ui_sound(SoundState& state, std::string_view name);
void apply_mixer_command(SoundState& state, const MixerCommand& command);
void set_reverb_environment(SoundState& state, const std::optional<engine::ReverbPreset>& preset);

}  // namespace kq::alpha::sound
