// The Flash pass over real players: movies from a counting in-memory store, widgets made in
// the GUI runtime of a real Lua state.
#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-alpha/gamehud/hud_item_painter.hpp"
#include "kq-alpha/gamehud/hud_loop.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/gamehud/fake_asset_source.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace kf = assets::testing::flash;
using game::gui::WidgetKind;

// SWF action codes, needed because the body of ping below is put together from raw operations.
constexpr std::uint8_t kActionGetVariable = 0x1C;
constexpr std::uint8_t kActionTrace = 0x26;

// Two frames; the first says hello, raises "sayHi" and defines ping(a), which traces its
// argument.
std::vector<std::uint8_t> hud_movie() {
  // The body pushes the name "a", GetVariable replaces it with the argument's value, and Trace
  // prints that value.
  const auto ping = kf::define_function("ping", {"a"}, kf::seq({kf::push({std::string("a")}), kf::op(kActionGetVariable),
                                                                kf::op(kActionTrace)}));
  // These run when frame 1 is played, so ping exists only after a player's first pass. The closing
  // op(0) ends the action list.
  const auto actions = kf::seq({kf::trace_of({std::string("hello")}), kf::get_url("FSCommand:sayHi", "there"), ping,
                                kf::op(0)});
  return kf::wrap_movie(kf::build_movie({.frame_count = 2,
                                         .tags = {kf::do_action(actions), kf::show_frame(), kf::show_frame()}}));
}

// A red square over the top-left quarter of a 550 x 400 stage.
std::vector<std::uint8_t> square_movie() {
  // Shape sizes are in twips, 20 to a pixel: 5500 x 4000 is 275 x 200 pixels, half the stage each
  // way.
  return kf::wrap_movie(kf::build_movie(
      {.tags = {kf::rect_shape(1, 0, 0, 5500, 4000, {255, 0, 0, 255}), kf::place_object2({.character_id = 1}),
                kf::show_frame()}}));
}

// Two empty frames without actions: the player has a frame to move on to, but raises no commands
// and traces nothing.
std::vector<std::uint8_t> plain_movie() {
  return kf::wrap_movie(kf::build_movie({.frame_count = 2, .tags = {kf::show_frame(), kf::show_frame()}}));
}

// Puts a real HudFlashPass into the fixture's services in place of the recording fake. The pass
// owns the asset source and the services own the pass; source and pass are plain pointers for
// looking in, valid only while f keeps that pass.
struct FlashFixture {
  std::unique_ptr<testing::Fixture> f = testing::make_fixture(0);
  testing::FakeAssetSource* source = nullptr;
  HudFlashPass* pass = nullptr;
  std::shared_ptr<game::gui::GuiRuntime> rt;

  FlashFixture() {
    auto s = std::make_unique<testing::FakeAssetSource>();
    source = s.get();
    // Members are keyed by the hash of the bare file stem, so "ui\\HUD.swf" and "hud.gfx" both
    // lead to the entry for hud.
    for (const char* name : {"hud", "fanfare_big"}) source->members[{kMovieAssetType, assets::hash_name(name)}] = hud_movie();
    source->members[{kMovieAssetType, assets::hash_name("square")}] = square_movie();
    for (const char* name : {"pause_menu", "plain"}) {
      source->members[{kMovieAssetType, assets::hash_name(name)}] = plain_movie();
    }
    auto p = std::make_unique<HudFlashPass>(std::move(s));
    pass = p.get();
    f->state.services.flash = std::move(p);
    rt = game::gui::gui_runtime_of(f->L());
  }
  // Sets only the file name and leaves swf_load_count alone, so tests can change the two
  // separately.
  std::uint32_t widget(const std::string& file) {
    const auto id = game::gui::create_widget(*rt, WidgetKind::Flash, "w");
    game::gui::find_widget(*rt, id)->swf_file = file;
    return id;
  }
  // Runs one pass with a fresh log, so each result holds only that pass's lines. dt is in seconds.
  std::vector<std::string> run(double dt = 0.02) {
    std::vector<std::string> log;
    pass->run(f->state, log, dt);
    return log;
  }
};

