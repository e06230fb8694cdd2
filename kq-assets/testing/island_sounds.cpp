/*
 * Builds the sounds as byte vectors: records and sample entries are packed into definition or wave
 * banks, which go into asset lists, blocks or files. A streamed sound is split in two, with its
 * index made by stream_bank and placed in a block while the sample bytes are written to the
 * "Audios" folder. The two halves share no data, only the stream counts and the 36-byte block
 * size, so a change to one has to be made in the other. Banks and the tables that name them meet
 * through ids, mostly name hashes.
 */
#include "kq-assets/testing/island_sounds.hpp"

#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-assets/testing/voice_file_builder.hpp"

namespace kq::assets::testing {
namespace {

using namespace small_island;

// Asset types: sound definitions go out under kCueTable, and both PCM banks and stream banks under
// kWavebank, so the type alone does not tell those two apart.
constexpr NameHash kCueTable = 0x9F8BCA10, kWavebank = 0xF753F6D0;

// A single-take sound record: id, kind, gain at 16, distances at 24 and 28, its variant
// (table id, stream or take, third word) at 52.
std::vector<std::uint8_t> sound_record(std::uint32_t id, std::uint32_t kind, float gain, float min,
                                       float max, std::uint32_t table, std::uint32_t take,
                                       std::uint32_t third = 0) {
  // The zero words keep the later fields at their offsets. The 20 zero bytes fill 32 to 51, so the
  // variant starts at 52 and a record is 64 bytes long.
  ByteWriter w;
  w.u32(id).u32(kind).u32(0).u32(0).f32(gain).u32(0).f32(min).f32(max).zeros(20);
  w.u32(table).u32(take).u32(third);
  return w.take();
}

// `id` is the table's own id, which callers also use as the asset or block entry name or in the
// records' variants. An empty `region` stands for a table without cues.
std::vector<std::uint8_t> definitions(std::uint32_t id,
                                      const std::vector<std::vector<std::uint8_t>>& records,
                                      const std::vector<std::uint8_t>& region = {}) {
  return bank_file(voice_definitions_data(id, records, region));
}

// `rate` must be the rate the samples were made for, or the sound plays at another pitch and
// length. The engine loops are made at 8000 and so pass 8000 here as well.
BankEntry pcm(std::uint32_t id, const std::vector<std::int16_t>& samples,
              std::uint32_t rate = 22050) {
  return pcm_entry(id, 1, rate, samples);
}

// The sample count is cut to a whole number: 2 s at 8000 gives 16000 samples. `amplitude` has to
// stay within 32767 for the cast to 16 bits to hold the peaks. The engine loops last a whole
// number of periods (60 Hz for 2 s is 120), so their end meets their start without a jump.
std::vector<std::int16_t> sine(double hz, double seconds, std::uint32_t rate, double amplitude) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return s;
}

// `count` mono streams of one silent ADPCM block each, with ids from `first`.
std::vector<std::uint8_t> stream_bank(const std::string& file, std::uint32_t count,
                                      std::uint32_t first) {
  // The entries carry no samples, only where they lie: stream i is 36 bytes long at 36 * i, so the
  // second music track (id 901) starts at byte 36 of "music.pws". The stream file must hold at
  // least `count` blocks laid end to end.
  std::vector<BankEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    entries.push_back(BankEntry{.id = first + i,
                                .channels = 1,
                                .codec = 4,
                                .sample_rate = 22050,
                                .length = 36,
                                .frames_or_decoded = 128,
                                .extra = 36 * i,
                                .data = {}});
  }
  return bank_file(stream_bank_data(file, entries));
}

// The ambience cue: its header, then one element per sound record (interval, chance).
std::vector<std::uint8_t> ambience_region() {
  // The fifth word of each element (0 and 1) is the position of its record in the list
  // island_sound_assets passes to definitions: the bed first, then the layer. Reordering those
  // records means renumbering here.
  ByteWriter w;
  w.u32(kAmbienceCue).u32(0x100).f32(1.0f).f32(5.0f);
  w.u32(1).f32(1.0f).u32(16).u32(kAmbienceTable).u32(0).f32(1.0f);  // the bed
  w.u32(1).f32(5.0f).u32(16).u32(kAmbienceTable).u32(1).f32(1.0f);  // the layer
  return w.take();
}

