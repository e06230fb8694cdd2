#pragma once
// The audio output device: the default output device in its own default configuration, one
// stream whose data callback renders the shared mixer, kept alive by its owner. SDL2 is the
// real back end; the null back end has no device, as a headless run without sound.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-engine/audio/mixer.hpp"

namespace kq::engine {

enum class SampleFormat : std::uint8_t { I8, I16, I32, U8, U16, F32, Other };
// Lower-case names: "i8", "i16", "i32", "u8", "u16", "f32", "unknown".
std::string_view sample_format_name(SampleFormat format);
void display_fmt(std::string& out, SampleFormat format);

struct OutputConfig {
  std::uint32_t sample_rate = 48000;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::F32;
  friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

// A playing stream: sound stops when it is destroyed.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // The default output device's own configuration, or none without a device.
  virtual std::optional<OutputConfig> default_output_config() = 0;
  // Builds a stream in exactly that configuration (f32 or i16 samples only) rendering `mixer`,
  // and starts it.
  virtual std::expected<std::unique_ptr<AudioStream>, std::string> start_stream(
      const OutputConfig& config, SharedMixer mixer) = 0;
};

std::unique_ptr<AudioBackend> sdl_audio_backend();
std::unique_ptr<AudioBackend> null_audio_backend();

}  // namespace kq::engine
