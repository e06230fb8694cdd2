// The small readers: the PMC quantities, widget names from the scripts, the objectives text and
// the key-map entries' forms in the HUD log.
#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/gui/debug_forms.hpp"
#include "kq-game/gui/objectives_text.hpp"
#include "kq-game/gui/pmc_value.hpp"
#include "kq-game/tests/gui/gui_fixture.hpp"

namespace kq::game::gui {
namespace {

using ScriptValues = testing::GuiState;

TEST_F(ScriptValues, PmcValues) {
  struct Case {
    const char* setup;
    const char* name;
    std::optional<double> want;
  };
  // The cases share one Lua state, and each setup overwrites ZuvPmc from the case before. An error
  // inside the function, a missing function and a result that is not a number all read as no
  // value. The case giving 7 shows that the function is called without a self argument; with one
  // it would give 8.
  const Case cases[] = {
      {"ZuvPmc = {GetCashQty = function() return 1500 end}", "GetCashQty", 1500},
      {"ZuvPmc = {GetFuelQty = function() error('no fuel') end}", "GetFuelQty", std::nullopt},
      {"ZuvPmc = 'a string'", "GetCashQty", std::nullopt},
      {"ZuvPmc = {}", "GetCashQty", std::nullopt},
      {"ZuvPmc = {GetCashQty = function() return 'lots' end}", "GetCashQty", std::nullopt},
      {"ZuvPmc = {GetCashQty = function(self) return self == nil and 7 or 8 end}", "GetCashQty", 7},
      {"ZuvPmc = nil", "GetCashQty", std::nullopt},
  };
  for (const auto& c : cases) {
    run(c.setup);
    EXPECT_EQ(read_pmc_value(L(), c.name), c.want) << c.setup;
  }
}

TEST_F(ScriptValues, PmcReadDoesNotMakeAStubGlobal) {
  // With the host's global fallback a plain read of a missing name would leave a stub behind.
  ASSERT_TRUE(install_global_index(*parts));
  EXPECT_EQ(read_pmc_value(L(), "GetCashQty"), std::nullopt);
  // A raw read passes by the fallback on the globals table. An ordinary read here could create the
  // very stub this test says must not exist.
  lua_pushliteral(L(), "ZuvPmc");
  lua_rawget(L(), LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isnil(L(), -1));
  lua_pop(L(), 1);
}

TEST_F(ScriptValues, WidgetNamesFromTheScripts) {
  EXPECT_TRUE(widget_names_by_id(L()).empty());
  run(R"(
    ZuvGuiBase = {WidgetIdIndex = {
      [3] = {BasicData = {name = 'radar'}},
      [7.9] = {BasicData = {name = 12}},
      [-1] = {BasicData = {name = 'neg'}},
      x = {BasicData = {name = 'not a number key'}},
      [9] = {BasicData = {}},
      [10] = {},
    }}
  )");
  // Fractional keys lose their fraction, so 7.9 becomes 7, and negative ones are raised to 0. A
  // name given as the number 12 is taken as text. Entries with a text key or without a name are
  // skipped.
  EXPECT_EQ(widget_names_by_id(L()), (std::map<std::uint32_t, std::string>{{0, "neg"}, {3, "radar"}, {7, "12"}}));
}

TEST(ObjectivesText, Lines) {
  assets::StringTable table;
  auto put = [&](std::string_view k, std::string v) { table.texts[assets::hash_name(k)] = std::move(v); };
  put("HUD.Padded", "  go north  ");
  put("HUD.Break", "one[n]two");
  put("HUD.Blank", "   ");
  struct Case {
    const char* in;
    const char* out;
  };
  // A reference found in the table gives its text, trimmed. One that is not found is made readable
  // from its own key: "007" loses its zeros, and "Go_to_base" gets blanks for underscores. A
  // missing reference without a dot vanishes. Runs of blanks shrink to one, and lines left empty
  // are dropped, so "first" and "second" end up on neighbouring lines. The last case trims the
  // wide blank U+3000.
  const Case cases[] = {
      {"   ", ""},
      {" \n\t\n", ""},
      {"[HUD.Padded]", "go north"},
      {"[HUD.Break]", "one\ntwo"},
      {"[M04.Objectives.007]", "M04 objective 7"},
      {"[M04.Objectives.000]", "M04 objective 0"},
      {"[UI.Go_to_base]", "Go to base"},
      {"a  [nodot]  b", "a b"},
      {"Go [HUD.North", "Go [HUD.North"},
      {" x [HUD.Padded]\ty [UI.a_b] z ", "x go north y a b z"},
      {"[HUD.Blank]", ""},
      {"first\n\nsecond [HUD.Blank]\n[nodot]", "first\nsecond"},
      {"\xE3\x80\x80wide\xE3\x80\x80", "wide"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_text_lines(c.in, table), c.out) << c.in;
}

TEST(DebugForms, KeyEntriesAndKinds) {
  // The first number tells mouse (1) from keyboard (0). Mouse code 9 has no name and prints as its
  // number, while a key prints the label passed in, not its code 41.
  EXPECT_EQ(key_entry_debug({1, 4}, ""), "Mouse(WheelDown)");
  EXPECT_EQ(key_entry_debug({1, 0}, ""), "Mouse(Left)");
  EXPECT_EQ(key_entry_debug({1, 9}, ""), "Mouse(9)");
  EXPECT_EQ(key_entry_debug({0, 41}, "KeyW"), "Key(KeyW)");
  EXPECT_EQ(kq::format("{:?}", WidgetKind::Image), "Image");
  EXPECT_EQ(kq::format("{:?}", std::vector<WidgetKind>{WidgetKind::Widget, WidgetKind::Movie}), "[Widget, Movie]");
}

}  // namespace
}  // namespace kq::game::gui
