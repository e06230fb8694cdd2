// The registration of `_GuiInternal` and the widget natives, called from script text.
#include <gtest/gtest.h>

#include "kq-game/gui/draw_list.hpp"
#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

using testing::GuiState;
using Registration = GuiState;
using WidgetNatives = GuiState;

// Calls the natives by name from Lua and then inspects the GuiRuntime they write to, through rt
// and widget(). The registration tests cover what happens to names the native table lacks, to game
// tables that already exist and to a second runtime on the same state. The widget tests rely on
// ids counting up from 1 and on unknown ids being ignored. Script functions are held in the Lua
// registry under kq_gui_callbacks while the records keep only their ids, so several tests count
// that table to catch functions left behind.
TEST_F(Registration, TableNamesAndFallback) {
  // Pins the table's length and both ends, so adding a native means changing this number.
  EXPECT_EQ(gui_native_table().size(), 93u);
  EXPECT_EQ(std::string(gui_native_table().front().name), "CreateWidget");
  EXPECT_EQ(std::string(gui_native_table().back().name), "MinimapCreate");
  // A missing name would also answer a function, through the fallback, so this loop alone cannot
  // tell the two apart. The exact set of missing names checked further down does: a listed native
  // that was not registered would turn up there.
  for (const auto& e : gui_native_table())
    EXPECT_EQ(text(std::string("return type(G.") + e.name + ")"), "function") << e.name;
  EXPECT_EQ(number("return G.nVersion"), 1);
  // A name the table lacks answers a neutral function and is recorded once.
  EXPECT_EQ(number("return G.CreateFoo('x')"), 1);
  EXPECT_EQ(widget(1).kind, WidgetKind::Widget);
  EXPECT_FALSE(widget(1).inactive);
  EXPECT_EQ(number("return G.GetFoo(1, 2)"), 0);
  EXPECT_EQ(text("return tostring(G.IsFoo())"), "false");
  EXPECT_EQ(number("return select('#', G.Foo())"), 0);
  // Looking a name up is enough to record it, even if the function is not called; the set keeps
  // repeats to one entry.
  run("local a = G.GetFoo; local b = G.GetFoo");
  EXPECT_EQ(rt->missing_natives, (std::set<std::string>{"CreateFoo", "Foo", "GetFoo", "IsFoo"}));
  EXPECT_EQ(gui_runtime_of(L()), rt);
}

TEST_F(Registration, GameTablesAndTheirFunctions) {
  rt->reticle = {12.5f, 40};
  rt->xbox_controller = true;
  rt->camera_xz_heading = 90;
  // Packs both results into one number, 12.5 * 1000 + 40 = 12540. The fields were set after
  // registration, so the natives must read the runtime at call time.
  EXPECT_EQ(number("local x, y = Gui.GetReticlePosition() return x * 1000 + y"), 12540);
  EXPECT_EQ(text("return tostring(Gui.IsXboxController())"), "true");
  EXPECT_EQ(number("return Player.GetCameraXZHeading()"), 90);
  EXPECT_EQ(number("return String.GetHash('')"), 0x2f0c9f3d);
  // A number is refused and not converted to text, although Lua itself would convert it.
  EXPECT_EQ(text("return tostring(String.GetHash(5))"), "nil");
}

TEST_F(Registration, SecondRegistrationKeepsPlainTablesAndReplacesStubs) {
  // Three starting shapes: a plain table, which is kept and filled in; a table with a metatable,
  // which is treated as a stub and replaced; and a value that is no table, which is replaced too.
  run("Gui = {Mine = 1}; Player = setmetatable({}, {}); String = 'not a table'");
  auto second = register_gui_natives(L());
  ASSERT_TRUE(second);
  EXPECT_NE(*second, rt);
  EXPECT_EQ(gui_runtime_of(L()), *second);
  EXPECT_EQ(number("return Gui.Mine"), 1);
  EXPECT_EQ(text("return type(Gui.GetReticlePosition)"), "function");
  EXPECT_EQ(text("return tostring(getmetatable(Player))"), "nil");
  EXPECT_EQ(text("return type(String.GetHash)"), "function");
  // The natives registered last write into the new runtime.
  run("G.CreateWidget('a')");
  EXPECT_EQ((*second)->widgets.size(), 1u);
  // The fixture still holds the first runtime, so it can be shown to have stayed empty.
  EXPECT_TRUE(rt->widgets.empty());
}

