#pragma once
// The audio-input pieces of the movie decoder's filter: one stream's input selector and the
// pan terms that feed its channels into the merged inputs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kq::alpha {

struct DecoderAudioStream {
  std::uint32_t id = 0;
  std::vector<std::string_view> channels;  // the 5.1 names it feeds, in order
};

// Whether `name` is one of the 5.1 channel names the movie player's stream table uses (FL, FR,
// FC, LFE, BL, BR). Only those reach the decoder's filter text.
bool is_decoder_channel_name(std::string_view name);

// Appends "[0:a:i:<id>]" to `inputs` and "<channel>=c<counter + k>" for the stream's k-th
// channel to `channel_map`, then adds the channel count to `counter`. A stream naming any other
// channel changes nothing and gives false.
bool ffmpeg_audio_input_spec(std::uint32_t& counter, const DecoderAudioStream& stream,
                             std::string& inputs, std::vector<std::string>& channel_map);

}  // namespace kq::alpha
