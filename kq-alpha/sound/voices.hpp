#pragma once
// Spoken sound from the voice streams: the scripts' lines (Say and Hush), the people's barks
// and the hero's reactions. Lines decode on loader threads and start when the pump sees them.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "kq-alpha/sound/sound_state.hpp"

namespace kq::alpha::sound {

inline constexpr std::uint32_t kChatterKind = 0xfa0b8dbc;  // NameHash("Chatter")

// What a voice line request carries through its loader and back.
struct VoiceLineValues {
  std::optional<Vec3> position;
  float min_distance = 4, max_distance = 250;
  bool vo = false;
  std::uint32_t line = 0;
  friend bool operator==(const VoiceLineValues&, const VoiceLineValues&) = default;
};
scene::VoicePassThrough pack_voice_values(const VoiceLineValues& v);
VoiceLineValues unpack_voice_values(const scene::VoicePassThrough& p);

// A sound record of a resident table as the voices read it.
struct VoiceRecord {
  std::uint32_t kind = 0;
  float gain = 1, min_distance = 0, max_distance = 0;
  std::uint32_t stream = 0;  // its one variant, for a single-take record
};
std::optional<VoiceRecord> voice_record(const assets::SoundDefinitions& table, std::uint32_t key);

struct SayResult {
  bool found = false;
  float seconds = 0;
};

SayResult play_sound_event(SoundState& state, std::uint32_t line, std::string_view cue_name,
                           const std::optional<Vec3>& position);
void cancel_voice_line(SoundState& state, std::uint32_t line);
void start_emitter_sound(SoundState& state, std::uint32_t table_key, const Vec3& position);
void play_hero_reaction(SoundState& state, std::uint8_t reaction);
void load_voice_line(SoundState& state, std::uint32_t stream, const VoiceLineValues& values,
                     float gain);

// The pump's part: start one arrived line, then drop the lines the mixer no longer has.
void start_arrived_line(SoundState& state, scene::VoiceLine line);
void check_playing_lines(std::map<std::uint32_t, PlayingLine>& lines,
                         engine::SharedMixerCell& mixer, Instant now);

Instant after(Instant t, double seconds);
double seconds_between(Instant from, Instant to);

}  // namespace kq::alpha::sound
