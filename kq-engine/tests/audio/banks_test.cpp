/*
 * Checks the path from a game archive on disk to the sounds picked from it: asset paths are
 * reduced to name keys, bank assets are loaded and grouped under those keys, and the standard
 * sounds are chosen from the groups by traits such as length, channels and level. The archive
 * tests build a WAD in memory and write it into a TempDir before loading. The cue tests use tables
 * made in code or read from such an archive, and check whether an id resolves to layers, a stream,
 * nothing or a missing entry.
 */
#include "kq-engine/audio/banks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <thread>
#include <vector>

#include "kq-assets/testing/voice_file_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/audio/cues.hpp"
#include "kq-engine/tests/audio/audio_fixtures.hpp"
#include "kq-engine/tests/audio/bank_fixtures.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;
using kq::engine::testing::add_bank;
using kq::engine::testing::constant_sound;
using kq::engine::testing::TempDir;
using kq::engine::testing::write_install;
namespace kt = kq::assets::testing;

// A sound of `seconds` at 1000 Hz whose level is `value`.
PcmSound timed(std::uint32_t key, float seconds, std::int16_t value = 1000,
               std::uint16_t channels = 1) {
  // At 1000 Hz a frame is one millisecond, so 0.5 s gives 500 frames and 0.0 s gives an empty
  // sound. Stereo doubles the samples but not the length.
  return constant_sound(value, static_cast<std::size_t>(seconds * 1000), 1000, channels, key);
}

TEST(AssetNameKey, NameKeys) {
  // The key is the lower-case file name without folder or extension, and both slash kinds end a
  // folder. The _P and _Q suffix goes only when numbers follow, so amb_P1_Qx keeps it. The dot in
  // dir.v2 belongs to a folder and must not be taken for the start of an extension.
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"sound\\banks\\WPN_AssaultRifle.wavebank", "wpn_assaultrifle"},
      {"a/b/amb_jungle_P12_Q3.bin", "amb_jungle"},
      {"amb_jungle_p1_q2", "amb_jungle"},
      {"amb_P1_Qx", "amb_p1_qx"},
      {"veh_jeep", "veh_jeep"},
      {"dir.v2\\plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_name_key(c.path), c.key) << c.path;
}

TEST(BankLoading, ByHashSortsAndAppendsByName) {
  TempDir dir;
  kt::WadBuilder wad;
  add_bank(wad, "sound\\veh_jeep_P1_Q1.wavebank", {timed(1, 1.0f), timed(2, 1.0f)});
  add_bank(wad, "sound\\amb_jungle.wavebank", {timed(3, 1.0f)});
  add_bank(wad, "sound\\veh_jeep_P1_Q2.wavebank", {timed(4, 1.0f, 5, 2)});
  wad.add_asset("sound\\veh_jeep_other", "soundbank", {1, 2, 3});  // another type
  auto store = open_game_archive(write_install(dir, wad));
  ASSERT_TRUE(store.has_value());
  // The wanted order is the reverse of the expected one. amb_jungle is second both here and in the
  // archive, yet it must come out first.
  const kq::assets::NameHash wanted[] = {hash_name("veh_jeep"), hash_name("amb_jungle")};
  auto banks = load_bank_samples(*store, wanted);
  ASSERT_TRUE(banks.has_value()) << kq::display(banks.error());
  ASSERT_EQ(banks->size(), 2u);
  EXPECT_EQ((*banks)[0].name, "amb_jungle");
  EXPECT_EQ((*banks)[1].name, "veh_jeep");
  ASSERT_EQ((*banks)[1].sounds.size(), 3u);
  // The Q2 asset shares the key veh_jeep with the Q1 asset, so its sound lands behind keys 1 and 2
  // in the same bank.
  EXPECT_EQ((*banks)[1].sounds[2].key, 4u);
  EXPECT_EQ((*banks)[1].sounds[2].channels, 2);
  // sample_count counts values over all channels: 1000 stereo frames are 2000 samples.
  EXPECT_EQ((*banks)[1].sounds[2].sample_count(), 2000u);
  // The result points at the element inside the vector, so it is valid only while the vector stays
  // unchanged.
  EXPECT_EQ(find_bank(*banks, hash_name("veh_jeep")), &(*banks)[1]);
  EXPECT_EQ(find_bank(*banks, 5), nullptr);
  EXPECT_EQ(bank_sounds_by_name(*banks, "amb_jungle").size(), 1u);
  // This lookup compares the name as given and does not lower its case, unlike asset_name_key.
  EXPECT_TRUE(bank_sounds_by_name(*banks, "AMB_JUNGLE").empty());
}