bool has_line(const std::vector<std::string>& log, std::string_view line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(FlashGui, OnePlayerPerWidgetOverSharedMovies) {
  FlashFixture x;
  const auto a = x.widget("ui\\HUD.swf");
  const auto b = x.widget("hud.gfx");
  const auto lost = x.widget("missing.swf");
  x.widget("ui\\minimap.swf");  // drawn by the radar, never played
  auto log = x.run();
  EXPECT_TRUE(has_line(log, kq::format("flash: widget {} () plays ui\\HUD.swf, 0 images, 0 not drawn []", a)))
      << kq::debug(log);
  EXPECT_TRUE(has_line(log, kq::format("flash: widget {}: no movie missing.swf", lost)));
  EXPECT_TRUE(has_line(log, "fonts: "));
  // Only a and b have players; the missing movie and the minimap leave no entry. The two players
  // are separate but point at one parsed movie.
  ASSERT_EQ(x.f->state.movies.size(), 2u);
  EXPECT_EQ(x.f->state.movies.at(a).player.player.movie, x.f->state.movies.at(b).player.player.movie);
  // hud once, missing once, and the five font movies.
  EXPECT_EQ(x.source->member_reads, 7);
  EXPECT_TRUE(has_line(log, "flash hud: trace: hello")) << kq::debug(log);

  // The second pass reports the missing movie again but does not read it again: the miss is
  // cached, and the read count stays at 7.
  log = x.run();
  EXPECT_TRUE(has_line(log, kq::format("flash: widget {}: no movie missing.swf", lost)));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find(" plays ") != l.npos; }));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("fonts: "); }));
  EXPECT_EQ(x.source->member_reads, 7);
}

TEST(FlashGui, ChangedMovieOrGenerationGetsANewPlayerInTheSamePass) {
  FlashFixture x;
  const auto id = x.widget("hud.swf");
  x.run();
  auto* w = game::gui::find_widget(*x.rt, id);
  // The first round changes the file name. The second keeps plain.swf and raises only the load
  // count, which must replace the player just the same.
  for (int change = 0; change < 2; ++change) {
    if (change == 0) {
      w->swf_file = "plain.swf";
    } else {
      ++w->swf_load_count;
    }
    const auto log = x.run();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find(" plays plain.swf") != l.npos; }))
        << change << kq::debug(log);
    // Still one entry: the new player takes the old one's place under the same widget id.
    ASSERT_EQ(x.f->state.movies.size(), 1u);
    EXPECT_EQ(x.f->state.movies.at(id).name, "plain");
    EXPECT_EQ(x.f->state.movies.at(id).load_number, w->swf_load_count);
  }
  // Nothing removes the player at the moment of deletion; the next pass drops entries whose widget
  // is gone.
  game::gui::delete_widget(*x.rt, id);
  x.run();
  EXPECT_TRUE(x.f->state.movies.empty());
}

// The widget's stored blips reach every player its movie gets, and only then.
TEST(FlashGui, AMovieLoadedAnewGetsTheWidgetsBlipsAgain) {
  FlashFixture x;
  const auto id = x.widget("hud.swf");
  auto* w = game::gui::find_widget(*x.rt, id);
  // Each stored blip becomes one UpdateBlip call with its two arguments, so two blips give two log
  // lines.
  w->pda_blips["b1"] = {game::gui::FlashArg(std::string("b1")), game::gui::FlashArg(1.0)};
  w->pda_blips["b2"] = {game::gui::FlashArg(std::string("b2")), game::gui::FlashArg(2.0)};
  auto updates = [](const std::vector<std::string>& log) {
    return std::count(log.begin(), log.end(), std::string("flash hud: UpdateBlip(2 args)"));
  };
  auto log = x.run();
  EXPECT_EQ(updates(log), 2) << kq::debug(log);
  log = x.run();
  EXPECT_EQ(updates(log), 0) << kq::debug(log);
  // Raising the count makes the next pass start a new player, which knows nothing of the earlier
  // calls and so gets both blips again.
  ++w->swf_load_count;
  log = x.run();
  EXPECT_EQ(updates(log), 2) << kq::debug(log);
}

