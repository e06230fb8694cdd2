#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

using Lines = std::vector<std::string>;

// A font movie with one font, "_normal_font": at 20 pixels a space advances 5, A 12 and B 16;
// ascent plus descent is one em, so a line is 20 pixels tall plus the field's leading.
std::shared_ptr<const fl::FontStore> tiny_font_store() {
  tw::MovieSpec spec;
  spec.tags = {tw::define_font2({.id = 1,
                                 .name = "_normal_font",
                                 .codes = {32, 65, 66},
                                 .layout = true,
                                 .ascent = 16384,
                                 .descent = 4096,
                                 .advances = {5120, 12288, 16384}})};
  auto file = fl::read_swf_header(tw::build_movie(spec));
  EXPECT_TRUE(file);
  fl::FontStore store;
  fl::load_font_library(store, *file);
  return std::make_shared<const fl::FontStore>(std::move(store));
}

// Fields on the root, all at 20 pixels in font 5 (which the movie lacks, so the store's normal
// font draws them):
//   field    0..200 x 0..40, text 96 pixels wide
//   wrapped  0..100 x 0..40 with word wrap, "AAAA AAAA" (two lines at that width)
//   offset   10..210 x 5..45 under scale 2 and tx 30
//   lead     like field, with a leading of 2 pixels
Rig text_rig(bool with_fonts = true) {
  auto field = [](uint16_t id, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                  std::string text) {
    return tw::EditTextSpec{.id = id,
                            .xmin = xmin,
                            .xmax = xmax,
                            .ymin = ymin,
                            .ymax = ymax,
                            .font = 5,
                            .font_height = 400,
                            .text = std::move(text)};
  };
  tw::EditTextSpec wrapped = field(4, 0, 2000, 0, 800, "AAAA AAAA");
  wrapped.word_wrap = true;
  tw::EditTextSpec lead = field(7, 0, 4000, 0, 800, "");
  lead.layout = true;
  lead.leading = 40;
  Rig r({tw::define_edit_text(field(3, 0, 4000, 0, 800, "AAAAAAAA")), tw::define_edit_text(wrapped),
         tw::define_edit_text(field(6, 200, 4200, 100, 900, "AAAAAAAA")),
         tw::define_edit_text(lead),
         tw::place_object2({.depth = 1, .character_id = 3, .name = "field"}),
         tw::place_object2({.depth = 2, .character_id = 4, .name = "wrapped"}),
         tw::place_object2({.depth = 3,
                            .character_id = 6,
                            .matrix = tw::MatrixSpec{.scale = std::pair{2.0, 2.0}, .tx = 600},
                            .name = "offset"}),
         tw::place_object2({.depth = 4, .character_id = 7, .name = "lead"}), tw::show_frame()});
  if (with_fonts) r.player.font_library = tiny_font_store();
  return r;
}

tw::Bytes member(const std::string &object, const std::string &name) {
  return tw::seq({get_var(object), tw::push({name}), tw::op(0x4E)});
}
tw::Bytes trace_member(const std::string &object, const std::string &name) {
  return tw::seq({member(object, name), trace_top()});
}
tw::Bytes set_member(const std::string &object, const std::string &name, tw::PushItem v) {
  return tw::seq({get_var(object), tw::push({name, std::move(v)}), tw::op(0x4F)});
}
// trace of _x, _width and _height.
tw::Bytes trace_box(const std::string &object) {
  return tw::seq({trace_member(object, "_x"), trace_member(object, "_width"),
                  trace_member(object, "_height")});
}
Lines traces(std::initializer_list<const char *> values) {
  Lines out;
  for (const char *v : values) out.push_back(std::string("trace: ") + v);
  return out;
}

}  // namespace

TEST(TextFieldAutoSize, FitsToTheText) {
  struct Case {
    const char *field;
    tw::PushItem value;
    Lines want;  // _x, _width, _height
  };
  const Case cases[] = {
      // 96 pixels of text plus 4: the left edge, the centre or the right edge stays.
      {"field", std::string("left"), traces({"0", "100", "24"})},
      {"field", std::string("LEFT"), traces({"0", "100", "24"})},
      {"field", std::string("center"), traces({"50", "100", "24"})},
      {"field", std::string("right"), traces({"100", "100", "24"})},
      {"field", true, traces({"0", "100", "24"})},
      // Anything else turns the fit off and leaves the rectangle.
      {"field", std::string("none"), traces({"0", "200", "40"})},
      {"field", false, traces({"0", "200", "40"})},
      {"field", 1, traces({"0", "200", "40"})},
      // A wrapping field keeps its sides and grows to its two lines.
      {"wrapped", std::string("right"), traces({"0", "100", "44"})},
      // The fit works in the field's own space: 10..210 becomes 60..160, top 5, 24 tall.
      {"offset", std::string("center"), traces({"150", "200", "48"})},
  };
  for (const Case &c : cases) {
    Rig r = text_rig();
    EXPECT_EQ(r.run({set_member(c.field, "autoSize", c.value), trace_box(c.field)}), c.want)
        << c.field << " " << c.value.index();
  }
}