TEST(BankLoading, ByNameMatchesSubstrings) {
  TempDir dir;
  kt::WadBuilder wad;
  add_bank(wad, "sound\\wpn_rpg_extra.wavebank", {timed(1, 1.0f)});
  add_bank(wad, "wpn", {timed(2, 1.0f)});
  auto store = open_game_archive(write_install(dir, wad));
  ASSERT_TRUE(store.has_value());
  // Both names occur in wpn_rpg_extra. An exact match would have chosen the second one, so the
  // expected bank name tells the two rules apart.
  const std::string_view names[] = {"wpn_rpg", "wpn_rpg_extra"};
  auto banks = load_named_bank_samples(*store, names);
  ASSERT_TRUE(banks.has_value());
  // The first wanted name that matches names the bank; "wpn" is shorter than every name.
  ASSERT_EQ(banks->size(), 1u);
  EXPECT_EQ((*banks)[0].name, "wpn_rpg");
  EXPECT_EQ((*banks)[0].sounds[0].key, 1u);
}

TEST(BankLoading, BrokenBlocksAndDirectories) {
  TempDir dir;
  kt::WadBuilder wad;
  // The block is put together by hand because it needs two bank entries under one asset.
  kt::WadBlockSpec b;
  b.path = "sound\\veh_jeep";
  // A bank block that does not read is skipped; a good one beside it still loads.
  b.entries.push_back(kt::BlockEntry{hash_name("x"), kSoundBankType, 0, {1, 2, 3, 4}});
  b.entries.push_back(kt::BlockEntry{hash_name("y"), kSoundBankType, 0,
                                     kq::engine::testing::bank_bytes({timed(9, 1.0f)})});
  const auto block = wad.add_block(b);
  // The asset record refers to its block by the index add_block returned, so the block has to be
  // added first.
  wad.assets.push_back(kt::WadAssetSpec{hash_name("veh_jeep"), wad.type_index("wavebank"), block});
  auto store = open_game_archive(write_install(dir, wad));
  ASSERT_TRUE(store.has_value());
  const kq::assets::NameHash wanted[] = {hash_name("veh_jeep")};
  auto banks = load_bank_samples(*store, wanted);
  ASSERT_TRUE(banks.has_value());
  ASSERT_EQ((*banks)[0].sounds.size(), 1u);
  EXPECT_EQ((*banks)[0].sounds[0].key, 9u);

  TempDir bad;
  kt::WadBuilder broken;
  kt::WadBlockSpec c;
  c.path = "veh_jeep";
  // Here the container itself is filler, not just one entry in it. The archive still opens, and
  // the error only appears when the bank is loaded.
  c.container = std::vector<std::uint8_t>(64, 0xAB);
  const auto cb = broken.add_block(c);
  broken.assets.push_back(
      kt::WadAssetSpec{hash_name("veh_jeep"), broken.type_index("wavebank"), cb});
  auto broken_store = open_game_archive(write_install(bad, broken));
  ASSERT_TRUE(broken_store.has_value());
  EXPECT_FALSE(load_bank_samples(*broken_store, wanted).has_value());
}