// Replaces a file already there. The stream is a temporary, closed at the end of the statement, so
// the bytes are out of its buffer when this returns.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// The optional banks are appended after the five fixed assets, so the places of those five do not
// depend on the flags.
std::vector<IslandSoundAsset> island_sound_assets(bool car_sounds, bool rotor_sounds) {
  std::vector<IslandSoundAsset> out;
  // The bed's variant points at stream 0, the layer's at take 0 of the "amb_birds" bank added
  // next. The layer's third word is a float stored by its bits, hence the bit_cast: a plain
  // conversion of 1.0f would store the integer 1.
  out.push_back(
      {"ambience", kCueTable,
       definitions(kAmbienceTable,
                   {sound_record(hash_name("amb_bed"), 0, 0.8f, 4, 250, kAmbienceTable, 0),
                    sound_record(hash_name("amb_layer"), 0, 0.7f, 5, 60, kBirdsBank, 0,
                                 std::bit_cast<std::uint32_t>(1.0f))},
                   ambience_region())});
  // A constant level of 3000 for 0.1 s (2205 samples at 22050).
  out.push_back({"amb_birds", kWavebank,
                 bank_file(pcm_bank_data({pcm(0xB1D, std::vector<std::int16_t>(2205, 3000))}))});
  // One row leads from the set and event to kRifleShot. The same hash is the id of the entry in
  // the bank below and the hash of that bank's asset name, so the three must change together.
  TableBuilder sounds;
  sounds.columns = {{"SoundSet", 1}, {"EventHandle", 1}, {"Param", 1}, {"SoundID", 1}};
  sounds.rows = {{kRifleSet, hash_name("weapon_fire"), 0x27DE7135u, kRifleShot}};
  out.push_back({"Sounds", hash_name("typedtable"), sounds.build()});
  out.push_back({"wpn_rifle_shot", kWavebank,
                 bank_file(pcm_bank_data({pcm(kRifleShot, sine(440, 0.2, 22050, 8000))}))});
  // Entry ids are hashes of the bank's name followed by "_idle_loop" or "_start"; the car's bank
  // follows the same pattern.
  out.push_back(
      {"veh_jeep", kWavebank,
       bank_file(pcm_bank_data(
           {pcm(hash_name("veh_jeep_idle_loop"), sine(60, 2.0, 8000, 12000), 8000),
            pcm(hash_name("veh_jeep_start"), std::vector<std::int16_t>(800, 100), 8000)}))});
  if (car_sounds) {
    out.push_back(
        {"veh_4cylindernew", kWavebank,
         bank_file(pcm_bank_data(
             {pcm(hash_name("veh_4cylindernew_idle_loop"), sine(90, 2.0, 8000, 12000), 8000),
              pcm(hash_name("veh_4cylindernew_start"), std::vector<std::int16_t>(800, 100),
                  8000)}))});
  }
  // This bank has a second loop, "_hi_loop", in place of a start sound.
  if (rotor_sounds) {
    out.push_back(
        {"veh_helicoptermedium", kWavebank,
         bank_file(pcm_bank_data(
             {pcm(hash_name("veh_helicoptermedium_idle_loop"), sine(120, 2.0, 8000, 12000), 8000),
              pcm(hash_name("veh_helicoptermedium_hi_loop"), sine(240, 2.0, 8000, 12000),
                  8000)}))});
  }
  return out;
}

// Each file name is given twice, hashed as the entry's name and as text inside the bank, and the
// two must agree.
WadBlockSpec island_stream_block() {
  return block_spec("data\\sound\\music_resident.block",
                    {BlockEntry{hash_name("music.pws"), kWavebank, 0,
                                stream_bank("music.pws", kMusicTracks, kFirstTrack)},
                     BlockEntry{hash_name("ambience.pws"), kWavebank, 0,
                                stream_bank("ambience.pws", 1, kBedStream)}});
}

void write_island_sound_files(const std::filesystem::path& data, bool car_sounds) {
  const std::uint32_t chatter = 0xfa0b8dbc;
  std::vector<std::vector<std::uint8_t>> hero_lines{
      sound_record(kKillLine, 0, 1.0f, 4, 250, kHeroSet, 0)};
  // The Vehicle line uses take 0 like the Kill line, so both play the same stream and
  // kVoiceStreams stays the same.
  if (car_sounds) hero_lines.push_back(sound_record(kVehicleLine, 0, 1.0f, 4, 250, kHeroSet, 0));
  WadBuilder voices;
  // The last words of the records are takes of "vo_stream.pws": 0 for her lines, 1 for both bark
  // tables, 2 for the mission line. kVoiceStreams must stay above the highest of them. The stream
  // ids run from 800 to 802.
  voices.add_block(block_spec(
      "audio\\vo_resident_P0",
      {BlockEntry{kHeroSet, kCueTable, 0, definitions(kHeroSet, hero_lines)},
       BlockEntry{
           kChatterTable, kCueTable, 0,
           definitions(kChatterTable, {sound_record(1, chatter, 0.9f, 2, 40, kChatterTable, 1)})},
       BlockEntry{
           kSoldierBarks, kCueTable, 0,
           definitions(kSoldierBarks, {sound_record(1, chatter, 1.0f, 2, 60, kSoldierBarks, 1)})},
       BlockEntry{kMissionTable, kCueTable, 0,
                  definitions(kMissionTable,
                              {sound_record(kHelloLine, 0, 1.0f, 4, 250, kMissionTable, 2)})},
       BlockEntry{hash_name("vo_stream.pws"), kWavebank, 0,
                  stream_bank("vo_stream.pws", kVoiceStreams, 800)}}));
  write_bytes(data / "English.wad", voices.build());
  // Each stream one ADPCM block: no start value, a middling step, then codes that swing the
  // wave up and down, so that what plays is heard in the mix.
  std::vector<std::uint8_t> loud_block(36, 0x7F);
  // An IMA ADPCM block opens with a 16-bit start value, a step index and a zero byte. Index 40
  // lies about midway in the range 0 to 88. Each 0x7F after it holds the codes F and 7, the
  // largest step down and the largest step up.
  loud_block[0] = loud_block[1] = loud_block[3] = 0;
  loud_block[2] = 40;
  auto blocks = [&](std::uint32_t n) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < n; ++i)
      out.insert(out.end(), loud_block.begin(), loud_block.end());
    return out;
  };
  // The counts are those given to stream_bank, which makes the files 108, 72 and 36 bytes long.
  // The voice file has the language in its name, while its bank is called "vo_stream.pws".
  write_bytes(data / "Audios" / "vo_stream.english.pws", blocks(kVoiceStreams));
  write_bytes(data / "Audios" / "music.pws", blocks(kMusicTracks));
  write_bytes(data / "Audios" / "ambience.pws", blocks(1));
}

}  // namespace kq::assets::testing
