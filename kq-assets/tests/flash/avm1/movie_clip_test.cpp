/*
 * Checks movie clip methods by assembling small action lists, running them in a Rig and comparing
 * the traced lines. The first test walks one chain of attach, duplicate, depth and frame calls,
 * where later steps depend on the clips that earlier ones left. The other two run scripts on the
 * root clip and then look into the player's own state: drawn triangles, pen and text images.
 * Several runs share one Rig there, so their order matters.
 */
#include <gtest/gtest.h>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

// The call action pops the name, the object, the argument count and then the arguments, first one
// first. The arguments are therefore pushed in reverse with the count on top: {"c", 7} goes down
// as 7, "c", 2.
tw::Bytes call_on(const std::string& target, const std::string& name, std::vector<PushItem> args) {
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  return tw::seq({tw::push(items), get_var(target), tw::push({name}), tw::op(0x52)});
}

}  // namespace

TEST(MovieClipMethods, DepthsAndAttachments) {
  Rig r({tw::define_sprite(1, 2, {tw::show_frame(), tw::frame_label("two"), tw::show_frame()}),
         tw::export_assets({{1, "Item"}}), tw::show_frame()});
  // The opening actions build {_x: 10} and park it in register 1, so that it can be the last
  // argument of attachMovie("ITEM", "a", 5, init). The export is named "Item", so the lookup must
  // ignore case.
  auto lines = r.run({
      tw::push({std::string("_x"), 10, 1}), tw::op(0x43), tw::store_register(1), tw::op(0x17),
      tw::push({tw::PushRegister{1}, 5, std::string("a"), std::string("ITEM"), 4}), get_var("this"),
      tw::push({std::string("attachMovie")}), tw::op(0x52), trace_top(),
      get_var("a._x"), trace_top(),
      call_on("this", "attachMovie", {std::string("none"), std::string("b"), 1}), trace_top(),
      call_on("a", "getDepth", {}), trace_top(),
      call_on("this", "getNextHighestDepth", {}), trace_top(),
      call_on("this", "getInstanceAtDepth", {5}), trace_top(),
      call_on("this", "createEmptyMovieClip", {std::string("e"), 9}), trace_top(),
      call_on("a", "duplicateMovieClip", {std::string("c"), 7}), trace_top(), get_var("c._x"), trace_top(),
      call_on("a", "swapDepths", {9}), tw::op(0x17), call_on("a", "getDepth", {}), trace_top(),
      call_on("e", "getDepth", {}), trace_top(),
      call_on("a", "gotoAndStop", {std::string("TWO")}), tw::op(0x17), get_var("a._currentframe"), trace_top(),
      call_on("a", "gotoAndPlay", {1}), tw::op(0x17), get_var("a._currentframe"), trace_top(),
      call_on("c", "removeMovieClip", {}), tw::op(0x17), get_var("c"), trace_top(),
  });
  // Depth 5 is the highest in use, so the next is 6. The duplicate c takes over a's _x of 10.
  // Swapping a to 9, where e stands, moves e to 5. The failed attach gives two lines, its message
  // and then the undefined result.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: _level0.a", "trace: 10", "attachMovie none: no such symbol",
                       "trace: undefined", "trace: 5", "trace: 6", "trace: _level0.a", "trace: _level0.e",
                       "trace: _level0.c", "trace: 10", "trace: 9", "trace: 5", "trace: 2", "trace: 1",
                       "trace: undefined"}));
  auto a = fl::find_child_by_name(r.player, 0, "a");
  ASSERT_TRUE(a);
  // The earlier gotoAndStop stopped the clip; gotoAndPlay has to start it again as well as move
  // it.
  EXPECT_TRUE(r.player.objects[*a].playing);
}