// Lengths and levels sit on both sides of the limits the picks use: 0.5 s against 0.6 s for the
// rifle, 3.0 s against 3.1 s for artillery, 8.0 s against 8.1 s for ambience. PickedByMeasure and
// NoArchive both depend on these values, so a change here can move a pick or the probe's count.
kt::WadBuilder standard_archive() {
  kt::WadBuilder wad;
  add_bank(wad, "sound\\wpn_assaultrifle.wavebank",
           {timed(1, 0.3f, 9000), timed(2, 0.3f, 20000, 2), timed(3, 0.6f, 30000),
            timed(4, 0.5f, 5000), timed(5, 0.5f, 5000), timed(6, 0.0f, 32000)});
  add_bank(wad, "sound\\wpn_rpg.wavebank", {timed(10, 1.0f, 100, 2), timed(11, 1.5f, 30000)});
  add_bank(wad, "sound\\support_artillery.wavebank", {timed(20, 3.0f, 500), timed(21, 3.1f, 9000)});
  add_bank(wad, "sound\\wpn_tankgun.wavebank",
           {timed(30, 0.39f, 30000), timed(31, 4.0f, 200), timed(32, 2.0f, 100)});
  add_bank(wad, "sound\\amb_jungle.wavebank", {timed(40, 8.0f), timed(41, 8.1f), timed(42, 0.0f)});
  add_bank(wad, "sound\\bulding_destruct.wavebank",
           {timed(50, 1.0f, 30000), timed(0x9204A89A, 2.0f, 10)});
  return wad;
}

TEST(StandardSounds, PickedByMeasure) {
  TempDir dir;
  const auto install = write_install(dir, standard_archive());
  // The capture must exist before the load, since the log lines compared at the end are written
  // during it.
  kq::ScopedLogCapture log;
  const StandardSounds s = load_sound_banks(install);
  // Mono, under 0.6 s: the stereo and the 0.6 s sounds never count; of two equal the later wins.
  ASSERT_TRUE(s.rifle_shot.has_value());
  // Key 1 at level 9000 beats keys 4 and 5 at 5000. The louder keys 2, 3 and 6 are out for being
  // stereo, too long and empty.
  EXPECT_EQ(s.rifle_shot->key, 1u);
  ASSERT_TRUE(s.rocket_shot.has_value());
  EXPECT_EQ(s.rocket_shot->key, 10u);  // stereo may be the rocket
  ASSERT_TRUE(s.artillery.has_value());
  EXPECT_EQ(s.artillery->key, 20u);  // 3.0 s mono counts, 3.1 s does not
  ASSERT_TRUE(s.tank_gun.has_value());
  // Key 30 is by far the loudest but lasts only 0.39 s, so it loses. Key 31 leads key 32 in both
  // level and length.
  EXPECT_EQ(s.tank_gun->key, 31u);
  // No grenade launcher sound is found in this archive, and that gap does not stop the other
  // picks.
  EXPECT_FALSE(s.grenade_launcher_shot.has_value());
  ASSERT_TRUE(s.collapse.has_value());
  // This sound has level 10 and its neighbour 30000, so loudness does not decide the collapse.
  EXPECT_EQ(s.collapse->key, 0x9204A89Au);
  EXPECT_TRUE(s.city_ambience.empty());
  // The 8.0 s sound stays, while the 8.1 s one and the empty one are dropped.
  ASSERT_EQ(s.jungle_ambience.size(), 1u);
  EXPECT_EQ(s.jungle_ambience[0].key, 40u);
  // Keys are logged as eight hex digits, so key 31 reads 0000001f.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"sound: tank gun 0000001f (4.00 s)",
                                                   "sound: collapse 9204a89a (2.00 s)"}));
}

