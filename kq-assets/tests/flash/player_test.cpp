#include <gtest/gtest.h>

#include "kq-assets/flash/action_queue.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-assets/testing/flash/recording_runner.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

fl::MovieHandle movie_of(std::vector<std::vector<uint8_t>> tags, uint16_t rate = 30 * 256) {
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  spec.frame_rate = rate;
  auto file = fl::read_swf_header(tw::build_movie(spec));
  EXPECT_TRUE(file) << kq::display(file.error());
  return fl::load_movie(std::move(*file));
}

// An action block that the recording runner reports by its first byte.
std::vector<uint8_t> mark(uint8_t m) { return tw::do_action({m, 0}); }

std::vector<uint8_t> marks(const tw::RecordingActionRunner& r) {
  std::vector<uint8_t> out;
  for (const auto& run : r.runs) out.push_back(run.block.empty() ? 0 : run.block[0]);
  return out;
}

TEST(Movie, ImagesExportsAndRates) {
  auto movie = movie_of(
      {
          tw::external_image(10, 1, 64, 32, "first.dds", std::string("atlas.part.tga")),
          tw::external_image(11, 1, 0, 0, "whole", std::string(".hidden")),
          tw::external_image(12, 1, 0, 0, "zero", std::nullopt),
          tw::sub_image(20, 10, 16, 8, 48, 24),
          tw::sub_image(21, 12, 0, 0, 4, 2),  // parent 0 × 0: divides by 1
          tw::sub_image(22, 23, 0, 0, 1, 1),  // parent is a later sub-image: missing
          tw::sub_image(23, 10, 0, 0, 1, 1),
          tw::sub_image(24, 99, 0, 0, 1, 1),
          tw::swf_tag(20, {25, 0, 1, 2}),  // a bitmap with no external picture
          tw::export_assets({{1, "Menu"}, {2, "MENU"}}),
          tw::import_assets("fonts.swf", {{7, "Body"}}),
          tw::do_init_action(3, {9, 0}),
          tw::define_sprite(3, 1, {tw::do_init_action(4, {8, 0}), tw::show_frame()}),
      },
      0);
  EXPECT_EQ(movie->frame_rate, 30.0f);
  EXPECT_EQ(movie->frame_size, (fl::Point{550, 400}));
  EXPECT_EQ(movie->image(10)->name, "atlas");
  EXPECT_EQ(movie->image(10)->width, 64.0f);
  EXPECT_EQ(movie->image(11)->name, "whole");
  EXPECT_EQ(*movie->image(20), (fl::ImageEntry{"atlas", 32, 16, {0.25f, 0.25f, 0.75f, 0.75f}}));
  EXPECT_EQ(*movie->image(21), (fl::ImageEntry{"zero", 4, 2, {0, 0, 4, 2}}));
  EXPECT_EQ(movie->missing_images, (std::vector<uint16_t>{22, 24, 25}));
  EXPECT_EQ(movie->exports.size(), 1u);
  EXPECT_EQ(movie->export_id("menu"), std::optional<uint16_t>(2));
  EXPECT_EQ(movie->imports, (std::vector<std::pair<uint16_t, std::string>>{{7, "Body"}}));
  ASSERT_EQ(movie->init_actions.size(), 2u);
  EXPECT_EQ(movie->init_actions[0].first, 3);
  EXPECT_EQ(*movie->init_actions[0].second, (std::vector<uint8_t>{9, 0}));
  EXPECT_EQ(movie->init_actions[1].first, 4);  // met inside the sprite, after the top-level one
  EXPECT_TRUE(movie->sprite(3));
}

TEST(Movie, WithoutSpritesStillPlays) {
  auto movie = movie_of({tw::rect_shape(1, 0, 0, 20, 20, {255, 255, 255, 255}),
                         tw::place_object2({.depth = 1, .character_id = 1}), tw::show_frame()});
  EXPECT_TRUE(movie->sprites.empty());
  ASSERT_TRUE(movie->shape(1));
  EXPECT_EQ(movie->shape(1)->triangles.size(), 2u);
  auto player = fl::new_player(movie);
  EXPECT_EQ(player.objects[0].children.size(), 1u);
}