TEST_F(Registration, EveryScriptHostGetsTheNatives) {
  auto host = kq::game::testing::make_host();
  ASSERT_TRUE(host);
  auto hrt = gui_runtime_of(host->L());
  ASSERT_TRUE(hrt);
  // Each host has a runtime of its own, so ids start at 1 again whatever the fixture's runtime
  // holds.
  EXPECT_EQ(kq::game::testing::lua_number(host->L(), "return _GuiInternal.CreateTextWidget('t')"), 1);
  EXPECT_EQ(hrt->widgets.at(1).kind, WidgetKind::Text);
  // Gui stays the host's own table with its member fallback for what it lacks.
  EXPECT_EQ(kq::game::testing::lua_string(host->L(), "return type(Gui.GetReticlePosition)"), "function");
}

TEST_F(WidgetNatives, CreatingAndActivating) {
  EXPECT_EQ(number("return G.CreateTextWidget()"), 1);
  EXPECT_EQ(widget(1).name, "");
  EXPECT_EQ(widget(1).kind, WidgetKind::Text);
  EXPECT_TRUE(widget(1).inactive);
  EXPECT_EQ(number("return G.CreateWidget(42)"), 2);
  EXPECT_EQ(widget(2).name, "42");
  run("G.CreateImageWidget('i') G.CreateSpriteWidget('s') G.CreateFlashWidget('f') G.CreateMovieWidget('m')");
  EXPECT_EQ(widget(6).kind, WidgetKind::Movie);
  run("G.DeleteWidget(3)");
  // Ids 3 to 6 went to the four widgets above. The deleted 3 is not handed out again, so an id
  // kept by a script cannot come to mean another widget.
  EXPECT_EQ(number("return G.CreateWidget('next')"), 7);

  struct Case {
    const char* call;
    bool inactive;
  };
  // An omitted flag activates, but an explicit nil deactivates, so the native has to look at the
  // number of arguments and not only at the value. 0 counts as true, as it does in Lua.
  const Case cases[] = {{"G.ActivateWidget(1)", false}, {"G.ActivateWidget(1, nil)", true},
                        {"G.ActivateWidget(1, true)", false}, {"G.ActivateWidget(1, false)", true},
                        {"G.ActivateWidget(1, 0)", false}};
  for (const auto& c : cases) {
    run(c.call);
    EXPECT_EQ(widget(1).inactive, c.inactive) << c.call;
  }
}

TEST_F(WidgetNatives, VisibilityAndSleepReachDescendants) {
  // Ids are p = 1, c = 2, g = 3 and o = 4; o has no parent and serves as the control.
  run(R"(
    local p, c, g, o = G.CreateWidget('p'), G.CreateWidget('c'), G.CreateWidget('g'), G.CreateWidget('o')
    G.AddWidgetChild(p, c) G.AddWidgetChild(c, g)
    G.SetWidgetVisible(p, false)
  )");
  EXPECT_FALSE(widget(1).visible);
  EXPECT_FALSE(widget(3).visible);
  EXPECT_TRUE(widget(4).visible);
  run("G.SetWidgetVisible(2, true)");
  // Showing the middle widget reaches down to its child but not up, so the parent stays hidden.
  EXPECT_FALSE(widget(1).visible);
  EXPECT_TRUE(widget(2).visible);
  EXPECT_TRUE(widget(3).visible);
  EXPECT_EQ(text("return tostring(G.GetWidgetVisible(1)) .. tostring(G.GetWidgetVisible(99))"), "falsefalse");
  run("G.SetWidgetSleep(1, 1)");
  EXPECT_EQ(text("return tostring(G.GetWidgetSleep(3))"), "true");
}