TEST(FlashGui, FsCommandsGoToTheScriptsOrOnToTheTurn) {
  FlashFixture x;
  const auto heard = x.widget("hud.swf");
  const auto unheard = x.widget("hud.swf");
  lua_State* L = x.f->L();
  ASSERT_EQ(luaL_dostring(L, "return function(arg) __said = arg end"), 0);
  // The function is read from the top of the Lua stack, so it can be popped only after this call.
  // The result has two layers, an error or an optional number, and both are checked before the
  // double dereference.
  auto number = game::gui::register_callback(*x.rt, L, -1, 0);
  lua_pop(L, 1);
  ASSERT_TRUE(number && *number);
  game::gui::find_widget(*x.rt, heard)->fscommand_callbacks["sayHi"] = **number;
  const auto log = x.run();
  EXPECT_EQ(testing::lua_text(L, "return __said"), "there");
  EXPECT_TRUE(has_line(log, kq::format("flash: widget {}: fscommand sayHi(there) unheard", unheard)));
  EXPECT_FALSE(has_line(log, kq::format("flash: widget {}: fscommand sayHi(there) unheard", heard)));
  // Both widgets raise sayHi in frame 1. The one with a callback is served by the script, and only
  // the other's command is left for the turn to handle.
  EXPECT_EQ(x.f->state.flash_commands, (std::vector<FlashCommand>{{"sayHi", "there", unheard}}));

  // A callback that raises is logged and the pass goes on.
  ASSERT_EQ(luaL_dostring(L, "return function() error('no') end"), 0);
  number = game::gui::register_callback(*x.rt, L, -1, 0);
  lua_pop(L, 1);
  game::gui::find_widget(*x.rt, heard)->fscommand_callbacks["sayHi"] = **number;
  ++game::gui::find_widget(*x.rt, heard)->swf_load_count;  // a new player raises it again
  const auto again = x.run();
  // The line carries the widget, the command and the Lua error text; only the "no" raised by the
  // script is looked for in that text.
  EXPECT_TRUE(std::any_of(again.begin(), again.end(), [&](const std::string& l) {
    return l.starts_with(kq::format("flash: widget {}: sayHi: ", heard)) && l.find("no") != l.npos;
  })) << kq::debug(again);
}

TEST(FlashGui, ScriptedCallsReachTheirMovie) {
  FlashFixture x;
  const auto id = x.widget("hud.swf");
  // The first pass plays frame 1, which defines ping. The call queued afterwards is then made by
  // the next pass, and its trace shows that the argument arrived.
  x.run();
  game::gui::find_widget(*x.rt, id)->flash_calls.push_back({"ping", {std::string("pong")}});
  const auto log = x.run();
  EXPECT_TRUE(has_line(log, "flash hud: ping(1 args)")) << kq::debug(log);
  EXPECT_TRUE(has_line(log, "flash hud: trace: pong")) << kq::debug(log);
}

// Headless runs have no players: the scripts' calls and the keys are taken, silently.
TEST(FlashGui, TheStandInPassTakesAndDropsTheScriptsCalls) {
  auto f = testing::make_fixture(0);
  auto rt = game::gui::gui_runtime_of(f->L());
  const auto id = game::gui::create_widget(*rt, WidgetKind::Flash, "w");
  game::gui::find_widget(*rt, id)->flash_calls.push_back({"ping", {std::string("pong")}});
  f->state.key_queue = {{65, 1}};
  HudServices null = null_hud_services();
  std::vector<std::string> log;
  // The pass is called directly because the fixture's own services hold the recording fake.
  null.flash->run(f->state, log, 0.02);
  EXPECT_TRUE(game::gui::find_widget(*rt, id)->flash_calls.empty());
  EXPECT_TRUE(f->state.key_queue.empty());
  EXPECT_TRUE(log.empty()) << kq::debug(log);
}

TEST(FlashGui, KeysGoToThePauseMenuFirstThenAFanfare) {
  struct Case {
    std::vector<std::string> files;
    std::vector<bool> gets_key;
  };
  // One player takes the keys alone if it is a pause menu, or else a fanfare; with neither open,
  // every player gets them. The files in each case are listed in the order their widgets are made.
  const Case cases[] = {
      {{"pause_menu", "fanfare_big.swf", "hud.swf"}, {true, false, false}},
      {{"fanfare_big.swf", "hud.swf"}, {true, false}},
      {{"hud.swf", "plain.swf"}, {true, true}},
  };
  for (const auto& c : cases) {
    FlashFixture x;
    std::vector<std::uint32_t> ids;
    for (const auto& file : c.files) ids.push_back(x.widget(file));
    // The players have to exist before the keys are queued, since a pass empties the queue.
    x.run();
    // Each pair is a key code and 1 for down or 0 for up.
    x.f->state.key_queue = {{65, 1}, {65, 0}, {66, 1}};
    const auto log = x.run();
    EXPECT_TRUE(has_line(log, "flash: key 65 down"));
    EXPECT_TRUE(has_line(log, "flash: key 65 up"));
    EXPECT_TRUE(x.f->state.key_queue.empty());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // last_key ends at 66 because that key came last in the queue. A player that was sent
      // nothing still has 0.
      EXPECT_EQ(x.f->state.movies.at(ids[i]).player.interpreter->last_key, c.gets_key[i] ? 66 : 0) << c.files[i];
    }
  }
  FlashFixture fan;
  fan.widget("fanfare_big.swf");
  fan.run();
  EXPECT_TRUE(any_fanfare_widget(fan.f->state));
}

