/*
 * Runs turns of hud_loop on a test fixture and checks what the front end, the pause menu and the
 * radar and PDA pictures do. Key events, movie commands, a Lua table and script requests go in;
 * the results are read from the returned HudFrame and from the calls the fixture records in seen.
 * State lives in the fixture between turns, so several tests run the loop again to show that
 * something happens just once. The radar and PDA tests call their functions directly.
 */
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/draw_steps.hpp"
#include "kq-alpha/gamehud/hud_loop.hpp"
#include "kq-alpha/gamehud/radar_picture.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/host/host_context.hpp"

namespace kq::alpha::gamehud::testing {
namespace {

// An End reply fails the test but still gives an empty frame, so the caller's checks go on without
// a null pointer.
HudFrame frame_of(HudReply reply) {
  auto* f = std::get_if<HudFrame>(&reply);
  EXPECT_NE(f, nullptr) << "an End reply";
  return f ? std::move(*f) : HudFrame{};
}

// Paints nothing, but names picture 7 for every item.
class PicturePainter final : public ItemPainter {
 public:
  void paint(HudState&, const HudPaintItem&, std::vector<HudQuad>& quads, std::vector<std::uint32_t>& pictures) override {
    // One quad for each painted item, so a quad count tells how many items came before a movie.
    quads.push_back({});
    pictures.push_back(7);
  }
  std::size_t flash_triangles(HudState&, const game::gui::PaintFlash&, const std::array<std::int32_t, 4>&) override {
    return 2;
  }
};

class CountingPictures final : public PictureLoader {
 public:
  // The count belongs to the test, as the loader itself is handed over to the services.
  int* loads;
  explicit CountingPictures(int* n) : loads(n) {}
  std::optional<HudPicture> load(HudState&, std::uint32_t, std::vector<std::string>&) override {
    ++*loads;
    return HudPicture{1, 1, {1, 2, 3, 4}};
  }
};

std::uint32_t add_widget(lua_State* L, game::gui::WidgetKind kind, std::string name) {
  auto rt = game::gui::gui_runtime_of(L);
  std::uint32_t id = game::gui::create_widget(*rt, kind, std::move(name));
  auto* w = game::gui::find_widget(*rt, id);
  w->rect = {10, 10, 100, 100};
  return id;
}

TEST(FrontEndTurn, TwoEntersGiveOneStartShell) {
  auto f = make_fixture(1);
  // The key 4 is the widget id; it comes back as the prefix of the recorded calls.
  f->state.movies[4] = named_movie("shell");
  auto request = plain_request();
  // Enter down, up and down again in one turn: the second press must not start the shell twice.
  request.key_events = {{13, 1}, {13, 0}, {13, 1}};
  auto frame = frame_of(hud_loop(f->state, request));
  EXPECT_TRUE(frame.front_end.start_pressed);
  EXPECT_EQ(f->seen->movie_calls, (std::vector<std::string>{"4:setRegion", "4:startShell"}));
  EXPECT_EQ(std::vector<std::string>(frame.log.begin(), frame.log.begin() + 2),
            (std::vector<std::string>{"shell: the engine calls setRegion", "shell: the engine calls startShell"}));
  auto again = frame_of(hud_loop(f->state, request));
  // The same keys in a later turn no longer count, and setRegion isn't repeated either.
  EXPECT_FALSE(again.front_end.start_pressed);
  EXPECT_EQ(f->seen->movie_calls.size(), 2u);
  EXPECT_EQ(f->seen->flash_keys[0].size(), 3u);  // every key reaches the movies
}

TEST(FrontEndTurn, NoShellMovieRunsNoCalls) {
  auto f = make_fixture(1);
  auto request = plain_request();
  request.key_events = {{13, 1}};
  request.captured_inputs = {input::Control::key(10)};
  auto frame = frame_of(hud_loop(f->state, request));
  EXPECT_FALSE(frame.front_end.start_pressed);
  EXPECT_TRUE(f->seen->movie_calls.empty());
}

TEST(FrontEndTurn, CommandsAndInterfaceLibraryCalls) {
  auto f = make_fixture(1);
  f->flash->commands = {{"newGame", "", 4}, {"unknownCommand", "x", 4}};
  f->flash->variables["videoWidescreen"] = 1;
  // The queue holds pairs of name and argument. The 5 is no such pair, yet it has to leave the
  // queue with the rest, as the length check at the end shows.
  run_lua(f->L(), "__kq_lti = { {'LTIVideoSwitchMode', ''}, {'LTIVideoSetVSync', '1'}, 5 }");
  auto frame = frame_of(hud_loop(f->state, plain_request()));
  // Movie commands come first, then the queue in its order. unknownCommand leaves no line between
  // them.
  const std::vector<std::string> expected = {"shell: the engine hears newGame()",
                                             "shell: LTILibName.LTIVideoSwitchMode() not answered",
                                             "shell: LTILibName.LTIVideoSetVSync(1)"};
  ASSERT_GE(frame.log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(frame.log.begin(), frame.log.begin() + 3), expected);
  EXPECT_EQ(f->shell->wide, 1);
  EXPECT_EQ(lua_text(f->L(), "return tostring(#__kq_lti)"), "0");
}

TEST(FrontEndTurn, LaterPlayingMovieWinsAndPicturesLoadOnce) {
  auto f = make_fixture(1);
  int loads = 0;
  f->state.services.painter = std::make_unique<PicturePainter>();
  f->state.services.pictures = std::make_unique<CountingPictures>(&loads);
  add_widget(f->L(), game::gui::WidgetKind::Image, "back");
  for (const char* movie : {"first", "second"}) {
    auto id = add_widget(f->L(), game::gui::WidgetKind::Movie, movie);
    auto* w = game::gui::find_widget(*game::gui::gui_runtime_of(f->L()), id);
    w->movie_file = movie;
    w->movie_playing = true;
  }
  auto frame = frame_of(hud_loop(f->state, plain_request()));
  ASSERT_TRUE(frame.front_end.movie);
  EXPECT_EQ(frame.front_end.movie->name, "second");
  // Just the image: the first movie widget adds no quad of its own.
  EXPECT_EQ(frame.front_end.movie->quads_before, 1u);
  EXPECT_EQ(frame.pictures.size(), 1u);
  // Picture 7 is named again but was sent in the first turn, so it is neither loaded nor sent.
  auto next = frame_of(hud_loop(f->state, plain_request()));
  EXPECT_TRUE(next.pictures.empty());
  EXPECT_EQ(loads, 1);
}

TEST(PauseMenuTurn, RebindsWhenTheMenuIsMadeAnew) {
  auto f = make_fixture(0);
  f->state.movies[5] = named_movie("pause_menu", 1);
  frame_of(hud_loop(f->state, plain_request()));
  frame_of(hud_loop(f->state, plain_request()));
  // Same widget id, new load number: this counts as a new menu.
  f->state.movies[5].load_number = 2;
  frame_of(hud_loop(f->state, plain_request()));
  f->state.movies.clear();
  frame_of(hud_loop(f->state, plain_request()));
  // By turn: reset and initial, nothing, reset and initial for load 2, then a reset once the movie
  // is gone. The volumes are set once for each binding.
  EXPECT_EQ(f->seen->pause_events, (std::vector<std::string>{"reset", "initial", "reset", "initial", "reset"}));
  EXPECT_EQ(f->seen->movie_calls, (std::vector<std::string>{"5:setVolumes", "5:setVolumes"}));
}

TEST(PauseMenuTurn, CommandsFromOtherWidgetsAreSoundsOnly) {
  auto f = make_fixture(0);
  f->state.movies[5] = named_movie("pause_menu");
  // The third value is the sending widget, and the pause menu is 5. From 9 the sound passes but
  // LoadSaveGame(3) is dropped; from 5 LoadSaveGame(4) gets through.
  f->flash->commands = {{"Sound.Stop", "click", 9}, {"LoadSaveGame", "3", 9}, {"LoadSaveGame", "4", 5}};
  auto frame = frame_of(hud_loop(f->state, plain_request()));
  EXPECT_EQ(f->seen->pause_events, (std::vector<std::string>{"reset", "initial", "Sound.Stop", "LoadSaveGame"}));
  EXPECT_NE(std::find(frame.log.begin(), frame.log.end(), "pause: the engine hears LoadSaveGame(4)"), frame.log.end());
}

TEST(PauseMenuTurn, ScriptRequestsReachTheirOwnTurnsReply) {
  auto f = make_fixture(0);
  auto& context = *f->state.host->context;
  // The later score wins in the reply, while the log keeps both in order.
  game::push_request(context, game::request::Music{"battle"});
  game::push_request(context, game::request::Music{"calm"});
  game::push_request(context, game::request::GameState{"ingame"});
  auto frame = frame_of(hud_loop(f->state, plain_request()));
  EXPECT_EQ(frame.pause.requests.music_score, "calm");
  EXPECT_TRUE(frame.pause.requests.in_game);
  EXPECT_FALSE(frame.pause.requests.unloading);
  const std::vector<std::string> expected = {"pause: the scripts' score Some(\"battle\")",
                                             "pause: the scripts' score Some(\"calm\")",
                                             "pause: the scripts ask for game state ingame"};
  auto at = std::search(frame.log.begin(), frame.log.end(), expected.begin(), expected.end());
  EXPECT_NE(at, frame.log.end());
  game::push_request(context, game::request::GameState{"unloading"});
  auto next = frame_of(hud_loop(f->state, plain_request()));
  // The new state replaces the earlier one, so in_game goes back to false.
  EXPECT_FALSE(next.pause.requests.in_game);
  EXPECT_TRUE(next.pause.requests.unloading);
}

TEST(PauseMenuTurn, UnplacedScriptCuesAreInterfaceSounds) {
  auto f = make_fixture(0);
  // A first argument of nil or 0 makes a sound unplaced; the two calls with 7 give no interface
  // sound.
  run_lua(f->L(), R"(Sound.CueSound(nil, "menu_click")
Sound.CueSound(7, "explosion")
Sound.StopSound(0, "menu_loop")
Sound.StopSound(7, "engine"))");
  frame_of(hud_loop(f->state, plain_request()));
  EXPECT_EQ(f->seen->pause_commands, (std::vector<std::string>{"Sound.Play(menu_click)", "Sound.Stop(menu_loop)"}));
}

TEST(RadarPicture, SeaMaskOfATinyGrid) {
  assets::SquareGrid grid = assets::square_grid(2, assets::kMinimapExtent);
  // With the sea level at -36, NaN and -40 become opaque sea; -36 itself and 12 stay clear, so the
  // comparison is strictly below.
  grid.cells = {std::numeric_limits<float>::quiet_NaN(), -40.0f, -36.0f, 12.0f};
  HudPicture p = sea_mask_picture(grid, -36.0f);
  EXPECT_EQ(p.width, 2u);
  EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{0x29, 0x39, 0x58, 0xFF, 0x29, 0x39, 0x58, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RadarPicture, MissingTextureIsOneLineAndNoRetry) {
  auto f = make_fixture(0);
  f->state.main_store = std::make_unique<engine::AssetStore>(
      *assets::open_wad_archive(assets::memory_wad_file(assets::testing::WadBuilder{}.build())));
  f->state.services.painter = std::make_unique<PicturePainter>();
  // The same name twice in one list, and the list passed twice: four chances to load, but one
  // entry without a picture and one log line, since the failed try is remembered.
  std::vector<std::uint32_t> met = {assets::hash_name("vz_lrterrain"), assets::hash_name("vz_lrterrain")};
  HudFrame frame;
  load_new_pictures(f->state, plain_request(), met, frame);
  load_new_pictures(f->state, plain_request(), met, frame);
  ASSERT_EQ(frame.pictures.size(), 1u);
  EXPECT_FALSE(frame.pictures[0].second);
  ASSERT_EQ(frame.log.size(), 1u);
  EXPECT_TRUE(frame.log[0].starts_with("radar map: ")) << frame.log[0];
}

TEST(RadarPicture, PdaAreaIsTheCentredFourThirds) {
  // A 4:3 area 900 high is 1200 wide, leaving (1600 - 1200) / 2 = 200 on each side.
  EXPECT_EQ(pda_area(1600, 900), (std::array<float, 4>{200, 0, 1400, 900}));
  EXPECT_EQ(pda_area(1200, 900), (std::array<float, 4>{0, 0, 1200, 900}));
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing

namespace kq::alpha::gamehud::testing {
namespace {

TEST(PdaScreens, MissingMoviesAreOneLineAndNoRetry) {
  auto f = make_fixture(0);
  f->state.main_store = std::make_unique<engine::AssetStore>(
      *assets::open_wad_archive(assets::memory_wad_file(assets::testing::WadBuilder{}.build())));
  std::vector<std::string> log;
  // The first call reports topbar, and the state remembers the failed try, so the second call logs
  // nothing.
  build_pda_screens(f->state, log);
  build_pda_screens(f->state, log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("PDA screens: topbar: ")) << log[0];
  EXPECT_EQ(f->state.pda_screens, 2);
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing
