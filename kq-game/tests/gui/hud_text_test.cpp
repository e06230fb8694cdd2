#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/utf8.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::game::gui {
namespace {

std::shared_ptr<const assets::StringTable> strings(std::vector<std::pair<std::string, std::string>> entries) {
  auto t = std::make_shared<assets::StringTable>();
  for (auto& [k, v] : entries) t->texts[assets::hash_name(k)] = v;
  return t;
}

std::string joined(const GuiRuntime& rt, std::string_view text) {
  std::string out;
  for (const auto& p : expand_hud_text(rt, text)) out += p;
  return out;
}

constexpr std::array<float, 3> kRed{216 / 255.0f, 32 / 255.0f, 32 / 255.0f};

TEST(HudText, Buttons) {
  GuiRuntime rt;
  EXPECT_EQ(expand_hud_text(rt, "press [jump] now"), std::vector<std::string>{"press \xEE\x80\x80 now"});
  rt.xbox_controller = true;
  auto runs = expanded_runs(rt, "press [jump] now");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "press ");
  EXPECT_EQ(runs[1].picture, "button_a");
  EXPECT_EQ(runs[1].text, "");
  EXPECT_EQ(runs[2].text, " now");
  rt.alternate_jump = true;
  EXPECT_EQ(expanded_runs(rt, "[JUMP]")[0].picture, "button_trigger_l");
  // A stick direction has a picture only; without controller pictures it stays as written.
  EXPECT_EQ(expanded_runs(rt, "[l-stick up]")[0].picture, "button_joystick_l_up");
  rt.xbox_controller = false;
  EXPECT_EQ(joined(rt, "[l-stick up]"), "[l-stick up]");
  // With an argument a button name is not a button.
  EXPECT_EQ(joined(rt, "[jump:1]"), "[jump:1]");
}

TEST(HudText, MarkupTable) {
  GuiRuntime rt;
  rt.key_labels = {{"use", "E"}};
  rt.strings = strings({{"UI.Self", "again [UI.Self]"},
                        {"UI.Two", "%s has %d %x %% %"},
                        {"UI.Hex", "by hash"},
                        {"UI.Colour", "[green]ok"}});
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a[n]b", "a\nb"},
      {"a[N]b", "a[N]b"},
      {"x]y", "x]y"},
      {"open [red and [n] more", "open [red and [n] more"},
      {"[use] to open", "[E] to open"},
      {"[use:1]", "[use:1]"},
      {"[UI.Two:Bob:[red]12]", "Bob has 12 %x % %"},
      {"[UI.Two]", " has  %x % %"},
      {"[0x+" "00000000]", "[0x+00000000]"},
      {"[UI.Colour]", "ok"},
      {"[UI.Missing]", "[UI.Missing]"},
      {"[a:[b:c]:d]", "[a:[b:c]:d]"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(rt, c.in), c.out) << c.in;
  // A key hash finds the string directly.
  std::string hex = kq::format("[0x{:08X}]", assets::hash_name("UI.Hex"));
  EXPECT_EQ(joined(rt, hex), "by hash");
  // Self reference: eight levels resolve, the ninth stays as written.
  std::string want;
  for (int i = 0; i < 8; ++i) want += "again ";
  want += "[UI.Self]";
  EXPECT_EQ(joined(rt, "[UI.Self]"), want);
  // Without a string table every reference stays literal.
  rt.strings.reset();
  EXPECT_EQ(joined(rt, "[UI.Hex]"), "[UI.Hex]");
}

// An entry that names itself k times grows as k to the eighth: the expansion stops at its bound,
// cut on a character, and says so once.
TEST(HudText, OneExpansionIsBounded) {
  kq::ScopedLogCapture log;
  GuiRuntime rt;
  std::string letters;
  for (int i = 0; i < 61; ++i) letters += "\xC3\xA9";
  rt.strings = strings({{"X", letters + "[X][X][X][X][X][X]"}, {"A", "%s%s%s%s%s%s%s%s"}});
  for (int turn = 0; turn < 2; ++turn) {
    const std::string out = joined(rt, "[X]");
    EXPECT_LE(out.size(), kMaxExpandedText);
    EXPECT_GT(out.size(), kMaxExpandedText - 2);
    EXPECT_TRUE(kq::is_valid_utf8(out));
  }
  // Placeholders filled with a big argument are held by the same bound.
  EXPECT_LE(joined(rt, "[A:[X]]").size(), kMaxExpandedText);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"hud: a text expands past 65536 bytes and is cut there"});
}

TEST(HudText, ColoursAndIcons) {
  GuiRuntime rt;
  auto runs = expanded_runs(rt, "[RED]warning");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].colour, kRed);
  EXPECT_EQ(runs[0].text, "warning");
  runs = expanded_runs(rt, "[red]go [objdestroy2] it");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].picture, "HUD_objective_destroy");
  EXPECT_EQ(runs[1].colour, kRed);
  EXPECT_EQ(runs[2].colour, kRed);
  EXPECT_EQ(expand_hud_text(rt, "[objaction]"), std::vector<std::string>{""});
  // "red" with an argument is no colour.
  EXPECT_EQ(joined(rt, "[red:1]x"), "[red:1]x");
}

TEST(HudText, KeyLabelsFromTheGameSide) {
  GuiRuntime rt;
  replace_key_labels(rt, {{"Use", "E"}, {"pfire", "Left click"}});
  EXPECT_EQ(rt.key_labels, (std::map<std::string, std::string>{{"pfire", "Left click"}, {"use", "E"}}));
  // A button name keeps its glyph even when a label is known for it.
  EXPECT_EQ(joined(rt, "[USE] [pfire]"), "[E] \xEE\x80\x85");
  replace_key_labels(rt, {});
  EXPECT_EQ(joined(rt, "[use]"), "[use]");
}

// Each producer's text goes one level deeper than its caller, into runs of its own.
TEST(HudText, ProducersExpandOneLevelDeeper) {
  GuiRuntime rt;
  rt.strings = strings({{"UI.Self", "again [UI.Self]"}});
  const std::vector<TextProducer> producers = {[] { return std::string("[UI.Self]"); },
                                               [] { return std::string(); },
                                               [] { return std::string("b"); }};
  std::vector<TextRun> runs{TextRun{{}, "a", {}}};
  expand_text_producers(rt, producers, runs, kMaxTextDepth - 2);
  std::string text;
  for (const auto& r : runs) text += r.text;
  EXPECT_EQ(text, "aagain [UI.Self]b");
  std::vector<TextRun> none{TextRun{}};
  expand_text_producers(rt, std::vector<TextProducer>{[] { return std::string(); }}, none, 0);
  EXPECT_EQ(none.size(), 1u);
}

}  // namespace
}  // namespace kq::game::gui