TEST(Player, ObjectsAndLookups) {
  auto movie = movie_of({tw::rect_shape(1, 0, 0, 20, 20, {255, 255, 255, 255}),
                         tw::define_edit_text({.id = 2, .text = "hi"}), tw::show_frame()});
  auto p = fl::new_player(movie);
  auto a = fl::attach_child(p, p.root, 5, "Slot");
  auto b = fl::attach_child(p, p.root, 2, "sLOT");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(fl::find_child_by_name(p, p.root, "slot"), b);  // the lower depth
  auto unknown = fl::place_object(p, p.root, 9, 77);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(p.objects[*unknown].kind, fl::DisplayKind::Unknown);
  EXPECT_EQ(p.objects[*unknown].depth, 9);
  auto text = fl::place_object(p, *a, 1, 2);
  EXPECT_EQ(p.objects[*text].kind, fl::DisplayKind::EditText);
  EXPECT_EQ(p.objects[*text].text, "hi");
  EXPECT_FALSE(fl::place_object(p, 999, 1, 1));

  // Removing with a depth that names another object releases the object, keeps the entry.
  fl::remove_child(p, p.root, 5, *b);
  EXPECT_FALSE(p.live(*b));
  EXPECT_EQ(p.objects[p.root].children.at(5), *a);

  // World matrix, level of a clip, frame count of a clip without a timeline.
  p.objects[*a].matrix = {2, 0, 0, 2, 10, 0};
  p.objects[*text].matrix = {1, 0, 0, 1, 5, 5};
  EXPECT_EQ(fl::clip_world_matrix(p, *text), (fl::SwfMatrix{2, 0, 0, 2, 20, 10}));
  EXPECT_EQ(fl::clip_world_matrix(p, 999), fl::SwfMatrix{});
  EXPECT_EQ(fl::level_of_clip(p, *text), p.root);
  EXPECT_EQ(fl::clip_frame_count(p, *a), 1u);

  // A level holds its own tree; replacing it releases the whole old tree first.
  auto level2 = fl::load_into_level(p, 2, movie);
  ASSERT_TRUE(level2);
  EXPECT_EQ(p.objects[*level2].name, "_level2");
  auto inner = fl::attach_child(p, *level2, 0, "x");
  EXPECT_EQ(fl::level_of_clip(p, *inner), *level2);
  auto order = fl::all_display_objects(p);
  EXPECT_EQ(order.front(), *level2);  // levels in descending number
  auto replaced = fl::load_into_level(p, 2, movie);
  EXPECT_FALSE(p.live(*level2));
  EXPECT_FALSE(p.live(*inner));
  EXPECT_TRUE(p.live(*replaced));
  EXPECT_EQ(fl::level_of_clip(p, *inner), p.root);
}

