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
