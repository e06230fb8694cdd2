#pragma once
// The stream sources of long sounds: the voice streams indexed from the voice-over archive and
// the music and ambience streams indexed from the main archive. Only the indexes are read here;
// the ADPCM data stays in the stream files of the install's audio folder until a sound loader
// reads one stream.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/sound/sound.hpp"
#include "kq-assets/sound/voice.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::engine {

// Block directory tags of the two sound formats found in the archives.
inline constexpr assets::NameHash kStreamBankTag = 0xF753F6D0;
inline constexpr assets::NameHash kSoundDefinitionTag = 0x9F8BCA10;

inline constexpr std::string_view kVoiceArchive = "English.wad";
inline constexpr std::string_view kAudioFolder = "Audios";
inline constexpr std::string_view kMusicBankName = "music.pws";
inline constexpr std::string_view kAmbienceBankName = "ambience.pws";
inline constexpr std::string_view kVoiceIndexPrefix = "vo_stream";

struct VoiceStreams {
  std::filesystem::path stream_path;  // the stream file inside the audio folder
  assets::StreamBank index;           // the bank whose name begins with "vo_stream"
  std::vector<assets::SoundDefinitions> resident_tables;
};

struct MusicStreams {
  assets::StreamBank music;     // "music.pws"
  assets::StreamBank ambience;  // "ambience.pws"
  std::filesystem::path folder;  // where both stream files lie
};

// What the hero reacts to with a voice line; the codes are the variant order.
enum class VoiceReaction : std::uint8_t { Kill, Wreck, Hurt, Down, Vehicle };
std::string_view voice_reaction_name(VoiceReaction r);
void display_fmt(std::string& out, VoiceReaction r);
void debug_fmt(DebugFormatter& f, VoiceReaction r);

// Whether a name read from an archive may be opened as a file of a known folder: it must name
// an entry of that folder itself, never a path.
bool is_bare_file_name(std::string_view name);

// Reads the voice-over archive of the data folder: the resident voice tables and the voice
// stream index, and where the stream file lies.
std::expected<VoiceStreams, AssetError> open_voice_streams(const std::filesystem::path& data_folder);

// Finds the music and ambience stream banks in the main archive.
std::expected<MusicStreams, AssetError> open_music_streams(const GameInstall& install, AssetStore& store);

}  // namespace kq::engine