TEST(MovieClipMethods, DrawingApi) {
  Rig r;
  auto call = [](const std::string& name, std::vector<PushItem> args) {
    // Drops the method's result, so that a chain of drawing calls leaves nothing on the stack.
    return tw::seq({call_on("this", name, args), tw::op(0x17)});
  };
  r.run({call("lineStyle", {2, 0xFF0000}), call("moveTo", {0, 0}), call("lineTo", {10, 0})});
  // A reference, not a copy: the checks after the later runs see the list as those runs left it.
  auto& tris = r.player.objects[0].drawn_triangles;
  // One straight segment is a quad of two triangles.
  ASSERT_EQ(tris.size(), 2u);
  EXPECT_FLOAT_EQ(tris[0].colour.r, 1);
  EXPECT_FLOAT_EQ(tris[0].positions[0].y, 1);  // half the width off the line
  // A filled square with the line off: the fill's triangles follow, and cover (5, 5).
  r.run({call("lineStyle", {}), call("beginFill", {0x00FF00, 50}), call("moveTo", {0, 0}),
         call("lineTo", {10, 0}), call("lineTo", {10, 10}), call("lineTo", {0, 10}), call("endFill", {})});
  ASSERT_GT(tris.size(), 2u);
  // The fill's alpha is given in percent, so 50 becomes 0.5.
  EXPECT_FLOAT_EQ(tris.back().colour.a, 0.5f);
  EXPECT_EQ(r.run({tw::push({5, 5, 2}), get_var("this"), tw::push({std::string("hitTest")}), tw::op(0x52),
                   trace_top(), tw::push({0}), get_var("this"), tw::push({std::string("getBounds")}), tw::op(0x52),
                   tw::push({std::string("xMax")}), tw::op(0x4E), trace_top()}),
            (std::vector<std::string>{"trace: true", "trace: 10"}));
  // A curve is eight segments; clear drops everything.
  r.run({call("lineStyle", {1}), call("curveTo", {5, 5, 10, 0})});
  // The pen ends on the curve's anchor (10, 0), not on its control point (5, 5).
  EXPECT_EQ(r.in->drawing[0].pen.x, 10);
  r.run({call("clear", {})});
  EXPECT_TRUE(tris.empty());
  // clear must drop the clip's whole drawing entry, not just empty its triangles.
  EXPECT_FALSE(r.in->drawing.contains(0));
}

TEST(MovieClipMethods, ImageSubstitutions) {
  Rig r;
  // Counts the names on the prototype, so adding or removing a method there means changing this
  // number.
  EXPECT_EQ(av::object_property_names(*r.in->movieclip_prototype).size(), 39u);
  // setImageSubstitutions({subString: "[A]", id: "a", image: {texture: "pad", width: 8}, height: 4})
  auto lines = r.run({
      tw::push({std::string("img"), std::string("texture"), std::string("pad"), std::string("width"), 8, 2}),
      tw::op(0x43), tw::op(0x1D),
      tw::push({std::string("subString"), std::string("[A]"), std::string("id"), std::string("a"),
                std::string("image")}),
      get_var("img"), tw::push({std::string("height"), 4, 4}), tw::op(0x43), tw::push({1}), get_var("this"),
      tw::push({std::string("setImageSubstitutions")}), tw::op(0x52), tw::op(0x17)});
  EXPECT_TRUE(lines.empty());
  const auto& images = r.player.objects[0].text_images;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].match, "[A]");
  EXPECT_EQ(images[0].texture, "pad");
  EXPECT_EQ(images[0].width, 8);
  EXPECT_EQ(images[0].height, 4);
  // The script's object gives no baseline; the expected offset equals the height of 4.
  EXPECT_EQ(images[0].baseline_offset, 4);
  EXPECT_EQ(images[0].uv, (std::array<float, 4>{0, 0, 1, 1}));
  // An update without a texture blanks the picture and keeps its space.
  r.run({tw::push({0, 1, std::string("a"), 2}), get_var("this"),
         tw::push({std::string("updateImageSubstitution")}), tw::op(0x52), tw::op(0x17)});
  EXPECT_EQ(images[0].texture, "");
  EXPECT_EQ(images[0].width, 8);
}
