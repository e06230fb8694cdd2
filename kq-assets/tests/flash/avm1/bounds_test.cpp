#include <gtest/gtest.h>

#include "kq-assets/flash/avm1/bounds.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

void square(fl::DisplayObject& o, float size) {
  fl::DrawTriangle a, b;
  a.positions = {fl::Point{0, 0}, fl::Point{size, 0}, fl::Point{size, size}};
  b.positions = {fl::Point{0, 0}, fl::Point{size, size}, fl::Point{0, size}};
  o.drawn_triangles = {a, b};
}

}  // namespace

TEST(ClipBounds, ScaleNestingAndEdges) {
  Rig r;
  auto c = fl::attach_child(r.player, 0, 1, "c");
  ASSERT_TRUE(c);
  square(r.player.objects[*c], 10);
  r.player.objects[*c].matrix = {2, 0, 0, 2, 5, 7};
  auto pb = av::clip_parent_bounds(r.player, *c);
  ASSERT_TRUE(pb);
  EXPECT_EQ(*pb, (fl::ClipBox{5, 7, 25, 27}));
  EXPECT_EQ(r.run({get_var("c._width"), trace_top()}), std::vector<std::string>{"trace: 20"});
  EXPECT_TRUE(av::hit_test_point(r.player, *c, 25, 27, true));  // on a corner
  EXPECT_FALSE(av::hit_test_point(r.player, *c, 26, 27, true));
  // 40 levels deep: what lies below the 32nd level adds nothing.
  uint32_t cur = 0;
  std::vector<uint32_t> chain;
  for (int i = 0; i < 40; ++i) {
    cur = *fl::attach_child(r.player, cur, 5, "n");
    chain.push_back(cur);
  }
  square(r.player.objects[chain[39]], 3);
  EXPECT_FALSE(av::clip_bounds(r.player, chain[0]));
  EXPECT_TRUE(av::clip_bounds(r.player, chain[10]));
}

TEST(ClipBounds, TextFieldsGiveTheirRectangle) {
  // A field 10..110 x 5..25 pixels in a clip "box" at (100, 0).
  Rig r({tw::define_edit_text(
             {.id = 3, .xmin = 200, .xmax = 2200, .ymin = 100, .ymax = 500, .text = "x"}),
         tw::define_sprite(1, 1,
                           {tw::place_object2({.depth = 1, .character_id = 3, .name = "field"}),
                            tw::show_frame()}),
         tw::place_object2({.depth = 1, .character_id = 1, .name = "box"}), tw::show_frame()});
  auto box = fl::find_child_by_name(r.player, 0, "box");
  ASSERT_TRUE(box);
  auto field = fl::find_child_by_name(r.player, *box, "field");
  ASSERT_TRUE(field);
  r.player.objects[*box].matrix.tx = 100;
  EXPECT_EQ(av::clip_parent_bounds(r.player, *field), (fl::ClipBox{10, 5, 110, 25}));
  EXPECT_EQ(av::clip_bounds(r.player, *field), (fl::ClipBox{110, 5, 210, 25}));
  // Rotated a quarter turn: the box spans only the two transformed corners, (-5, 10) and
  // (-25, 110), ordered; the parent bounds keep the corners as they come.
  r.player.objects[*field].matrix = {0, 1, -1, 0, 0, 0};
  auto b = av::clip_bounds(r.player, *field);
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->xmin, 75);
  EXPECT_FLOAT_EQ(b->xmax, 95);
  EXPECT_FLOAT_EQ(b->ymin, 10);
  EXPECT_FLOAT_EQ(b->ymax, 110);
  auto pb = av::clip_parent_bounds(r.player, *field);
  ASSERT_TRUE(pb);
  EXPECT_FLOAT_EQ(pb->xmin, -5);
  EXPECT_FLOAT_EQ(pb->xmax, -25);
  // The box holds only the field: no triangles, and the box itself is no text field, so the
  // shape test falls back to bounds the box does not have.
  EXPECT_FALSE(av::clip_bounds(r.player, *box));
  EXPECT_FALSE(av::hit_test_point(r.player, *box, 90, 50, true));
  EXPECT_TRUE(av::hit_test_point(r.player, *field, 90, 50, true));
}
