#pragma once
// The small island's game sounds, added when its options ask for them: the voice-over archive
// with the hero sets, a Chatter table, a mission line and the voice stream index; the music
// and ambience stream banks with their stream files; an "ambience" table with a bed and a
// layer; a "Sounds" table with one gun; a rifle shot bank and an engine bank of named loops.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace small_island {
// The voice-over archive: "vo_Lyn" (Rosalyn) says one Kill line (stream 0); the villagers'
// Chatter table holds one bark (stream 1, heard 2 to 40 m); "vo_mission" holds the scripts'
// line "island_hello" (stream 2). Each stream is one ADPCM block of a loud wave.
inline constexpr NameHash kHeroSet = hash_name("vo_Lyn");
inline constexpr std::uint32_t kKillLine = 0xdcad44ab;
inline constexpr NameHash kChatterTable = hash_name("vo_villager");
inline constexpr NameHash kMissionTable = hash_name("vo_mission");
// The first soldier's bark table, the villagers' bark (stream 1) heard 2 to 60 m.
inline constexpr std::uint32_t kSoldierBarks = 0x50787bff;
inline constexpr NameHash kHelloLine = hash_name("island_hello");
inline constexpr std::uint32_t kVoiceStreams = 3;
// "music.pws" holds two tracks (ids 900, 901), "ambience.pws" one bed (id 950).
inline constexpr std::uint32_t kMusicTracks = 2;
inline constexpr std::uint32_t kFirstTrack = 900, kBedStream = 950;
// The "ambience" table: cue kAmbienceCue has its bed at 0.8 and one layer of "amb_birds"
// every 5 s, heard 5 to 60 m at 0.7.
inline constexpr NameHash kAmbienceTable = hash_name("ambience");
inline constexpr std::uint32_t kAmbienceCue = 0x51A000;
inline constexpr NameHash kBirdsBank = hash_name("amb_birds");
// The "Sounds" table: the set "rifle" fires the sample asset "wpn_rifle_shot".
inline constexpr NameHash kRifleSet = hash_name("rifle");
inline constexpr NameHash kRifleShot = hash_name("wpn_rifle_shot");
// "veh_jeep": an idle loop (a 60 Hz sine of 2 s) and a start sound.
inline constexpr NameHash kJeepBank = hash_name("veh_jeep");
// With car_sounds: "veh_4cylindernew", the parked car's bank: an idle loop (a 90 Hz sine of
// 2 s) and a start sound; and her Vehicle line (stream 0) in "vo_Lyn".
inline constexpr NameHash kCarEngineBank = hash_name("veh_4cylindernew");
inline constexpr std::uint32_t kVehicleLine = 0x84b6cf3b;
// With rotor_sounds: "veh_helicoptermedium", the bank a delivery aircraft without one of its
// own sounds with: an idle loop (a 120 Hz sine of 2 s) and a high loop (a 240 Hz one).
inline constexpr NameHash kRotorBank = hash_name("veh_helicoptermedium");
}  // namespace small_island

struct IslandSoundAsset {
  std::string name;
  NameHash type = 0;
  std::vector<std::uint8_t> bytes;
};

// The main archive's sound assets, each in a block of its own; with `car_sounds` the parked
// car's engine bank too, with `rotor_sounds` the aircraft's.
std::vector<IslandSoundAsset> island_sound_assets(bool car_sounds = false,
                                                  bool rotor_sounds = false);
// The block holding the music and ambience stream banks (found by its path, no asset row).
WadBlockSpec island_stream_block();
// "English.wad" and the stream files of the "Audios" folder, in the data folder; with
// `car_sounds` her voice set holds her Vehicle line.
void write_island_sound_files(const std::filesystem::path& data_folder, bool car_sounds = false);
// The small island with its sounds as the install in `folder`; the archive's path.
std::filesystem::path write_small_island_with_sounds(const std::filesystem::path& folder);

}  // namespace kq::assets::testing