TEST_F(WidgetNatives, ParentsAndLocations) {
  run(R"(
    P = G.CreateWidget('p') C = G.CreateWidget('c')
    G.SetWidgetLocation(P, 100, 100, 200, 200)
    G.AddWidgetChild(P, C)
    G.SetWidgetLocation(C, 110, 110, 120, 120)
  )");
  EXPECT_EQ(widget(2).parent, 1u);
  // Moving the parent moves the child without touching its record.
  const Rect before = widget(2).rect;
  run("G.SetWidgetCorrectedLocation(P, 150, 130)");
  // The child's record keeps the coordinates it was given. The parent's move of 50 and 30 is added
  // only on reading, so 110, 110 is reported as 160, 140.
  EXPECT_EQ(widget(2).rect, before);
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(C)}, ',')"), "160,140,170,150");
  // With two coordinates given, the size is kept: 150 + 100 = 250 and 130 + 100 = 230.
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(P)}, ',')"), "150,130,250,230");
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(-5)}, ',')"), "0,0,0,0");
  // A widget cannot become a child of its own descendant, nor of itself.
  run("G.AddWidgetChild(C, P) G.AddWidgetChild(C, C)");
  // A cycle would leave the walk up the parent chain without an end, so both calls must change
  // nothing.
  EXPECT_FALSE(widget(1).parent);
  EXPECT_EQ(widget(2).parent, 1u);
  EXPECT_EQ(text("local t, n = G.GetWidgetChildren(P) return #t .. ':' .. n .. ':' .. t[1]"), "1:1:2");
  EXPECT_EQ(text("local t, n = G.GetWidgetChildren(77) return #t .. ':' .. n"), "0:0");
  // Deleting the parent leaves the child's record as it was, now read as canvas coordinates.
  run("G.DeleteWidget(P)");
  EXPECT_FALSE(widget(2).parent);
  EXPECT_FALSE(widget(2).parent_origin);
  // The parent's move is lost with the parent: the child reads 110 again, not 160. Compare
  // RemoveWidgetChild, which writes the move into the record.
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(C)}, ',')"), "110,110,120,120");
  EXPECT_EQ(rt->draw_order, std::vector<std::uint32_t>{2});
}

TEST_F(WidgetNatives, RemovingChildrenKeepsThemInPlace) {
  run(R"(
    P = G.CreateWidget('p') A = G.CreateWidget('a') B = G.CreateWidget('b')
    G.SetWidgetLocation(P, 100, 50)
    G.AddWidgetChild(P, A) G.AddWidgetChild(P, B)
    G.SetWidgetLocation(A, 110, 60, 120, 70)
    G.SetWidgetLocation(P, 0, 0)
    G.RemoveWidgetChild(P, A)
  )");
  EXPECT_FALSE(widget(2).parent);
  // The parent moved by -100 and -50 while A was attached, so removal rewrites A's rectangle from
  // 110, 60 to 10, 10 and it stays where it was seen.
  EXPECT_EQ(widget(2).rect, (Rect{10, 10, 20, 20}));
  run("G.RemoveAllWidgetChildren(P)");
  EXPECT_TRUE(widget(1).children.empty());
  EXPECT_FALSE(widget(3).parent);
}

TEST_F(WidgetNatives, LongParentChainsPlaceExactly) {
  // Seventy levels, each 1 unit further right: placement walks the whole chain.
  run(R"(
    local prev = G.CreateWidget('0')
    for i = 1, 69 do
      local w = G.CreateWidget(tostring(i))
      G.AddWidgetChild(prev, w)
      G.SetWidgetLocation(w, i, 0, i + 1, 1)
      prev = w
    end
    G.SetWidgetLocation(1, 5, 0, 6, 1)
  )");
  // Widget 70 was placed at 69, and the root's late move to 5 must pass through every level: 69 +
  // 5 = 74. A walk cut short at some depth would miss it.
  EXPECT_EQ(text("return table.concat({G.GetWidgetLocation(70)}, ',')"), "74,0,75,1");
}

TEST_F(WidgetNatives, DrawOrder) {
  run(R"(
    local a, b, c, d = G.CreateWidget(), G.CreateWidget(), G.CreateWidget(), G.CreateWidget()
    G.AddWidgetChild(a, c)
    G.PushWidgetToFront(a)
  )");
  // The end of the list is the front. Pushing a takes its child c along and keeps c after it, so
  // 1, 3 land behind 2, 4.
  EXPECT_EQ(rt->draw_order, (std::vector<std::uint32_t>{2, 4, 1, 3}));
  run("G.PushWidgetToBack(4)");
  EXPECT_EQ(rt->draw_order, (std::vector<std::uint32_t>{4, 2, 1, 3}));
}

