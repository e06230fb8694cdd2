/*
 * Checks how a sound key is resolved to playable takes, over small archives and definition tables
 * built in memory. A key is looked for first as a sound in the tables, then as a cue record whose
 * tracks are mixed into new takes, then as a sample bank of that id, and the first source that
 * gives something usable wins. The helpers build the archive and the tables, and the tests tell
 * takes apart by their ids and sample values. The last test covers loading sample banks directly.
 */
#include "kq-alpha/scene/sound_cues.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::scene {
namespace {

namespace at = assets::testing;

// One recording to be put in a bank. Samples of several channels are interleaved, so {5, 6, 7, 8}
// with two channels is two frames. Leaving the samples empty makes a take without frames, which
// the resolver must pass over.
struct Take {
  std::uint32_t id = 0;
  std::uint32_t rate = 22050;
  std::uint32_t channels = 1;
  std::vector<std::int16_t> samples;
};

// The sound slots keep their volume, distances and weights as the raw bits of a float, so the
// tests have to store them that way.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// An archive of sample assets, each id a bank of takes.
engine::AssetStore sample_store(const std::map<std::uint32_t, std::vector<Take>>& samples) {
  // Each id becomes a bank file holding its takes, the bank becomes the only entry of its own
  // block, and the asset record points to that block by index.
  at::WadBuilder wad;
  wad.types.push_back(kSampleAssetType);
  for (const auto& [id, takes] : samples) {
    std::vector<at::BankEntry> entries;
    for (const Take& t : takes) {
      at::BankEntry e;
      e.id = t.id;
      e.channels = t.channels;
      e.sample_rate = t.rate;
      // The length is in bytes, two per sample, while the next field counts frames. Four stereo
      // samples give a length of 8 and 2 frames.
      e.length = static_cast<std::uint32_t>(t.samples.size() * 2);
      e.frames_or_decoded = static_cast<std::uint32_t>(t.samples.size() / t.channels);
      for (std::int16_t s : t.samples) {
        // Low byte first. The cast to unsigned comes before the split so that a negative sample
        // keeps its bit pattern: -2 is 0xFFFE and is written as FE, FF.
        e.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
        e.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
      }
      entries.push_back(std::move(e));
    }
    at::WadBlockSpec block;
    block.path = kq::format("sample_{:08x}", id);
    block.entries.push_back(
        at::BlockEntry{id, kSampleAssetType, 0, at::bank_file(at::pcm_bank_data(entries))});
    // add_block returns the index that the asset record below needs, so the block has to be added
    // first.
    const std::uint16_t index = wad.add_block(std::move(block));
    wad.assets.push_back(at::WadAssetSpec{id, 0, index});
  }
  return engine::AssetStore(assets::open_wad_archive(assets::memory_wad_file(wad.build())).value());
}

// Makes a table sound from ordinary floats. The defaults, volume 1 and distances 2 to 40, are
// valid, so a test passes only the values it wants to go wrong.
assets::SoundSlot sound(std::uint32_t hash, std::vector<std::array<std::uint32_t, 3>> variants,
                        float volume = 1, float lo = 2, float hi = 40) {
  assets::SoundSlot s;
  s.id = hash;
  s.triples = std::move(variants);
  s.value16 = bits(volume);
  s.value24 = bits(lo);
  s.value28 = bits(hi);
  return s;
}

// The take is an index into the sample's bank, not the take's id.
std::array<std::uint32_t, 3> variant(std::uint32_t sample, std::uint32_t take, float weight = 1) {
  return {sample, take, bits(weight)};
}

// Tracks refer to a table by this id and to a sound by its position in the slots, so the order of
// the slots matters.
assets::SoundDefinitions table(std::uint32_t id, std::vector<assets::SoundSlot> slots,
                               std::vector<assets::SoundCue> cues = {}) {
  assets::SoundDefinitions t;
  t.file_id = id;
  t.slots = std::move(slots);
  t.cues = std::move(cues);
  return t;
}

// A track: table, sound index, delay, gain.
assets::CueItem track(std::uint32_t table_id, std::uint32_t index, float delay, float gain = 1) {
  return assets::CueItem{table_id, index, delay, 0, gain};
}

// kKey is the key being resolved and the others are sample ids. A store built without kC lets a
// variant point to a missing sample.
constexpr std::uint32_t kKey = 0xABCD0001, kA = 0x5A000001, kB = 0x5A000002, kC = 0x5A000003;

TEST(ResolveSoundCue, TableSoundsTakeTheFirstTableWithAUsableVariant) {
  auto store = sample_store({{kA, {Take{0x11, 22050, 1, {1, 2, 3}}, Take{0x12, 22050, 1, {}}}},
                             {kB, {Take{0x21, 44100, 2, {5, 6, 7, 8}}}}});
  // The first table has the key but nothing playable under it, so the search must go on to the
  // second. That one also has a cue record for the key, which must not be used because its sound
  // is playable.
  const engine::CueTables tables{
      // Every variant of the first table's sound is unusable: a missing sample, a take index
      // past the sample's takes, a take without frames.
      table(0x100, {sound(kKey, {variant(kC, 0), variant(kA, 5), variant(kA, 1)})}),
      table(
          0x200,
          {sound(kKey, {variant(kB, 0, -2), variant(kA, 0, 3), variant(kB, 0, 0.5f)}, 0, 0.4f, 30)},
          {assets::SoundCue{{track(0x200, 0, 0)}, kKey, 0}})};
  const auto cue = resolve_sound_cue(store, tables, kKey);
  ASSERT_TRUE(cue);
  ASSERT_EQ(cue->variants.size(), 3u);
  EXPECT_EQ(cue->variants[0].sound.key, 0x21u);
  // A negative weight is raised to 0, but the variant stays in the list.
  EXPECT_EQ(cue->variants[0].weight, 0.0f);  // weight -2
  EXPECT_EQ(cue->variants[1].sound.key, 0x11u);
  EXPECT_EQ(cue->variants[1].weight, 3.0f);
  EXPECT_EQ(cue->variants[2].weight, 0.5f);
  // Both variants of kB share the loaded sample buffer.
  EXPECT_EQ(cue->variants[0].sound.samples, cue->variants[2].sound.samples);
  EXPECT_TRUE(cue->has_distances);
  // The stored 0.4 is raised to 1, and the stored volume 0 becomes 1. The description still prints
  // the stored values, volume 0.00 and 0.4 rounded to 0.
  EXPECT_EQ(cue->min_distance, 1.0f);
  EXPECT_EQ(cue->max_distance, 30.0f);
  EXPECT_EQ(cue->volume, 1.0f);
  EXPECT_EQ(cue->description,
            "cue of table 00000200: 3 of its 3 variants (banks 5a000001, 5a000002), volume 0.00, "
            "heard 0 to 30 m");
}

TEST(ResolveSoundCue, DistancesAreValidOnlyWhenFiniteOrderedAndPositive) {
  auto store = sample_store({{kA, {Take{0x11, 22050, 1, {1, 2}}}}});
  struct Case {
    float lo, hi;
    bool valid;
    float min;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // In turn: a near distance raised to 1, a pair taken as it is, a far end below the near one, a
  // far end that is not positive, an infinite one and a NaN. Bad distances only clear
  // has_distances; the cue itself still resolves.
  for (const Case c :
       {Case{0.5f, 30, true, 1}, Case{4, 30, true, 4}, Case{20, 10, false, 0},
        Case{-3, 0, false, 0}, Case{1, inf, false, 0}, Case{std::nanf(""), 5, false, 0}}) {
    const engine::CueTables tables{table(1, {sound(kKey, {variant(kA, 0)}, -1, c.lo, c.hi)})};
    const auto cue = resolve_sound_cue(store, tables, kKey);
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->has_distances, c.valid) << c.lo << " " << c.hi;
    if (c.valid) {
      EXPECT_EQ(cue->min_distance, c.min);
    }
    EXPECT_EQ(cue->volume, 1.0f);  // a negative stored volume
  }
}

// Gives the mixing tests three sounds with different numbers of takes. Every take is one frame at
// 100 Hz with its own value, so a delay in seconds times 100 is the frame where it lands, and the
// value found there tells which take was mixed in.
struct MixedFixture : ::testing::Test {
  // Track sounds: sound 0 with one take, 1 with three, 2 with six; sample values in steps.
  engine::AssetStore store = sample_store({
      {kA, {Take{0xA0, 100, 1, {100}}}},
      {kB, {Take{0xB0, 100, 1, {10}}, Take{0xB1, 100, 1, {11}}, Take{0xB2, 100, 1, {12}}}},
      {kC,
       {Take{0xC0, 100, 1, {1}}, Take{0xC1, 100, 1, {2}}, Take{0xC2, 100, 1, {3}},
        Take{0xC3, 100, 1, {4}}, Take{0xC4, 100, 1, {5}}, Take{0xC5, 100, 1, {6}}}},
  });
  assets::SoundSlot one = sound(0x1, {variant(kA, 0)}, 1, 2, 10);
  assets::SoundSlot three =
      sound(0x2, {variant(kB, 0), variant(kB, 1), variant(kB, 2)}, 1, 0.5f, 50);
  // The near distance 30 lies beyond the far distance 20, so this sound must add nothing to the
  // distances of a mix.
  assets::SoundSlot six = sound(0x3,
                                {variant(kC, 0), variant(kC, 1), variant(kC, 2), variant(kC, 3),
                                 variant(kC, 4), variant(kC, 5)},
                                1, 30, 20);

