/*
 * Tests playing clips straight from a game archive on the hero or another person. load_raw_clip
 * finds the owner in the cast, reads and parses the clip, binds it to the owner's skeleton and
 * stores a track with its timed events; fire_timed_events moves the clock on and collects the
 * events due; release_raw_clips lets go of the clips when the scene ends. The fixture writes an
 * archive to a temporary directory, so lookup and parsing run for real. Loading returns an empty
 * optional on success and a text naming the cause on failure.
 */
#include "kq-alpha/player/raw_clips.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::player {
namespace {

namespace at = assets::testing;

// A clip of `tracks` tracks named 1, 2, ... with the events (name, time).
std::vector<std::uint8_t> clip_file(std::uint32_t tracks,
                                    const std::vector<std::pair<std::string, float>>& events = {}) {
  std::vector<std::uint32_t> names;
  for (std::uint32_t i = 1; i <= tracks; ++i) names.push_back(i);
  std::vector<at::StoredTransform> frames(2 * tracks);
  std::vector<at::ClipEventSpec> specs;
  for (const auto& [name, time] : events)
    specs.push_back({std::bit_cast<std::uint32_t>(time), name, ""});
  return at::build_ucfx(at::animation_file_sections(
      names, at::interleaved_packfile({.type = 1, .duration = 2, .tracks = tracks}, frames),
      specs));
}

// The cast points at the fixture's own hero and people members, so tests change those in place and
// the next call sees it.
class RawClips : public ::testing::Test {
 protected:
  void SetUp() override {
    at::WadBuilder wad;
    const std::uint32_t anim = wad.type_index("animation");
    at::WadBlockSpec block;
    block.path = "clips";
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"cut_wave",
         clip_file(2, {{"step", 0.5f}, {"camera", 0.1f}, {"vo", 0.2f}, {"shout", 0.2f}})},
        {"cut_eight", clip_file(10)},
        {"cut_seven", clip_file(10)},
        {"cut_broken", {1, 2, 3}},
    };
    for (const auto& [name, bytes] : files) {
      block.entries.push_back({assets::hash_name(name), scene::kAnimationType, 0, bytes});
    }
    // The asset list needs the block's index, which exists only once the block is added, hence a
    // second loop over the same files.
    const std::uint16_t b = wad.add_block(block);
    for (const auto& [name, bytes] : files)
      wad.assets.push_back({assets::hash_name(name), anim, b});
    std::filesystem::create_directories(dir.path() / "data");
    const auto bytes = wad.build();
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the archive is opened below.
    std::ofstream(dir.path() / "data" / "vz.wad", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto store = engine::open_game_archive(*engine::resolve_data_dir(dir.path()));
    ASSERT_TRUE(store);
    archive = std::make_unique<engine::AssetStore>(std::move(*store));

    hero.figure = testing::figure_with({});
    auto skeleton = std::make_shared<engine::Skeleton>();
    // Bones 1 to 8 match the first eight tracks of a clip; tracks 9 and 10 of the ten-track clips
    // find none.
    for (std::uint32_t i = 1; i <= 8; ++i) skeleton->bone_ids.push_back(i);
    skeleton->parents.assign(8, std::nullopt);
    skeleton->rest.assign(8, engine::kIdentityBone);
    skeleton->inverse_bind.assign(8, engine::Mat4(1.0f));
    hero.figure->skeleton = skeleton;
    npc::PersonState person;
    person.object_id = 0x50;
    person.body.figure.skeleton = skeleton;
    people.people.push_back(std::move(person));
    cast = RawClipCast{&hero, &people, {}};
  }

  // Declared first and so destroyed last: the directory must outlive the store opened from it.
  alpha::testing::TempDir dir;
  std::unique_ptr<engine::AssetStore> archive;
  HeroCharacter hero;
  npc::PeopleState people;
  RawClipCast cast;
  RawClipTracks tracks;
};

