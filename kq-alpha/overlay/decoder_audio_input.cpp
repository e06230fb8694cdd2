/*
 * Builds the decoder's audio filter text one stream at a time. The caller's counter carries the
 * next free merged channel from call to call, so the streams must be added in the order they are
 * merged.
 */
#include "kq-alpha/overlay/decoder_audio_input.hpp"

#include <algorithm>

#include "kq-core/text.hpp"

namespace kq::alpha {

bool is_decoder_channel_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {"FL", "FR", "FC", "LFE", "BL", "BR"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool ffmpeg_audio_input_spec(std::uint32_t& counter, const DecoderAudioStream& stream,
                             std::string& inputs, std::vector<std::string>& channel_map) {
  // Filter syntax in a channel name would change the decoder's filter graph.
  if (!std::all_of(stream.channels.begin(), stream.channels.end(), is_decoder_channel_name))
    return false;
  inputs += kq::format("[0:a:i:{}]", stream.id);
  // With the counter at 2, channels FC and LFE give "FC=c2" and "LFE=c3", and the counter moves on
  // to 4.
  for (std::size_t k = 0; k < stream.channels.size(); ++k)
    channel_map.push_back(kq::format("{}=c{}", stream.channels[k], counter + k));
  counter += static_cast<std::uint32_t>(stream.channels.size());
  return true;
}

}  // namespace kq::alpha