TEST(TextFieldAutoSize, RefitsWhenTheTextChanges) {
  Rig r = text_rig();
  auto lines = r.run({
      set_member("field", "autoSize", std::string("right")),
      trace_box("field"),
      // From the fitted 100..200: 28 pixels of text keep the right edge at 200.
      set_member("field", "text", std::string("AB")),
      trace_box("field"),
      // Off: a new text leaves the rectangle alone.
      set_member("field", "autoSize", false),
      set_member("field", "text", std::string("AAAAAAAA")),
      trace_box("field"),
      // Left again: the current rectangle's left edge stays.
      set_member("field", "autoSize", std::string("left")),
      trace_box("field"),
      trace_member("field", "textWidth"),
  });
  EXPECT_EQ(lines, traces({"100", "100", "24", "168", "32", "24", "168", "32", "24", "168", "100",
                           "24", "96"}));
}

TEST(TextFieldSize, WidthAndHeightReadAndSet) {
  Rig r = text_rig();
  auto lines = r.run({
      trace_box("field"),
      // The rectangle under the field's matrix: _x is where its left edge lands.
      trace_box("offset"),
      trace_member("offset", "_y"),
      // _width moves the right edge in the field's own space; the matrix stays.
      set_member("offset", "_width", 300),
      trace_box("offset"),
      trace_member("offset", "_xscale"),
      // A negative height is raised to 0; a NaN width changes nothing.
      set_member("offset", "_height", -5),
      set_member("offset", "_width", std::string("wide")),
      trace_box("offset"),
      trace_member("offset", "_y"),
      // The fit starts from the rectangle the script set: 10..160 centres to 35..135.
      set_member("offset", "autoSize", std::string("center")),
      trace_box("offset"),
      // A taller rectangle does not change the text's size.
      set_member("field", "_height", 30),
      trace_member("field", "_height"),
      trace_member("field", "textHeight"),
  });
  EXPECT_EQ(lines, traces({"0",   "200", "40",  "50", "400", "80",  "10",  "50", "300", "80",
                           "200", "50",  "300", "0",  "10",  "100", "200", "48", "30",  "20"}));
}

TEST(TextFieldSize, TextWidthAndHeightOfKnownLayouts) {
  struct Case {
    const char *field;
    const char *text;
    Lines want;  // textWidth, textHeight
  };
  const Case cases[] = {
      {"field", "AAB", traces({"40", "20"})},
      {"field", "AB  ", traces({"28", "20"})},   // trailing spaces are not measured
      {"field", "", traces({"0", "20"})},        // one empty line
      {"field", "AC", traces({"22", "20"})},     // C is not in the font: half the size
      {"field", "AB\rA", traces({"28", "40"})},  // a carriage return breaks the line
      {"lead", "A", traces({"12", "20"})},       // leading only between lines
      {"lead", "AB\nA", traces({"28", "42"})},
      {"wrapped", "AAAA AAAA", traces({"48", "40"})},
  };
  Rig r = text_rig();
  for (const Case &c : cases) {
    auto lines = r.run({set_member(c.field, "text", std::string(c.text)),
                        trace_member(c.field, "textWidth"), trace_member(c.field, "textHeight")});
    EXPECT_EQ(lines, c.want) << c.field << " " << c.text;
  }
  // Built-in names in any case; a script's own value never hides them.
  EXPECT_EQ(
      r.run({set_member("field", "text", std::string("AAB")), set_member("field", "textWidth", 5),
             trace_member("field", "TEXTWIDTH"), trace_member("field", "TextHeight")}),
      traces({"40", "20"}));
  // On a clip that is not a text field they are plain properties.
  EXPECT_EQ(r.run({trace_member("_root", "textWidth"), set_member("_root", "textWidth", 5),
                   trace_member("_root", "textWidth")}),
            traces({"undefined", "5"}));
  // The text hook's result is what is measured; the field keeps its own text.
  r.player.text_hook = [](std::string_view) { return std::string("BB"); };
  EXPECT_EQ(r.run({set_member("field", "text", std::string("[k]")),
                   trace_member("field", "textWidth"), trace_member("field", "text")}),
            traces({"32", "[k]"}));
}

