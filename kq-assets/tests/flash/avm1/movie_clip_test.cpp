#include <gtest/gtest.h>

#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;
using tw::PushItem;

namespace {

tw::Bytes call_on(const std::string& target, const std::string& name, std::vector<PushItem> args) {
  std::vector<PushItem> items(args.rbegin(), args.rend());
  items.push_back(static_cast<int32_t>(args.size()));
  return tw::seq({tw::push(items), get_var(target), tw::push({name}), tw::op(0x52)});
}

}  // namespace

TEST(MovieClipMethods, DepthsAndAttachments) {
  Rig r({tw::define_sprite(1, 2, {tw::show_frame(), tw::frame_label("two"), tw::show_frame()}),
         tw::export_assets({{1, "Item"}}), tw::show_frame()});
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
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trace: _level0.a", "trace: 10", "attachMovie none: no such symbol",
                       "trace: undefined", "trace: 5", "trace: 6", "trace: _level0.a", "trace: _level0.e",
                       "trace: _level0.c", "trace: 10", "trace: 9", "trace: 5", "trace: 2", "trace: 1",
                       "trace: undefined"}));
  auto a = fl::find_child_by_name(r.player, 0, "a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(r.player.objects[*a].playing);
}