TEST_F(WidgetNatives, AppearanceTable) {
  run("W = G.CreateImageWidget('w') C = G.CreateWidget('c') G.AddWidgetChild(W, C)");
  struct Case {
    const char* call;
    const char* query;
    const char* want;
  };
  // The rows run in order on the same widget, so earlier values carry over: 128 survives the
  // second row. Negative, NaN and non-numeric colour components are refused one by one, while the
  // valid ones beside them are stored. A fifth argument of true passes the colour on to the
  // children. Anchors and justification run from -1 to 1 in script, so 7 gives 1 and -3 gives -1.
  // Empty calls only query, and rows with id 99 show the defaults for an unknown widget.
  const Case cases[] = {
      {"G.SetWidgetColor(W, -1, 128)", "table.concat({G.GetWidgetColor(W)}, ',')", "255,128,255,255"},
      {"G.SetWidgetColor(W, 0/0, 'x', 3)", "table.concat({G.GetWidgetColor(W)}, ',')", "255,128,3,255"},
      {"G.SetWidgetColor(W, 0, 0, 0, 0, true)", "table.concat({G.GetWidgetColor(C)}, ',')", "0,0,0,0"},
      {"", "table.concat({G.GetWidgetColor(99)}, ',')", "255,255,255,255"},
      {"G.SetWidgetAnchoring(W, 'CENTRE', 'bottomright')", "table.concat({G.GetWidgetAnchoring(W)}, ',')", "0,1"},
      {"G.SetWidgetAnchoring(W, true, -3)", "table.concat({G.GetWidgetAnchoring(W)}, ',')", "-1,-1"},
      {"G.SetWidgetAnchoring(W, 0, 7)", "table.concat({G.GetWidgetAnchoring(W)}, ',')", "0,1"},
      {"", "table.concat({G.GetWidgetAnchoring(99)}, ',')", "-1,-1"},
      {"G.SetImageTextureCoordinates(W, 0.5, 'x', nil, 0.75)", "table.concat({G.GetImageTextureCoordinates(W)}, ',')", "0.5,0,1,0.75"},
      {"", "table.concat({G.GetImageTextureCoordinates(99)}, ',')", "0,0,1,1"},
      {"G.SetImageRotation(W, 45)", "G.GetImageRotation(W)", "45"},
      {"G.SetImageRotation(W, 'x')", "G.GetImageRotation(W)", "0"},
      {"G.SetTextJustification(W, 'Middle')", "G.GetTextJustification(W)", "center"},
      {"G.SetTextJustification(W, 1)", "G.GetTextJustification(W)", "right"},
      {"", "G.GetTextJustification(99)", "left"},
      {"G.SetTextText(W, 12.5)", "G.GetTextText(W)", "12.5"},
      {"G.SetTextText(W, '[red]x')", "G.GetTextText(W)", "[red]x"},
      {"G.SetTextText(W, {})", "G.GetTextText(W)", ""},
      {"G.SetTextScale(W, 2)", "G.GetTextScale(W)", "2"},
      {"G.SetTextScale(W)", "G.GetTextScale(W)", "1"},
      {"", "G.GetImageClockElapsed(W)", "0"},
  };
  for (const auto& c : cases) {
    run(c.call);
    // W is an image widget, yet the text natives store and return their values; the fields are not
    // tied to the widget's kind.
    EXPECT_EQ(text(std::string("return ") + c.query), c.want) << c.call;
  }
}