TEST(TextFieldSize, EstimatedWithoutAFontStore) {
  Rig r = text_rig(false);
  // 0.55 of the size per character, 1.2 of it per line; a wrapping field counts the lines its width
  // minus 4 holds.
  EXPECT_EQ(r.run({set_member("field", "text", std::string("AAB")),
                   trace_member("field", "textWidth"), trace_member("field", "textHeight"),
                   trace_member("wrapped", "textWidth"), trace_member("wrapped", "textHeight")}),
            traces({"33", "24", "96", "48"}));
}

TEST(TextFieldText, TextHtmlTextAndAutoSizeNames) {
  Rig r = text_rig();
  EXPECT_EQ(r.run({trace_member("field", "text"), trace_member("field", "HTMLTEXT"),
                   set_member("field", "htmlText", 12.5), trace_member("field", "text"),
                   // The root is no text field: text is an own property there.
                   set_member("_root", "text", std::string("x")), trace_member("_root", "text"),
                   // autoSize has no getter on a text field, and is an own property elsewhere.
                   set_member("field", "autoSize", std::string("left")),
                   trace_member("field", "autoSize"),
                   set_member("_root", "autoSize", std::string("left")),
                   trace_member("_root", "autoSize")}),
            traces({"AAAAAAAA", "AAAAAAAA", "12.5", "x", "undefined", "left"}));
}

namespace {

// Root: scoreField (score), livesField (stats.lives), the sprite panel holding titleField
// (_parent:title), plainField (no variable), firstShared and secondShared (shared).
av::ScriptedPlayer bound_fields_player() {
  auto bound = [](uint16_t id, std::string variable, std::string text) {
    return tw::define_edit_text(
        {.id = id, .variable = std::move(variable), .text = std::move(text)});
  };
  tw::MovieSpec spec;
  spec.tags = {
      bound(10, "score", "none"),
      bound(11, "stats.lives", "-"),
      bound(12, "_parent:title", "t"),
      bound(13, "", "plain"),
      bound(14, "shared", "s"),
      tw::define_sprite(20, 1,
                        {tw::place_object2({.depth = 1, .character_id = 12, .name = "titleField"}),
                         tw::show_frame()}),
      tw::place_object2({.depth = 1, .character_id = 10, .name = "scoreField"}),
      tw::place_object2({.depth = 2, .character_id = 11, .name = "livesField"}),
      tw::place_object2({.depth = 3, .character_id = 20, .name = "panel"}),
      tw::place_object2({.depth = 4, .character_id = 13, .name = "plainField"}),
      tw::place_object2({.depth = 5, .character_id = 14, .name = "firstShared"}),
      tw::place_object2({.depth = 6, .character_id = 14, .name = "secondShared"}),
      tw::show_frame()};
  auto movie = fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
  return av::start_movie_scripts(fl::new_player(movie));
}

Lines run_on_root(av::ScriptedPlayer &sp, const std::vector<tw::Bytes> &records) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(tw::action_block(records));
  av::run_clip_actions(*sp.interpreter, sp.player, sp.player.root, bytes);
  return std::exchange(sp.interpreter->messages, {});
}

tw::Bytes trace_bound_texts() {
  return tw::seq({trace_member("scoreField", "text"), trace_member("livesField", "text"),
                  trace_member("panel.titleField", "text"), trace_member("plainField", "text")});
}

}  // namespace

TEST(TextVariables, FieldsFollowTheirVariables) {
  av::ScriptedPlayer sp = bound_fields_player();
  run_on_root(sp, {});

  // Undefined variables leave the initial texts.
  av::sync_text_variables(sp);
  EXPECT_EQ(run_on_root(sp, {trace_bound_texts()}), traces({"none", "-", "t", "plain"}));

  // Plain names on the field's parent, a member path, and a path through _parent.
  run_on_root(sp,
              {set_var("score", 5), tw::push({std::string("stats"), std::string("lives"), 3, 1}),
               tw::op(0x43), tw::op(0x1D), set_var("title", std::string("Menu"))});
  av::sync_text_variables(sp);
  EXPECT_EQ(run_on_root(sp, {trace_bound_texts()}), traces({"5", "3", "Menu", "plain"}));

  // A field's text set by a script does not reach its variable; the next refresh puts the
  // variable's text back.
  EXPECT_EQ(run_on_root(sp, {set_member("scoreField", "text", std::string("typed")),
                             trace_member("scoreField", "text"), get_var("score"), trace_top()}),
            traces({"typed", "5"}));
  av::sync_text_variables(sp);
  EXPECT_EQ(run_on_root(sp, {trace_member("scoreField", "text")}), traces({"5"}));

  // A variable that became undefined leaves the field's text.
  run_on_root(sp, {set_var("score", tw::PushUndefined{})});
  av::sync_text_variables(sp);
  EXPECT_EQ(run_on_root(sp, {trace_member("scoreField", "text")}), traces({"5"}));
}

