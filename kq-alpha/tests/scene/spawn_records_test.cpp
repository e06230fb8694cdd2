/*
 * Checks the helpers that turn animation events into sound entries, label where a clip came from
 * and fill a vehicle's spawn record. Fired events are pairs of clip index and event index into the
 * clips, and collecting them empties the list whether or not entries are made. The clips of
 * clips_with_events serve the event and label tests alike.
 */
#include "kq-alpha/scene/spawn_records.hpp"

#include <gtest/gtest.h>

#include <map>

namespace kq::alpha::scene {
namespace {

std::vector<engine::AnimClip> clips_with_events() {
  std::vector<engine::AnimClip> clips(2);
  clips[0].clip_id = 0xA1;
  clips[0].decoded.events = {{"left", "Sound_Step", 0}, {"x", "sounD", 0}, {"x", "soun", 0},
                             {"x", "footsound", 0},     {"x", "SOUNDS", 0}};
  clips[1].clip_id = 0xB2;
  clips[1].decoded.events = {{"right", "soundwave", 0}};
  return clips;
}

// Matching ignores case and looks only at the start of the second text: "soun" is too short and
// "footsound" has the word in the wrong place. The pairs {5, 0} and {1, 3} point past the clips
// and past the events and are skipped. New entries go after those already in the list.
TEST(CollectAnimEventNames, KeepsSecondTextsBeginningWithSoundInAnyCase) {
  const auto clips = clips_with_events();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> fired = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4},
                                                                {1, 0}, {5, 0}, {1, 3}};
  std::vector<SoundEventEntry> out = {SoundEventEntry{"kept", "", {}, 0, true}};
  collect_anim_event_names(clips, fired, out, {1, 2, 3}, 77, true);
  EXPECT_TRUE(fired.empty());
  std::vector<std::string> seconds;
  for (const auto& e : out) seconds.push_back(e.second);
  EXPECT_EQ(seconds, (std::vector<std::string>{"", "Sound_Step", "sounD", "SOUNDS", "soundwave"}));
  EXPECT_EQ(out[1], (SoundEventEntry{"left", "Sound_Step", {1, 2, 3}, 77, true}));
}

TEST(CollectAnimEventNames, SilentFigureLosesItsEvents) {
  const auto clips = clips_with_events();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> fired = {{0, 0}};
  std::vector<SoundEventEntry> out;
  // The final false drops the event without an entry, yet the fired list is still emptied, so old
  // events cannot sound later.
  collect_anim_event_names(clips, fired, out, {}, 0, false);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(out.empty());
}

TEST(CollectAnimEventNames, FromAFigure) {
  Figure figure = make_figure(engine::Skeleton{}, clips_with_events(), engine::kGaitIdle);
  // Event {1, 0} is "soundwave" and is kept; {0, 2} is "soun" and is dropped.
  figure.events = {{1, 0}, {0, 2}};
  std::vector<SoundEventEntry> out;
  collect_anim_event_names(figure, out, {}, 0, true);
  EXPECT_TRUE(figure.events.empty());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, "right");
}

TEST(AnimTableOriginLabel, DigitsThenOwnThenTable) {
  const auto clips = clips_with_events();
  const std::unordered_set<std::uint32_t> own = {0xA1};
  // The table is keyed by clip index, not clip id. Clip 0 is in both sets and is labelled "own
  // table", so the own set is checked first; index 9 has no clip and gives "none".
  const std::map<std::uint32_t, int> table = {{0, 1}};
  struct Case {
    std::optional<std::uint32_t> clip;
    const char* label;
  };
  const Case cases[] = {
      {std::nullopt, "none"}, {0, "000000a1 own table"}, {1, "000000b2"}, {9, "none"}};
  for (const Case& c : cases) EXPECT_EQ(anim_table_origin_label(clips, own, table, c.clip), c.label);
  const std::map<std::uint32_t, int> other = {{1, 0}};
  EXPECT_EQ(anim_table_origin_label(clips, {}, other, 1u), "000000b2 table");
}

TEST(FillVehicleSpawn, BeforeTheWorldTheRigIsTheRecord) {
  engine::DrivableRig rig;
  rig.template_name = "Patrol Boat";
  rig.model_key = 0x1234;
  rig.mounts.resize(2);
  const auto record = fill_vehicle_spawn(nullptr, rig);
  EXPECT_EQ(record.template_name, rig.template_name);
  EXPECT_EQ(record.mounts.size(), 2u);
  EXPECT_FALSE(record.template_block);

  // An island that knows nothing of the vehicle: no template, and no mounts without couplings.
  engine::WorldTables tables;
  // Once tables exist they decide the mounts, so the rig's two are not carried over.
  const auto filled = fill_vehicle_spawn(&tables, rig);
  EXPECT_FALSE(filled.template_block);
  EXPECT_TRUE(filled.mounts.empty());
}

}  // namespace
}  // namespace kq::alpha::scene
