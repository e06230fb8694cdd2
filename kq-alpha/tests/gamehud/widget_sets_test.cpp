// Widget sets by ancestry on small trees.
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/widget_sets.hpp"

namespace kq::alpha::gamehud {
namespace {

using game::gui::GuiRuntime;
using game::gui::WidgetKind;

// Sets the parent without checking that it exists, which lets a test hang a widget under an id
// such as 999.
std::uint32_t add(GuiRuntime& rt, std::string name, std::optional<std::uint32_t> parent = std::nullopt) {
  const auto id = game::gui::create_widget(rt, WidgetKind::Widget, std::move(name));
  game::gui::find_widget(rt, id)->parent = parent;
  return id;
}

TEST(WidgetSets, MembersByTheirTests) {
  GuiRuntime rt;
  const auto reticle = add(rt, "Reticle_Main");
  // Has no name of its own, so it can join the reticle set through its parent alone.
  const auto dot = add(rt, "", reticle);
  const auto binoculars = add(rt, "Binoculars");
  const auto a = add(rt, "a", binoculars);
  const auto b = add(rt, "b", a);
  const auto c = add(rt, "c", b);
  const auto tutorial = add(rt, "Tutorial");
  const auto orphan = add(rt, "orphan", 999);
  const auto fade = add(rt, "FlashFade");
  const auto renamed = add(rt, "plain");
  const auto satellite = add(rt, "Satellite overlay");
  const auto grandchild = add(rt, "x", add(rt, "y", satellite));
  const WidgetNames names = {{renamed, "tutorial"}};

  EXPECT_EQ(reticle_widgets(rt, names), (WidgetSet{reticle, dot}));
  EXPECT_EQ(optics_widgets(rt, names), (WidgetSet{binoculars, a, b, c}));
  // "Tutorial" with a capital fails; the turn's name "tutorial" wins over the widget's own.
  EXPECT_EQ(tutorial_widgets(rt, names), (WidgetSet{renamed}));
  EXPECT_EQ(fade_widgets(rt, names), (WidgetSet{fade}));
  // A marked widget brings itself and everything below it, but not its parent: binoculars stays
  // out. The orphan counts although its parent id leads nowhere.
  EXPECT_EQ(marked_subtrees(rt, names, {a, orphan}), (WidgetSet{a, b, c, orphan}));
  WidgetSet overlays;
  widgets_under_overlays(rt, names, overlays);
  // Two levels below the satellite overlay, so the search has to go past the direct parent.
  EXPECT_TRUE(overlays.contains(grandchild));
  EXPECT_TRUE(overlays.contains(renamed));
  EXPECT_FALSE(overlays.contains(tutorial));
}

// The widget itself uses up one of the 64 steps. From chain[63] the 64th widget examined is
// chain[0], whose name matches; from chain[64] the walk ends at chain[1], one short of it.
TEST(WidgetSets, TheWalkExaminesAtMost64Widgets) {
  GuiRuntime rt;
  std::vector<std::uint32_t> chain = {add(rt, "FlashFade")};
  for (int i = 1; i < 70; ++i) chain.push_back(add(rt, "w", chain.back()));
  const WidgetSet fade = fade_widgets(rt, {});
  // chain[i] lies i levels below the top: found up to 63 levels down.
  for (int i = 0; i < 70; ++i) EXPECT_EQ(fade.contains(chain[i]), i <= 63) << i;
}

}  // namespace
}  // namespace kq::alpha::gamehud
