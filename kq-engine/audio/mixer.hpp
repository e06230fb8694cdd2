#pragma once
// The mixer: the one structure the game and the audio output share. The game starts, moves,
// re-tunes and stops voices; the output callback renders one block of interleaved stereo f32
// per device buffer: linear resampling, per-voice gain with equal-power pan against the
// listener, five buses with smoothed volume and pitch, and the reverb fed from the positional
// World and Chatter voices.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-engine/audio/pcm_sound.hpp"
#include "kq-engine/audio/reverb.hpp"

namespace kq::engine {

enum class SoundBus : std::uint8_t { World = 0, Chatter = 1, Music = 2, Vo = 3, Ui = 4 };
inline constexpr std::size_t kBusCount = 5;

std::string_view sound_bus_name(SoundBus bus);
void display_fmt(std::string& out, SoundBus bus);
void debug_fmt(DebugFormatter& f, SoundBus bus);
// "non_ui", "chatter", "music", "vo" or "ui", in any ASCII case.
std::optional<SoundBus> parse_bus_name(std::string_view name);

// A point or direction in world space; the physics side has its own vector type.
using SoundPoint = std::array<float, 3>;

struct VoiceParams {
  std::optional<SoundPoint> position;  // none: a flat voice (no roll-off, pan or reverb send)
  PcmSound sound;
  float gain = 1;
  float pitch = 1;
  float min_distance = 4;
  float max_distance = 250;
  bool looping = false;
  SoundBus bus = SoundBus::World;
};

struct Voice : VoiceParams {
  std::uint64_t id = 0;
  double position_frames = 0;                // play position in source frames
  std::pair<float, float> last_gains{0, 0};  // so every voice fades in over its first block
};

struct ParamRamp {
  float current = 1, target = 1, rate = kInstantRate;
  static constexpr float kInstantRate = 3.4028235e38f;
};

struct Mixer {
  std::uint64_t next_id = 1;
  std::vector<Voice> voices;
  std::vector<float> reverb_send;
  std::optional<Reverb> reverb;
  std::uint32_t sample_rate = 48000;
  SoundPoint listener_position{0, 0, 0};
  SoundPoint listener_right{1, 0, 0};
  float master_gain = 0.8f;
  std::array<ParamRamp, kBusCount> bus_volume{};
  std::array<ParamRamp, kBusCount> bus_pitch{};
  std::array<float, kBusCount> category_volume{1, 1, 1, 1, 1};
  std::size_t voice_cap = 64;
  // The block's target gains per voice, kept so that a render does not allocate.
  std::vector<std::pair<float, float>> target_gains;
};

// The mixer behind its lock, shared by the game side and the output callback. std::mutex has
// no poisoning, so a fatal stop on another thread leaves nothing to recover from.
struct SharedMixerCell {
  std::mutex lock;
  Mixer mixer;
};
using SharedMixer = std::shared_ptr<SharedMixerCell>;

// All operations below expect the caller to hold the lock.
Mixer new_mixer(std::uint32_t sample_rate);
SharedMixer make_shared_mixer(std::uint32_t sample_rate);

// Renders out.size() / 2 stereo frames into `out`.
void mix_block(Mixer& m, std::span<float> out);
// The same render one frame at a time, the reverb one sample at a time: the rule mix_block's
// runs of frames and blocks of reverb give bit for bit.
void mix_block_stepwise(Mixer& m, std::span<float> out);

std::uint64_t start_voice(Mixer& m, VoiceParams params);
void stop_voice(Mixer& m, std::uint64_t id);
bool voice_list_has_id(const Mixer& m, std::uint64_t id);
void set_voice_position(Mixer& m, std::uint64_t id, const SoundPoint& point);
void set_voice_gain(Mixer& m, std::uint64_t id, float gain);
void set_voice_pitch(Mixer& m, std::uint64_t id, float pitch);

void set_mixer_param(Mixer& m, SoundBus bus, float target, float seconds);
void set_bus_pitch(Mixer& m, SoundBus bus, float target, float seconds);
void set_category_volume(Mixer& m, SoundBus bus, float volume);
void set_mixer_reverb(Mixer& m, std::optional<ReverbPreset> preset);

std::pair<float, float> voice_gain_pan(const Mixer& m, const Voice& v);

// Drops every non-looping voice whose position is not below its frame count (NaN counts as
// finished), keeping the order of the rest.
void retain_live_voices(std::vector<Voice>& voices);

// Take the lock themselves.
// The settings' percentages: sfx to World, Chatter and Ui, music to Music, dialog to Vo.
void apply_volumes(SharedMixerCell& shared, float sfx_volume, float music_volume,
                   float dialog_volume);
bool mixer_has_voice(SharedMixerCell& shared, std::uint64_t id);

}  // namespace kq::engine