  // The sounds are copied into a new table on each call, so a test can change the result without
  // touching the fixture.
  engine::CueTables with_cue(float start_mode, std::vector<assets::CueItem> tracks) {
    return {
        table(0x300, {one, three, six}, {assets::SoundCue{std::move(tracks), kKey, start_mode}})};
  }
};

TEST_F(MixedFixture, TracksAtTheirDelaysMakeAtMostFourTakes) {
  // The last two tracks cannot be used: no table has id 0x999, and index 7 is past the three
  // sounds. Their delay of 0 must not count as the earliest, or the track at 0.3 s would not move
  // to frame 0.
  const auto cue = resolve_sound_cue(
      store,
      with_cue(-1, {track(0x300, 0, 0.3f), track(0x300, 1, 0.5f, 2), track(0x300, 2, 1.0f),
                    track(0x999, 0, 0), track(0x300, 7, 0)}),
      kKey);
  ASSERT_TRUE(cue);
  // The six-take track could fill six, but a mix stops at four. Tracks with fewer takes start
  // over, so take 3 uses take 3 mod 3 = 0 of the three-take track.
  ASSERT_EQ(cue->variants.size(), 4u);
  // A negative start mode moves the earliest track to 0: frames 0, 20 and 70 at 100 Hz.
  const auto& take3 = cue->variants[3].sound;
  EXPECT_EQ(take3.key, kKey);
  // The last track starts at frame (1.0 - 0.3) * 100 = 70 and is one frame long.
  ASSERT_EQ(take3.sample_count(), 71u);
  EXPECT_EQ(take3.data()[0], 100);
  EXPECT_EQ(take3.data()[20], 20);  // take 0 of the three-take track, gain 2
  EXPECT_EQ(take3.data()[70], 4);   // take 3 of the six-take track
  // Take 1 of the three-take track has the value 11, doubled by the gain.
  EXPECT_EQ(cue->variants[1].sound.data()[20], 22);
  EXPECT_TRUE(cue->has_distances);  // the six-take sound's distances are invalid
  // Of the valid pairs, 2 to 10 and 0.5 to 50, the mix has the larger value at each end.
  EXPECT_EQ(cue->min_distance, 2.0f);
  EXPECT_EQ(cue->max_distance, 50.0f);
  EXPECT_EQ(cue->description,
            "mixed cue: 3 of its 5 tracks (1 at 0.00 s x1.00 (100 Hz), 3 at 0.20 s x2.00 (100 Hz), "
            "6 at 0.70 s x1.00 "
            "(100 Hz)), 4 takes of 0.71 s, peak 0.00 of full scale");

  // Start mode 0 keeps the delays as stored, so the first track stays at frame 30 and the second
  // ends the mix at frame 50.
  const auto kept =
      resolve_sound_cue(store, with_cue(0, {track(0x300, 0, 0.3f), track(0x300, 1, 0.5f)}), kKey);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->variants[0].sound.sample_count(), 51u);
  EXPECT_EQ(kept->variants[0].sound.data()[30], 100);
}