TEST(Player, ResolveFrame) {
  fl::Timeline tl;
  tl.labels["menu"] = 4;
  struct Case {
    const char* text;
    std::optional<uint32_t> want;
  };
  const Case cases[] = {{"3", 2},          {"0", 0},    {"+2", 1},   {"-1", std::nullopt},
                        {"MeNu", 4},       {" 7 ", 6},  {"+", std::nullopt}, {"-", std::nullopt},
                        {"4294967295", 4294967294u}, {"4294967296", std::nullopt},
                        {"1x", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(fl::resolve_frame(tl, c.text), c.want) << c.text;
}

// Frames of a main timeline: frame 0 places a shape at depth 1; frame 1 places a second at
// depth 2 with a matrix; frame 3 removes depth 1; frame 4 places depth 3; each frame marks.
fl::MovieHandle six_frames() {
  tw::PlaceSpec at2{.depth = 2, .character_id = 1};
  at2.matrix = tw::MatrixSpec{std::nullopt, std::nullopt, 200, 0};
  tw::PlaceSpec move2{.depth = 2, .move = true};
  move2.matrix = tw::MatrixSpec{std::nullopt, std::nullopt, 400, 0};
  return movie_of({
      tw::rect_shape(1, 0, 0, 20, 20, {255, 255, 255, 255}),
      tw::place_object2({.depth = 1, .character_id = 1}), mark(1), tw::show_frame(),
      tw::place_object2(at2), mark(2), tw::show_frame(),
      tw::place_object2(move2), mark(3), tw::show_frame(),
      tw::remove_object2(1), mark(4), tw::show_frame(),
      tw::place_object2({.depth = 3, .character_id = 1}), mark(5), tw::show_frame(),
      mark(6), tw::show_frame(),
  });
}

TEST(Frames, JumpsForwardAndBack) {
  auto p = fl::new_player(six_frames());
  tw::RecordingActionRunner runner;
  EXPECT_EQ(fl::run_action_pass(p, runner), 1u);
  EXPECT_EQ(marks(runner), (std::vector<uint8_t>{1}));
  uint32_t root = p.root;
  uint32_t first_at2 = 0;

  // 0 to 5: only frame 5's actions; frames 1 to 4 placed and removed their objects.
  fl::run_frame_tags(p, root, 5);
  fl::run_action_pass(p, runner);
  EXPECT_EQ(marks(runner), (std::vector<uint8_t>{1, 6}));
  auto& kids = p.objects[root].children;
  EXPECT_FALSE(kids.contains(fl::display_depth(1)));
  ASSERT_TRUE(kids.contains(fl::display_depth(2)));
  ASSERT_TRUE(kids.contains(fl::display_depth(3)));
  first_at2 = kids.at(fl::display_depth(2));
  uint32_t at3 = kids.at(fl::display_depth(3));
  EXPECT_EQ(p.objects[first_at2].matrix.tx, 20.0f);

  // 5 back to 1: the depth-2 object is kept with its frame-1 matrix, depth 3 goes, depth 1
  // comes back.
  auto script = fl::attach_child(p, root, 0, "script");
  fl::run_frame_tags(p, root, 1);
  fl::run_action_pass(p, runner);
  EXPECT_EQ(marks(runner), (std::vector<uint8_t>{1, 6, 2}));
  auto& after = p.objects[root].children;
  EXPECT_EQ(after.at(fl::display_depth(2)), first_at2);
  EXPECT_EQ(p.objects[first_at2].matrix.tx, 10.0f);
  EXPECT_FALSE(p.live(at3));
  EXPECT_TRUE(after.contains(fl::display_depth(1)));
  EXPECT_TRUE(p.live(*script));  // script-made children survive every rebuild

  // Beyond the last frame goes to the last; the same frame again does nothing.
  fl::run_frame_tags(p, root, 99);
  EXPECT_EQ(p.objects[root].current_frame, 5u);
  size_t queued = p.actions.size();
  fl::run_frame_tags(p, root, 5);
  EXPECT_EQ(p.actions.size(), queued);

  // Stepping wraps to frame 0, a rebuild.
  fl::run_action_pass(p, runner);
  fl::step_clips(p);
  EXPECT_EQ(p.objects[root].current_frame, 0u);
  fl::run_action_pass(p, runner);
  EXPECT_EQ(marks(runner).back(), 1);
}

TEST(Frames, PlaceSemantics) {
  tw::PlaceSpec named{.depth = 1, .character_id = 1};
  named.name = "keep";
  tw::PlaceSpec other{.depth = 1, .character_id = 2};  // not a move: leaves the object
  tw::PlaceSpec replace{.depth = 1, .character_id = 2, .move = true};
  auto movie = movie_of({
      tw::rect_shape(1, 0, 0, 20, 20, {255, 255, 255, 255}),
      tw::rect_shape(2, 0, 0, 40, 40, {255, 0, 0, 255}),
      tw::place_object2(named), tw::place_object2(other), tw::show_frame(),
      tw::place_object2(replace), tw::show_frame(),
  });
  auto p = fl::new_player(movie);
  uint32_t obj = p.objects[p.root].children.at(fl::display_depth(1));
  EXPECT_EQ(p.objects[obj].character_id, 1);
  fl::step_clips(p);
  uint32_t now = p.objects[p.root].children.at(fl::display_depth(1));
  EXPECT_NE(now, obj);
  EXPECT_EQ(p.objects[now].character_id, 2);
  EXPECT_EQ(p.objects[now].name, "keep");
  EXPECT_TRUE(p.objects[now].timeline_placed);
}

TEST(Frames, SpriteActionsAndStepping) {
  // Frame 0 places a two-frame sprite (marks 10 and 11), then the parent's own action (1).
  tw::PlaceSpec sprite{.depth = 1, .character_id = 5};
  sprite.name = "kid";
  auto movie = movie_of({
      tw::define_sprite(5, 2, {mark(10), tw::show_frame(), mark(11), tw::show_frame()}),
      tw::place_object2(sprite), mark(1), tw::show_frame(), mark(2), tw::show_frame(),
  });
  auto p = fl::new_player(movie);
  tw::RecordingActionRunner runner;
  fl::run_action_pass(p, runner);
  EXPECT_EQ(marks(runner), (std::vector<uint8_t>{10, 1}));
  EXPECT_EQ(runner.runs[0].clip_name, "kid");
  fl::step_clips(p);
  fl::run_action_pass(p, runner);
  EXPECT_EQ(marks(runner), (std::vector<uint8_t>{10, 1, 2, 11}));

  // A run that moves a clip queues for the next pass, not this one.
  runner.react = [](fl::Player& pl, uint32_t clip, const std::vector<uint8_t>& block) {
    if (block[0] == 1) fl::run_frame_tags(pl, clip, 1);
  };
  fl::step_clips(p);  // root to frame 0 (rebuild keeps the sprite), sprite to frame 0
  EXPECT_EQ(fl::run_action_pass(p, runner), 2u);
  EXPECT_EQ(p.actions.size(), 1u);
}

TEST(Frames, SpritePlacedDuringStepWaits) {
  // The root's frame 1 places a sprite; that pass does not step the new sprite again.
  auto movie = movie_of({
      tw::define_sprite(5, 3, {tw::show_frame(), tw::show_frame(), mark(12), tw::show_frame()}),
      tw::show_frame(), tw::place_object2({.depth = 1, .character_id = 5}), tw::show_frame(),
      mark(3), tw::show_frame(),
  });
  auto p = fl::new_player(movie);
  fl::step_clips(p);
  uint32_t kid = p.objects[p.root].children.at(fl::display_depth(1));
  EXPECT_EQ(p.objects[kid].current_frame, 0u);
  fl::step_clips(p);
  EXPECT_EQ(p.objects[kid].current_frame, 1u);
}

TEST(Frames, SelfPlacingSpriteStops) {
  // A sprite that places itself would nest without end; the nesting stops at the limit.
  auto movie = movie_of({
      tw::define_sprite(5, 1, {tw::place_object2({.depth = 1, .character_id = 5}), tw::show_frame()}),
      tw::place_object2({.depth = 1, .character_id = 5}), tw::show_frame(),
  });
  auto p = fl::new_player(movie);
  EXPECT_LE(p.objects.size(), fl::kMaxFrameNesting + 3);
  EXPECT_GE(p.objects.size(), fl::kMaxFrameNesting);
}

TEST(Frames, LoadIntoClip) {
  auto inner = movie_of({tw::rect_shape(1, 0, 0, 20, 20, {255, 255, 255, 255}),
                         tw::place_object2({.depth = 1, .character_id = 1}), mark(7), tw::show_frame()});
  auto p = fl::new_player(six_frames());
  auto clip = fl::attach_child(p, p.root, 3, "holder");
  auto sub = fl::attach_child(p, *clip, 0, "gone");
  p.objects[*clip].drawn_triangles.push_back({});
  p.actions.clear();
  fl::load_into_clip(p, *clip, inner);
  EXPECT_FALSE(p.live(*sub));
  const auto& c = p.objects[*clip];
  EXPECT_EQ(c.movie, inner);
  EXPECT_TRUE(c.drawn_triangles.empty());
  EXPECT_TRUE(c.frame_applied);
  EXPECT_EQ(c.children.size(), 1u);
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].clip, *clip);
}

}  // namespace