TEST(StandardSounds, EqualLevelsGoToTheLaterSound) {
  const SoundBank bank{"wpn_assaultrifle",
                       hash_name("wpn_assaultrifle"),
                       {timed(4, 0.5f, 5000), timed(5, 0.5f, 5000)}};
  TempDir dir;
  kt::WadBuilder wad;
  add_bank(wad, "wpn_assaultrifle", bank.sounds);
  const StandardSounds s = load_sound_banks(write_install(dir, wad));
  ASSERT_TRUE(s.rifle_shot.has_value());
  // With level and length the same, a later sound must replace the current best on a tie, not only
  // when it is louder.
  EXPECT_EQ(s.rifle_shot->key, 5u);
}

TEST(StandardSounds, NoArchive) {
  TempDir dir;
  kq::ScopedLogCapture log;
  EXPECT_EQ(probe_sound_banks(kq::engine::testing::empty_install(dir)), 0u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix. The text inside the brackets is left open, and only
  // the closing bracket is checked.
  EXPECT_EQ(lines[0].rfind("sound: no weapon or ambient sounds (", 0), 0u);
  EXPECT_EQ(lines[0].back(), ')');

  TempDir full;
  const auto install = write_install(full, standard_archive());
  kq::ScopedLogCapture probe;
  EXPECT_EQ(probe_sound_banks(install), 5u);
}

TEST(StandardSounds, TankGunProbe) {
  TempDir none;
  kq::ScopedLogCapture missing;
  load_tank_gun_sound(kq::engine::testing::empty_install(none));
  EXPECT_EQ(missing.text().rfind("sound: no tank gun (", 0), 0u);

  TempDir dir;
  kt::WadBuilder wad;
  // The bank exists but its one sound lasts 0.2 s, so the message differs from the one for a
  // missing archive.
  add_bank(wad, "wpn_tankgun", {timed(1, 0.2f)});
  const auto install = write_install(dir, wad);
  kq::ScopedLogCapture unfit;
  load_tank_gun_sound(install);
  EXPECT_EQ(unfit.text(), "sound: no tank gun shot in wpn_tankgun\n");
}

// A cue table made in code: two sounds, the second streamed (its variant carries the table id).
kq::assets::SoundDefinitions cue_table() {
  constexpr std::uint32_t kTable = 0x77;
  kq::assets::SoundDefinitions t;
  t.file_id = kTable;
  kq::assets::SoundSlot layered;
  layered.id = 0xA0;
  layered.triples = {{0x1, 10, 0}, {0x2, 11, 0}};
  // These fields hold the raw bits of floats: volume 0.5, nearest distance 4 and farthest distance
  // 90. Assigning the float directly would convert it to an integer and lose the value.
  layered.value16 = std::bit_cast<std::uint32_t>(0.5f);
  layered.value24 = std::bit_cast<std::uint32_t>(4.0f);
  layered.value28 = std::bit_cast<std::uint32_t>(90.0f);
  kq::assets::SoundSlot streamed;
  streamed.id = 0xB0;
  // The variant whose first number equals the table's own id marks the sound as streamed, and its
  // second number, 42, is the stream id.
  streamed.triples = {{0x3, 12, 0}, {kTable, 42, 0}};
  streamed.value16 = std::bit_cast<std::uint32_t>(0.75f);
  t.slots = {layered, streamed};
  t.index = {{0xA0, 0, 0, 0}, {0xB0, 1, 0, 0}};
  // An element holds table id, sound number, interval, chance and volume, in that order. The first
  // and last use intervals and chances outside the normal range to exercise the limits.
  t.cues.push_back({{{kTable, 0, 0.5f, 2.0f, 3.0f},
                     {0x99, 0, 5, 0.5f, 1},    // another table's element
                     {kTable, 7, 5, 0.5f, 1},  // no such sound
                     {kTable, 1, 0, 0, 1},     // the stream
                     {kTable, 1, 0, 0, 1},     // a later stream is ignored
                     {kTable, 0, 3.0f, -1.0f, 1}},
                    0xC0,
                    1.0f});
  t.cues.push_back({{{0x99, 0, 1, 1, 1}}, 0xC1, 1.0f});
  return t;
}

TEST(ResolveCue, Kinds) {
  const auto t = cue_table();
  const ResolvedCue cue = resolve_cue(t, 0xC0);
  EXPECT_EQ(cue.kind, CueKind::Stream);
  EXPECT_EQ(cue.stream_id, 42u);
  EXPECT_EQ(cue.stream_volume, 0.75f);
  EXPECT_EQ(cue.cue_id, 0xC0u);
  // Of six elements two become layers: the foreign one, the unknown sound and both stream elements
  // add none.
  ASSERT_EQ(cue.layers.size(), 2u);
  EXPECT_EQ(cue.layers[0].variants, t.slots[0].triples);
  EXPECT_EQ(cue.layers[0].interval, 1.0f);  // at least 1
  EXPECT_EQ(cue.layers[0].chance, 1.0f);    // clamped
  // The element's volume is multiplied by the sound's own: 3.0 * 0.5 = 1.5.
  EXPECT_EQ(cue.layers[0].volume, 1.5f);
  EXPECT_EQ(cue.layers[0].min_distance, 4.0f);
  EXPECT_EQ(cue.layers[0].max_distance, 90.0f);
  EXPECT_EQ(cue.layers[1].interval, 3.0f);
  EXPECT_EQ(cue.layers[1].chance, 0.0f);

  // A cue whose elements all belong elsewhere plays nothing.
  const ResolvedCue empty = resolve_cue(t, 0xC1);
  EXPECT_EQ(empty.kind, CueKind::Nothing);
  EXPECT_TRUE(empty.layers.empty());

  // An id that is no cue is looked up among the sounds. A streamed sound resolves to its stream, a
  // plain one to Nothing, and only an id found in neither gives Missing.
  const ResolvedCue stream_sound = resolve_cue(t, 0xB0);
  EXPECT_EQ(stream_sound.kind, CueKind::Stream);
  EXPECT_EQ(stream_sound.stream_id, 42u);
  const ResolvedCue plain_sound = resolve_cue(t, 0xA0);
  EXPECT_EQ(plain_sound.kind, CueKind::Nothing);
  EXPECT_TRUE(plain_sound.layers.empty());
  EXPECT_EQ(resolve_cue(t, 0xD0).kind, CueKind::Missing);
}

std::vector<std::uint8_t> definitions_file(std::uint32_t id) {
  return kt::bank_file(kt::voice_definitions_data(id, {}, {}));
}

TEST(CueTables, FirstIdWinsAndTheSlotReadsOnce) {
  TempDir dir;
  kt::WadBuilder wad;
  wad.add_asset("sound\\a.soundbank", "soundbank", definitions_file(5));
  wad.add_asset("sound\\b.soundbank", "soundbank", definitions_file(6));
  wad.add_asset("sound\\c.soundbank", "soundbank", definitions_file(5));
  wad.add_asset("sound\\bad.soundbank", "soundbank", {1, 2, 3});
  const auto install = write_install(dir, wad);
  const auto tables = read_cue_tables(install);
  // Four assets give two tables, because c repeats id 5 and bad cannot be read.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].file_id, 5u);
  EXPECT_EQ(tables[1].file_id, 6u);
  EXPECT_EQ(find_cue_table(tables, 6), &tables[1]);
  EXPECT_EQ(find_cue_table(tables, 7), nullptr);

  CueTableSlot slot;
  kq::ScopedLogCapture log;
  std::shared_ptr<const CueTables> seen[4];
  std::vector<std::thread> threads;
  // Each thread writes its own array element, so the results need no lock, and the joins finish
  // before they are read.
  for (auto& s : seen) threads.emplace_back([&] { s = sound_cue_tables(slot, install); });
  for (auto& t : threads) t.join();
  // Equal pointers show that all callers share one set of tables, and the single log line shows it
  // was read once.
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(seen[0]->size(), 2u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"sound: 2 cue tables in the world archive"}));
}

}  // namespace