TEST_F(MixedFixture, OnlyTheFirstTakesRateIsMixedAndLoudMixesAreScaled) {
  auto loud = sample_store(
      {{kA, {Take{0xA0, 22050, 1, {32767, 100}}}}, {kB, {Take{0xB0, 44100, 2, {9, 9}}}}});
  // The first track sets the format to mono at 22050 Hz. The third repeats it, so its samples add
  // up to 65534 and 200, too loud for 16 bits. The whole mix is then halved, which brings the
  // quiet sample back to 100.
  const engine::CueTables tables{table(
      0x300, {sound(1, {variant(kA, 0)}), sound(2, {variant(kB, 0)})},
      {assets::SoundCue{{track(0x300, 0, 0), track(0x300, 1, 0), track(0x300, 0, 0)}, kKey, 0}})};
  const auto cue = resolve_sound_cue(loud, tables, kKey);
  ASSERT_TRUE(cue);
  ASSERT_EQ(cue->variants.size(), 1u);
  const auto& take = cue->variants[0].sound;
  EXPECT_EQ(take.channels, 1);  // the stereo 44100 Hz take is left out
  EXPECT_EQ(take.sample_rate, 22050u);
  ASSERT_EQ(take.sample_count(), 2u);
  EXPECT_EQ(take.data()[0], 32767);  // 65534 scaled by one half
  EXPECT_EQ(take.data()[1], 100);
  EXPECT_NE(cue->description.find("peak 2.00 of full scale"), std::string::npos)
      << cue->description;
}