TEST_F(RawClips, EventsFireByTheClockInTimeOrderWithoutTheCamera) {
  ASSERT_EQ(load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_wave"), std::nullopt);
  ASSERT_TRUE(hero.figure->held_clip);
  ASSERT_EQ(tracks.tracks.size(), 1u);
  // Four events are in the file; the camera one is dropped at loading, so the clock reaching 0.1
  // below fires nothing.
  EXPECT_EQ(tracks.tracks[0].events.size(), 3u);
  fire_timed_events(tracks, cast, 0.1f);
  EXPECT_TRUE(tracks.fired.empty());
  fire_timed_events(tracks, cast, 0.1f);  // both at 0.2 s fire together, in file order
  EXPECT_EQ(tracks.fired,
            (std::vector<FiredEvent>{{kHeroGuid, true, "vo"}, {kHeroGuid, false, "shout"}}));
  EXPECT_FLOAT_EQ(hero.figure->held_time, 0.2f);
  fire_timed_events(tracks, cast, 0.3f);  // exactly at the clock
  EXPECT_EQ(tracks.fired.back(), (FiredEvent{kHeroGuid, false, "step"}));
  fire_timed_events(tracks, cast, 5.0f);  // played through: the track stays
  EXPECT_EQ(tracks.tracks.size(), 1u);
}

TEST_F(RawClips, ASecondClipReplacesTheFirstAndItsPendingEvents) {
  ASSERT_FALSE(load_raw_clip(tracks, cast, archive.get(), 0x50, "cut_wave"));
  const auto first = people.people[0].body.figure.held_clip;
  ASSERT_FALSE(load_raw_clip(tracks, cast, archive.get(), 0x50, "cut_eight"));
  EXPECT_NE(people.people[0].body.figure.held_clip, first);
  ASSERT_EQ(tracks.tracks.size(), 1u);
  // cut_eight has no events, so one left here would be the first clip's.
  EXPECT_TRUE(tracks.tracks[0].events.empty());
}

TEST_F(RawClips, FailuresNameTheirCauseAndChangeNothing) {
  EXPECT_EQ(load_raw_clip(tracks, cast, archive.get(), 0x99, "cut_wave"),
            "no such character drawn");
  // A dead person counts as not there, with the same answer as an unknown id.
  people.people[0].alive = 0;
  EXPECT_EQ(load_raw_clip(tracks, cast, archive.get(), 0x50, "cut_wave"),
            "no such character drawn");
  EXPECT_EQ(load_raw_clip(tracks, cast, nullptr, kHeroGuid, "cut_wave"), "no archive");
  const auto missing = load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_none");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->starts_with("not in the archive (")) << *missing;
  const auto broken = load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_broken");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->starts_with("does not parse (")) << *broken;
  // None of the five refusals left a track or a held clip behind, so a caller can try again
  // without cleaning up.
  EXPECT_TRUE(tracks.tracks.empty());
  EXPECT_FALSE(hero.figure->held_clip);
}

TEST_F(RawClips, EightOfTenTracksBindLenientlySevenDoNot) {
  EXPECT_EQ(load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_eight"), std::nullopt);
  // Seven of the ten tracks on a bone.
  auto seven = std::make_shared<engine::Skeleton>(*hero.figure->skeleton);
  // The four lists run in parallel by bone, so they are shortened together. With 7 of 10 refused
  // and 8 of 10 accepted, the limit lies above 70 and at most at 80 per cent.
  seven->bone_ids.pop_back();
  seven->parents.pop_back();
  seven->rest.pop_back();
  seven->inverse_bind.pop_back();
  hero.figure->skeleton = seven;
  EXPECT_EQ(load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_seven"),
            "7 of 10 tracks on a bone");
}

TEST_F(RawClips, ADeadOwnerEndsItsTrackAndTheSceneEndReleasesAll) {
  ASSERT_FALSE(load_raw_clip(tracks, cast, archive.get(), 0x50, "cut_wave"));
  ASSERT_FALSE(load_raw_clip(tracks, cast, archive.get(), kHeroGuid, "cut_wave"));
  people.people[0].alive = 0;
  // The person's track goes during this tick, so the release below reports 1, the hero alone.
  fire_timed_events(tracks, cast, 0.1f);
  ASSERT_EQ(tracks.tracks.size(), 1u);
  EXPECT_EQ(tracks.tracks[0].owner, kHeroGuid);
  ScopedLogCapture log;
  release_raw_clips(tracks, cast);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"raw-clip: the scene ends; 1 let go of their clips"}));
  EXPECT_TRUE(tracks.tracks.empty());
  EXPECT_FALSE(hero.figure->held_clip);
}

}  // namespace
}  // namespace kq::alpha::player