TEST(FlashGui, AsleepPlayerIsReportedPausedAndStandsStill) {
  FlashFixture x;
  const auto id = x.widget("plain.swf");
  // A step of 0 creates the player without moving time on, so it is still on frame 1 when it is
  // paused.
  x.run(0);
  game::gui::find_widget(*x.rt, id)->flash_paused = true;
  std::vector<std::string> reports;
  // Four passes of 0.5 s make 2 s, and a player is reported once a second, hence two reports.
  // Unpaused, the movie would have had time to leave frame 1.
  for (int i = 0; i < 4; ++i) {
    for (auto& line : x.run(0.5)) {
      if (line.starts_with("flash plain: frame ")) reports.push_back(line);
    }
  }
  ASSERT_EQ(reports.size(), 2u) << kq::debug(reports);
  for (const auto& r : reports) EXPECT_TRUE(r.starts_with("flash plain: frame 1/2 paused, stage 550x400, ")) << r;
}

TEST(FlashGui, PlayersArePaintedThroughTheDrawingSide) {
  FlashFixture x;
  const auto id = x.widget("square.swf");
  x.run();
  DrawingItemPainter painter;
  // The rectangle gives left, top, right and bottom. It is 1100 x 800, twice the 550 x 400 stage,
  // so the 275 pixel square becomes 550 wide and spans x 100 to 650.
  const game::gui::PaintFlash item{.keep_aspect = 0, .widget = id, .rect = {100, 0, 1200, 800}, .swf_file = "square.swf"};
  std::vector<HudQuad> quads;
  std::vector<std::uint32_t> pictures;
  painter.paint(x.f->state, item, quads, pictures);
  ASSERT_FALSE(quads.empty());
  for (const auto& q : quads) {
    EXPECT_EQ(q.colour, (std::array<float, 4>{1, 0, 0, 1}));
    for (const auto& c : q.corners) {
      EXPECT_GE(c[0], 100 - 1e-3);
      EXPECT_LE(c[0], 650 + 1e-3) << "the square covers the left half of the widget";
    }
  }
  const auto& movie = x.f->state.movies.at(id);
  // Painting stores the rectangle in the movie's state; mouse positions are later turned into
  // stage positions through it.
  ASSERT_TRUE(movie.has_layout);
  EXPECT_EQ(movie.layout, (game::gui::Rect{100, 0, 1200, 800}));
  // Counting the triangles for the layout line leaves the painted layout alone.
  EXPECT_EQ(painter.flash_triangles(x.f->state, item, {0, 0, 550, 400}), quads.size());
  EXPECT_EQ(movie.layout, (game::gui::Rect{100, 0, 1200, 800}));
  // No player belongs to this widget id, so the count is 0 and not an error.
  EXPECT_EQ(painter.flash_triangles(x.f->state, game::gui::PaintFlash{.widget = id + 1}, {0, 0, 1, 1}), 0u);
}

TEST(FlashGui, TheTurnPlaysAndPaintsAWidgetsMovie) {
  FlashFixture x;
  // The fixture's default services do not draw movies, so the drawing painter is put in before the
  // turn runs.
  x.f->state.services.painter = std::make_unique<DrawingItemPainter>();
  const auto id = x.widget("square.swf");
  game::gui::find_widget(*x.rt, id)->rect = {0, 0, 320, 240};
  auto reply = hud_loop(x.f->state, testing::plain_request());
  auto* frame = std::get_if<HudFrame>(&reply);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(std::any_of(frame->log.begin(), frame->log.end(),
                          [](const std::string& l) { return l.find(" plays square.swf, ") != l.npos; }))
      << kq::debug(frame->log);
  ASSERT_FALSE(frame->quads.empty()) << kq::debug(frame->log);
  // The movie is the only thing on screen, so a quad of another colour would mean that the turn
  // painted something else.
  EXPECT_TRUE(std::all_of(frame->quads.begin(), frame->quads.end(),
                          [](const HudQuad& q) { return q.colour == std::array<float, 4>{1, 0, 0, 1}; }));
}

TEST(FlashGui, TraceSwitchMatchesByContainedText) {
  struct Case {
    std::optional<std::string> value;
    const char* file;
    bool traced;
  };
  // An empty text is contained in every name, so it has to be treated like an unset switch and
  // match nothing.
  const Case cases[] = {
      {"menu", "pause_menu", true},   {"menu", "minimap", false}, {"", "pause_menu", false},
      {std::nullopt, "pause_menu", false}, {"pause_menu", "pause_menu", true}, {"ui\\", "ui\\hud.swf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(avm1_trace_matches(c.value, c.file), c.traced) << c.file;
}

}  // namespace
}  // namespace kq::alpha::gamehud