TEST_F(MixedFixture, UnmakeableMixesFallThroughToTheOtherSources) {
  // Every key names a sample asset too; a cue none of whose takes can be mixed falls through.
  auto both =
      sample_store({{kA, {Take{0xA0, 100, 1, {100}}}}, {kKey, {Take{0xEE, 100, 1, {7, 7}}}}});
  const float nan = std::nanf("");
  // A table that does not exist, a delay that is NaN, and a delay of 100000 s each leave the mix
  // without a usable track.
  for (const auto& tracks : std::vector<std::vector<assets::CueItem>>{
           {track(0x999, 0, 0)}, {track(0x300, 0, nan)}, {track(0x300, 0, 1e5f)}}) {
    const auto cue = resolve_sound_cue(both, with_cue(0, tracks), kKey);
    ASSERT_TRUE(cue);
    // The two frames of the bank stored under the key last 0.02 s at 100 Hz, which shows that the
    // bank was used and not the mix.
    EXPECT_EQ(cue->description, "the bank named so: 1 sounds (000000ee 0.02 s), each alike");
    EXPECT_FALSE(cue->has_distances);
  }
  // A key that is a table sound with a usable variant never reaches its cue record.
  engine::CueTables tables = with_cue(0, {track(0x300, 0, 0)});
  // The cue record in this table could be mixed, so only the order of the sources decides the
  // result.
  tables[0].slots.push_back(sound(kKey, {variant(kA, 0)}));
  EXPECT_EQ(resolve_sound_cue(both, tables, kKey)->description.rfind("cue of table", 0), 0u);
  // Nothing anywhere: none, after the block source.
  EXPECT_FALSE(resolve_sound_cue(both, tables, 0x77777777));
}

TEST(SampleAssets, LoadedOncePerIdAndMappedByHash) {
  auto store = sample_store(
      {{kA, {Take{0x11, 22050, 1, {1, 2, 3}}}}, {kB, {Take{0x21, 22050, 2, {1, 2, 3, 4}}}}});
  const auto a = load_sample_asset(store, kA);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "5a000001");
  EXPECT_EQ(a->hash, kA);
  ASSERT_EQ(a->sounds.size(), 1u);
  EXPECT_EQ(a->sounds[0].key, 0x11u);
  EXPECT_FALSE(load_sample_asset(store, kC));
  const std::uint32_t ids[] = {kB, kC, kA};
  const auto bank = load_sample_assets(store, ids);
  // The missing kC is skipped and the rest keep the order asked for, so kB is at 0 and kA at 1.
  ASSERT_EQ(bank.size(), 2u);
  EXPECT_EQ(bank[0].hash, kB);
  EXPECT_EQ(engine::sound_frame_count(bank[0].sounds[0]), 2u);  // stereo
  const std::uint32_t keys[] = {kA, kC, kA};
  const auto map = takes_by_hash(keys, bank);
  // The repeated kA gives a single entry, and kC gives none because the bank does not hold it.
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(kA)[0].samples, bank[1].sounds[0].samples);
}

}  // namespace
}  // namespace kq::alpha::scene
