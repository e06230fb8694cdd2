/*
 * Opens the default output device through SDL and feeds it from the shared mixer. The backend
 * reports the device's configuration; start_stream then wraps the mixer in a callback state, opens
 * the device with render as its callback, and unpauses it. From there SDL calls render until the
 * returned stream is destroyed. Backend and streams share one SdlAudio, so SDL's audio subsystem
 * stays up until the last of them is gone. The null backend reports no device and refuses to start
 * a stream.
 */
#include "kq-engine/audio/device.hpp"

#include <SDL.h>

#include <span>
#include <utility>

#include "kq-core/text.hpp"
#include "kq-engine/audio/output.hpp"

namespace kq::engine {
namespace {

// SDL's audio subsystem, counted by SDL itself: a stream keeps it up after its backend is gone.
class SdlAudio {
 public:
  // A failed start is remembered in ok_ rather than thrown, so a backend can still be built on a
  // machine without sound; its methods check ok() before they open anything.
  SdlAudio() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~SdlAudio() {
    // SDL counts starts and stops, so a stop without a successful start would take away someone
    // else's count.
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // A copy would give the same count back twice.
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

SampleFormat format_of(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S8:
      return SampleFormat::I8;
    case AUDIO_U8:
      return SampleFormat::U8;
    // Sixteen-bit signed samples are I16 just in the machine's own byte order: on a little-endian
    // machine AUDIO_S16LSB gives I16 and AUDIO_S16MSB gives Other. F32 follows the same rule
    // below.
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
      return f == AUDIO_S16SYS ? SampleFormat::I16 : SampleFormat::Other;
    case AUDIO_U16LSB:
    case AUDIO_U16MSB:
      return SampleFormat::U16;
    case AUDIO_S32LSB:
    case AUDIO_S32MSB:
      return SampleFormat::I32;
    case AUDIO_F32LSB:
    case AUDIO_F32MSB:
      return f == AUDIO_F32SYS ? SampleFormat::F32 : SampleFormat::Other;
    default:
      return SampleFormat::Other;
  }
}

OutputConfig config_of(const SDL_AudioSpec& spec) {
  // A rate of zero or less becomes 0, since a negative int cast to unsigned would turn into a huge
  // rate.
  return OutputConfig{spec.freq > 0 ? static_cast<std::uint32_t>(spec.freq) : 0, spec.channels,
                      format_of(spec.format)};
}

// What render gets as its userdata. It lives on the heap so that its address stays the same while
// ownership moves from start_stream into the stream.
struct CallbackBox {
  OutputCallbackState state;
  SampleFormat format;
};

// Called by SDL on its audio thread, with len in bytes over all channels: 4096 bytes are 1024
// floats or 2048 sixteen-bit samples. The else branch can take the format to be I16 because
// start_stream refuses anything but F32 and I16.
void render(void* userdata, Uint8* stream, int len) {
  auto* box = static_cast<CallbackBox*>(userdata);
  const auto bytes = static_cast<std::size_t>(len > 0 ? len : 0);
  if (box->format == SampleFormat::F32) {
    output_callback_f32(box->state,
                        std::span<float>(reinterpret_cast<float*>(stream), bytes / sizeof(float)));
  } else {
    output_callback_i16(box->state, std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream),
                                                            bytes / sizeof(std::int16_t)));
  }
}

// The destructor closes the device first; then the members go in reverse order, box_ before
// audio_, so the subsystem is released last.
class SdlStream : public AudioStream {
 public:
  SdlStream(std::shared_ptr<SdlAudio> audio, SDL_AudioDeviceID device,
            std::unique_ptr<CallbackBox> box)
      : audio_(std::move(audio)), device_(device), box_(std::move(box)) {}
  // Closing waits for a running callback, so the box outlives every call into it.
  ~SdlStream() override { SDL_CloseAudioDevice(device_); }

 private:
  std::shared_ptr<SdlAudio> audio_;
  SDL_AudioDeviceID device_;
  std::unique_ptr<CallbackBox> box_;
};

class SdlBackend : public AudioBackend {
 public:
  SdlBackend() : audio_(std::make_shared<SdlAudio>()) {}

  std::optional<OutputConfig> default_output_config() override {
    if (!audio_->ok()) return std::nullopt;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0) return config_of(spec);
    // A driver that cannot tell its default: open the default device allowing any change and
    // take what it chose.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    SDL_AudioSpec have{};
    // The probe is closed without being unpaused, so it plays nothing; it is opened just to fill
    // in `have`.
    const SDL_AudioDeviceID probe =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (probe == 0) return std::nullopt;
    SDL_CloseAudioDevice(probe);
    return config_of(have);
  }

  std::expected<std::unique_ptr<AudioStream>, std::string> start_stream(
      const OutputConfig& config, SharedMixer mixer) override {
    if (config.format != SampleFormat::F32 && config.format != SampleFormat::I16) {
      return std::unexpected(kq::format("unsupported sample format {}", config.format));
    }
    if (!audio_->ok()) return std::unexpected(std::string(SDL_GetError()));
    auto box = std::make_unique<CallbackBox>(
        CallbackBox{new_output_callback_state(std::move(mixer), config.channels), config.format});
    SDL_AudioSpec want{};
    // SDL takes the rate as a signed int, so a rate above its maximum is held there instead of
    // turning negative.
    want.freq = static_cast<int>(std::min<std::uint32_t>(config.sample_rate, 0x7FFFFFFF));
    want.format = config.format == SampleFormat::F32 ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::min<std::uint16_t>(config.channels, 255));
    want.samples = 0;  // the library's default buffer size
    want.callback = render;
    want.userdata = box.get();
    SDL_AudioSpec have{};
    // With no changes allowed, SDL converts to the hardware's format itself, and render gets the
    // format asked for in `want`.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return std::unexpected(std::string(SDL_GetError()));
    // SDL opens a device paused. Callbacks may run from here on, and moving `box` below does not
    // disturb them because the box itself stays where it is.
    SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlStream>(audio_, device, std::move(box));
  }

 private:
  std::shared_ptr<SdlAudio> audio_;
};

class NullBackend : public AudioBackend {
 public:
  std::optional<OutputConfig> default_output_config() override { return std::nullopt; }
  std::expected<std::unique_ptr<AudioStream>, std::string> start_stream(const OutputConfig&,
                                                                        SharedMixer) override {
    return std::unexpected(std::string("no audio output device"));
  }
};

}  // namespace

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
      return "i8";
    case SampleFormat::I16:
      return "i16";
    case SampleFormat::I32:
      return "i32";
    case SampleFormat::U8:
      return "u8";
    case SampleFormat::U16:
      return "u16";
    case SampleFormat::F32:
      return "f32";
    case SampleFormat::Other:
      break;
  }
  return "unknown";
}

void display_fmt(std::string& out, SampleFormat format) { out += sample_format_name(format); }

std::unique_ptr<AudioBackend> sdl_audio_backend() { return std::make_unique<SdlBackend>(); }
std::unique_ptr<AudioBackend> null_audio_backend() { return std::make_unique<NullBackend>(); }

}  // namespace kq::engine
