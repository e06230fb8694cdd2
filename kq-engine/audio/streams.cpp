/*
 * Finds the stream banks for voice, music and ambience by walking the archive blocks whose path
 * matches, decoding each and picking entries by type tag and bank name. The results pair each
 * index with the place of its stream file, which is not opened here. A block that cannot be read
 * ends the search with an error, while an entry that does not parse is skipped. A bank still
 * missing after the walk is an error too.
 */
#include "kq-engine/audio/streams.hpp"

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/wad.hpp"

namespace kq::engine {
namespace {

// Indexed by the value of VoiceReaction, so the order must match the enum.
constexpr std::array<std::string_view, 5> kReactionNames = {"Kill", "Wreck", "Hurt", "Down", "Vehicle"};

// The entry of `dir` named `name` without regard to case, else the plain join (a file that is
// not there yet is reported when it is opened).
std::filesystem::path entry_or_join(const std::filesystem::path& dir, std::string_view name) {
  if (auto found = find_entry(dir, name)) return *found;
  return dir / name;
}

AssetError io_error(const std::filesystem::path& path, std::errc code, std::string message) {
  return AssetError{AssetError::Io{path, assets::IoError{std::make_error_code(code), std::move(message)}}};
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text. The replacement .english.pws itself contains .pws,
  // so starting again at the same place would never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One block of an archive as a directory over its decoded bytes, which `bytes` keeps.
std::expected<assets::BlockDirectory, AssetError> read_directory(assets::WadArchive& archive, std::uint32_t block,
                                                                 std::vector<std::uint8_t>& bytes) {
  auto read = assets::read_wad_block(archive, block);
  if (!read) return std::unexpected(AssetError{AssetError::Wad{std::move(read.error())}});
  // Replaces the previous block's bytes, so a directory from an earlier call must no longer be
  // used.
  bytes = std::move(*read);
  auto dir = assets::read_block_directory(bytes);
  if (!dir) return std::unexpected(AssetError{AssetError::Block{dir.error()}});
  return std::move(*dir);
}

}  // namespace

std::string_view voice_reaction_name(VoiceReaction r) {
  const auto i = static_cast<std::size_t>(r);
  return i < kReactionNames.size() ? kReactionNames[i] : std::string_view("?");
}

void display_fmt(std::string& out, VoiceReaction r) { out += voice_reaction_name(r); }

void debug_fmt(DebugFormatter& f, VoiceReaction r) { f.unit(voice_reaction_name(r)); }

bool is_bare_file_name(std::string_view name) {
  // The two dot names hold none of the characters searched for below, so they need their own test.
  // The length of 4 is given with that set because it ends in a NUL, which a plain literal would
  // drop.
  if (name.empty() || name == "." || name == "..") return false;
  // '/' and '\' separate folders, ':' names a drive or a stream on Windows, and a NUL would
  // end the name early in the system's own calls.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::expected<VoiceStreams, AssetError> open_voice_streams(const std::filesystem::path& data_folder) {
  const auto archive_file = entry_or_join(data_folder, kVoiceArchive);
  auto file = assets::open_wad_file(archive_file, 8192);
  if (!file) return std::unexpected(AssetError{AssetError::Io{archive_file, file.error()}});
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(AssetError{AssetError::Wad{std::move(archive.error())}});

  std::vector<assets::SoundDefinitions> tables;
  std::optional<assets::StreamBank> index;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t b = 0; b < archive->blocks.size(); ++b) {
    const std::string path = archive->blocks[b].path;
    const bool voice_resident = path.find("vo_resident") != std::string::npos;
    // Tested before decoding, so other blocks cost no more than a look at their path.
    if (!voice_resident && path.find("\\resident_P") == std::string::npos) continue;
    auto dir = read_directory(*archive, b, bytes);
    if (!dir) return std::unexpected(std::move(dir.error()));
    for (const auto& entry : dir->entries) {
      // Definition tables count only in vo_resident blocks, a stream bank in either kind.
      if (entry.type == kSoundDefinitionTag && voice_resident) {
        if (auto table = assets::read_voice_file(assets::block_bytes(*dir, entry))) tables.push_back(std::move(*table));
      } else if (entry.type == kStreamBankTag) {
        auto bank = assets::read_adpcm_stream_bank(assets::block_bytes(*dir, entry));
        // With several matches the last one wins.
        if (bank && bank->stream_file.starts_with(kVoiceIndexPrefix)) index = std::move(*bank);
      }
    }
  }
  if (!index) return std::unexpected(io_error(archive_file, std::errc::no_such_file_or_directory, "no voice stream index"));

  // The name comes from the archive: it may only name a file of the audio folder itself.
  std::string name = replace_all(index->stream_file, ".pws", ".english.pws");
  // Tested after the rename, on the name that is joined. vo_stream/../x.pws would pass the prefix
  // test above but fails here for its slash.
  if (!is_bare_file_name(name)) {
    return std::unexpected(io_error(archive_file, std::errc::invalid_argument,
                                    kq::format("voice stream file name {:?} is not a bare file name", name)));
  }
  const auto folder = entry_or_join(data_folder, kAudioFolder);
  // replace_all worked on a copy, so index.stream_file keeps the name without .english in it.
  return VoiceStreams{entry_or_join(folder, name), std::move(*index), std::move(tables)};
}

std::expected<MusicStreams, AssetError> open_music_streams(const GameInstall& install, AssetStore& store) {
  std::optional<assets::StreamBank> music, ambience;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t b = 0; b < store.archive.blocks.size(); ++b) {
    const std::string path = store.archive.blocks[b].path;
    // Either word anywhere in the path is enough, and the two banks may lie in different blocks.
    if (path.find("music") == std::string::npos && path.find("sound_resident") == std::string::npos) continue;
    auto dir = read_directory(store.archive, b, bytes);
    if (!dir) return std::unexpected(std::move(dir.error()));
    for (const auto& entry : dir->entries) {
      if (entry.type != kStreamBankTag) continue;
      auto bank = assets::read_adpcm_stream_bank(assets::block_bytes(*dir, entry));
      if (!bank) continue;
      // The whole name must match, case included; a later bank of the same name replaces an
      // earlier one.
      if (bank->stream_file == kAmbienceBankName) {
        ambience = std::move(*bank);
      } else if (bank->stream_file == kMusicBankName) {
        music = std::move(*bank);
      }
    }
  }
  // Both banks are required; if both are missing, only music is reported.
  if (!music) {
    return std::unexpected(io_error(archive_path(install), std::errc::no_such_file_or_directory, "no music stream bank"));
  }
  if (!ambience) {
    return std::unexpected(
        io_error(archive_path(install), std::errc::no_such_file_or_directory, "no ambience stream bank"));
  }
  return MusicStreams{std::move(*music), std::move(*ambience), entry_or_join(install.data, kAudioFolder)};
}

}  // namespace kq::engine