TEST(TextVariables, RefreshDoesNotFit) {
  av::ScriptedPlayer sp = bound_fields_player();
  run_on_root(sp, {});
  // These fields have no font: 12 pixels, estimated. "typed" fits to 5 × 6.6 + 4 pixels; the
  // refreshed text is longer, but the rectangle stays.
  EXPECT_EQ(run_on_root(sp, {set_member("scoreField", "text", std::string("typed")),
                             set_member("scoreField", "autoSize", std::string("left")),
                             trace_member("scoreField", "_width"),
                             set_var("score", std::string("AAAAAAAAAA"))}),
            traces({"37"}));
  av::sync_text_variables(sp);
  EXPECT_EQ(
      run_on_root(sp, {trace_member("scoreField", "text"), trace_member("scoreField", "_width"),
                       trace_member("scoreField", "textWidth")}),
      traces({"AAAAAAAAAA", "37", "66"}));
}

TEST(TextVariables, FieldsRefreshInDisplayListOrder) {
  av::ScriptedPlayer sp = bound_fields_player();
  run_on_root(sp, {});
  // shared = {n: 0, toString: function () { this.n = this.n + 1; return "v" + this.n; }}
  auto this_n = tw::seq({get_var("this"), tw::push({std::string("n")}), tw::op(0x4E)});
  auto to_string = tw::define_function(
      "", {},
      tw::seq({get_var("this"), tw::push({std::string("n")}), this_n, tw::push({1}), tw::op(0x47),
               tw::op(0x4F), tw::push({std::string("v")}), this_n, tw::op(0x47), tw::op(0x3E)}));
  run_on_root(sp, {tw::push({std::string("shared"), std::string("n"), 0, std::string("toString")}),
                   to_string, tw::push({2}), tw::op(0x43), tw::op(0x1D)});
  av::sync_text_variables(sp);
  // The field at the higher depth comes first in the display list's walk.
  EXPECT_EQ(
      run_on_root(sp, {trace_member("secondShared", "text"), trace_member("firstShared", "text")}),
      traces({"v1", "v2"}));
}

TEST(TextVariables, RefreshConvertsOnItsOwnBudget) {
  av::ScriptedPlayer sp = bound_fields_player();
  run_on_root(sp, {});
  // shared = {toString: function () { return "ok"; }}
  auto to_string =
      tw::define_function("", {}, tw::seq({tw::push({std::string("ok")}), tw::op(0x3E)}));
  run_on_root(sp, {tw::push({std::string("shared"), std::string("toString")}), to_string,
                   tw::push({1}), tw::op(0x43), tw::op(0x1D)});
  // As left by a handler that ran out of actions before the host refreshes the fields.
  sp.interpreter->action_counter = av::kActionBudget;
  av::sync_text_variables(sp);
  EXPECT_EQ(std::exchange(sp.interpreter->messages, {}), Lines{});
  EXPECT_EQ(
      run_on_root(sp, {trace_member("firstShared", "text"), trace_member("secondShared", "text")}),
      traces({"ok", "ok"}));
}

// A text field in the scope chain answers its own names by variable read, in any case, as a
// member read of them does; other names fall through to its properties and the chain.
TEST(TextFieldNames, ReadAsVariablesInsideWith) {
  Rig r = text_rig();
  auto body = tw::seq({get_var("TEXT"), trace_top(), get_var("textWidth"), trace_top(),
                       get_var("_X"), trace_top(), get_var("nothing"), trace_top()});
  auto in_with = r.run({get_var("field"), tw::action(0x94, {static_cast<uint8_t>(body.size()), 0}),
                        body});
  auto by_member = r.run({trace_member("field", "text"), trace_member("field", "textWidth"),
                          trace_member("field", "_x")});
  ASSERT_EQ(in_with.size(), 4u);
  EXPECT_EQ(Lines(in_with.begin(), in_with.begin() + 3), by_member);
  EXPECT_EQ(in_with[3], "trace: undefined");
}