TEST_F(WidgetNatives, ImageAndSpriteFields) {
  run(R"(
    W = G.CreateImageWidget('w')
    G.SetImageTexture(W, 'hud_bar') G.SetImageTiling(W, 2, 0)
    G.SetImagePieSliceRender(W, 10, 'x', 20)
    G.SetSpriteTextureSize(W, 256) G.SetSpriteFrameSize(W, 64, 64) G.SetSpriteFrame(W, 5.7)
    G.SetWidgetFullscreen(W, 1) G.SetTextWrapping(W, true) G.SetMovieFile(W, 7)
    G.AnimateText(W) G.SetImageClockAnimation(W) G.SetWidgetViewport(W, 1, 2) G.PauseMovie(W)
  )");
  const GuiWidget& w = widget(1);
  EXPECT_EQ(w.texture, "hud_bar");
  // A tile size of 0 would mean endless repeats, so a pair with a zero in it is stored as no
  // tiling.
  EXPECT_FALSE(w.tiling);
  // Non-numeric entries are skipped and the rest close up, so 20 becomes the second value.
  EXPECT_EQ(w.pie_slice, (std::vector<float>{10, 20}));
  EXPECT_EQ(w.sprite_texture_size, (std::array<float, 2>{256, 0}));
  // The fraction is cut off, not rounded: 5.7 selects frame 5.
  EXPECT_EQ(w.sprite_frame, 5u);
  EXPECT_TRUE(w.fullscreen);
  EXPECT_TRUE(w.wrapping);
  EXPECT_EQ(w.movie_file, "7");
  // These animations are not played; the call is noted in the missing set with a remark.
  EXPECT_TRUE(rt->missing_natives.contains("AnimateText (drawn whole)"));
  EXPECT_TRUE(rt->missing_natives.contains("SetImageClockAnimation (drawn whole)"));
  run("G.SetImageTexture(W, '') G.DisableImagePieSliceRender(W) G.SetImageTiling(W, 2, 4)");
  // An empty name clears the texture instead of storing an empty one.
  EXPECT_FALSE(widget(1).texture);
  EXPECT_FALSE(widget(1).pie_slice);
  EXPECT_EQ(widget(1).tiling, (std::array<float, 2>{2, 4}));
}

TEST_F(WidgetNatives, UnknownIdsAndWrongTypesDoNothing) {
  run("G.CreateWidget('a')");
  // The ids include a string, zero, nil, a table, NaN and 1e12, which is too large for the 32-bit
  // id and must not wrap round to a real widget. The call with children 1 and 99 shows that one
  // valid id is not enough.
  const std::string calls[] = {
      "G.SetWidgetLocation('x', 1, 2)", "G.SetWidgetVisible(0, false)", "G.DeleteWidget(nil)",
      "G.AddWidgetChild(1, 99)", "G.SetTextText(1e12, 'x')", "G.SetWidgetColor()",
      "G.PlayMovie({})", "G.InterpolateWidget(5, 1, 2, 3)", "G.AnimateSprite(0/0, 1, 2)",
      "G.SetWidgetUpdateCallback(99, function() end)", "G.SetMovieEndCallback(99, function() end)",
      "G.SetFlashCallback(99, 'cmd', function() end)", "G.MinimapUpdate(99, 1)", "G.SplitText(99)",
  };
  // error_of gives an empty string when the script ran through, so the natives must ignore bad
  // input and not raise.
  for (const auto& c : calls) EXPECT_EQ(error_of(c), "") << c;
  EXPECT_EQ(widget(1).rect, (Rect{0, 0, 0, 0}));
  EXPECT_TRUE(widget(1).visible);
  EXPECT_EQ(rt->widgets.size(), 1u);
  // No callback stays registered for a widget that does not exist.
  EXPECT_EQ(number("local n = 0 for _ in pairs(debug.getregistry().kq_gui_callbacks) do n = n + 1 end return n"), 0);
}

TEST_F(WidgetNatives, CallbacksRegisterAndReplace) {
  run(R"(
    W = G.CreateMovieWidget('m')
    Log = {}
    G.SetMovieEndCallback(W, function(owner) Log[#Log + 1] = owner.name end, {name = 'first'})
    G.SetMovieEndCallback(W, function(owner) Log[#Log + 1] = owner.name end, {name = 'second'})
    G.PlayMovie(W)
  )");
  tick_gui_runtime(L(), 0.1);
  run("G.PlayMovie(W)");
  tick_gui_runtime(L(), 0.1);
  // The second callback replaced the first before the movie ran, so 'first' is not logged. It also
  // fires only once: playing the movie again and ticking adds nothing.
  EXPECT_EQ(text("return table.concat(Log, ',')"), "second");
  EXPECT_FALSE(widget(1).movie_end_callback);
  EXPECT_EQ(number("local n = 0 for _ in pairs(debug.getregistry().kq_gui_callbacks) do n = n + 1 end return n"), 0);
  // Two bindings were made and two ids issued; firing a callback gives up its id without taking a
  // new one.
  EXPECT_EQ(rt->last_callback, 2u);
}

}  // namespace
}  // namespace kq::game::gui
