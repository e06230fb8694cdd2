/*
 * Runs the shell flow through boot movies, the front end and the scripts' movies in play, with
 * fakes in place of the movie opener, the menus and the game session. The fakes answer from plain
 * structs that the test edits between ticks, so a case sets state or sends a key, ticks, and then
 * reads the flow, the opened names and the captured log. Those structs sit outside the fakes
 * because the flow owns its movie and its menu link and drops them as it moves on.
 */
#include "kq-alpha/frontend/shell_flow.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kq-core/log.hpp"

namespace kq::alpha::frontend {
namespace {

// Movies that end when the test says so.
struct Shared {
  std::set<std::string> missing;
  // A name stays here until the test clears it, so a movie reopened under the same name reports
  // its end again.
  std::set<std::string> ended;
  // Counts attempts, not successes: the opener records a name before it checks whether that movie
  // is missing.
  std::vector<std::string> opened;
  std::uint64_t frame = 0;
};
struct FakeMovie : FlowMovie {
  FakeMovie(Shared& s, std::string n) : s(s), n(std::move(n)) {}
  const std::string& name() const override { return n; }
  // True means the movie is over, which is how a test ends one that the flow already owns.
  bool clock(engine::Mixer&) override { return s.ended.contains(n); }
  void take_frames_until(double) override {}
  bool has_frame() const override { return true; }
  std::uint64_t frame_index() const override { return s.frame; }
  std::optional<std::uint64_t> voice() const override { return std::nullopt; }
  const std::vector<std::uint8_t>* frame(std::uint32_t&, std::uint32_t&) const override {
    return nullptr;
  }
  Shared& s;
  std::string n;
};
struct FakeOpener : MovieOpener {
  FakeOpener(Shared& s, bool decoder) : s(s), decoder(decoder) {}
  bool has_decoder() const override { return decoder; }
  Result<std::unique_ptr<FlowMovie>> open(std::string_view name) override {
    s.opened.emplace_back(name);
    if (s.missing.contains(std::string(name)))
      return std::unexpected(Error::msg("gone").context("opening"));
    return std::unique_ptr<FlowMovie>(std::make_unique<FakeMovie>(s, std::string(name)));
  }
  Shared& s;
  bool decoder;
};
// What the fake menus will report. The Rig owns it, so it can still be read and changed after the
// flow has let its link go.
struct LinkState {
  MenuStatus status = MenuStatus::Starting;
  gamehud::HudUpdate update;
  std::optional<std::string> choice;
  std::optional<MenuMovieRequest> request;
  int started = 0;
};
struct FakeLink : FrontEndLink {
  explicit FakeLink(LinkState& s) : s(s) {}
  MenuStatus status() const override { return s.status; }
  // Taking empties the source, so the flow sees an update once however many ticks follow; the
  // choice below works the same way.
  gamehud::HudUpdate take_update() override { return std::exchange(s.update, {}); }
  std::optional<std::string> take_new_game_choice() override {
    return std::exchange(s.choice, std::nullopt);
  }
  // Read without being taken: a request stands from tick to tick until the test resets it.
  std::optional<MenuMovieRequest> movie_request() const override { return s.request; }
  void pump(gamehud::HudRequest, ScreenPainter&) override {}
  std::size_t item_count() const override { return 0; }
  std::size_t movie_depth() const override { return 0; }
  void paint_items(ScreenPainter&, std::size_t, std::size_t) override {}
  LinkState& s;
};
struct FakeSession : FlowSession {
  std::optional<ScriptMovie> next_script_movie() override {
    return std::exchange(next, std::nullopt);
  }
  bool host_running() const override { return true; }
  void finish_script_movie() override { ++finished; }
  std::shared_ptr<const assets::StringTable> string_table() const override { return nullptr; }
  std::optional<ScriptMovie> next;
  int finished = 0;
};

// The service callbacks capture this, so a Rig must stay where it was built. The flow is declared
// after the state its fakes refer to, and so is destroyed before it. The log capture is a member
// too, so it is already listening when the constructor body creates the flow.
struct Rig {
  explicit Rig(bool front_end = true, bool boot = true, bool decoder = true) {
    FlowServices s;
    s.opener = std::make_unique<FakeOpener>(shared, decoder);
    s.start_menus = [this] {
      ++link.started;
      return std::make_unique<FakeLink>(link);
    };
    s.load_font = [this](std::shared_ptr<const assets::StringTable>)
        -> std::expected<subtitles::SubtitleFont, std::string> {
      ++font_loads;
      // A load that fails every time lets the tests count attempts without a real font.
      return std::unexpected("no font here");
    };
    flow = new_shell_flow(std::move(s), front_end, boot, Hero::Torben, true);
  }
  void tick(FlowSession* session = nullptr) { run_shell_flow(flow, session, mixer); }
  std::string playing() const { return flow.movie ? flow.movie->name() : "-"; }
  Shared shared;
  LinkState link;
  int font_loads = 0;
  engine::Mixer mixer = engine::new_mixer(48000);
  ShellFlow flow;
  kq::ScopedLogCapture log;
};

TEST(ShellFlow, BootMoviesThenTheFrontEnd) {
  Rig r;
  EXPECT_EQ(r.flow.state, FlowState::BootMovies);
  r.tick();
  EXPECT_EQ(r.playing(), "Orvane");
  EXPECT_EQ(r.mixer.bus_volume[0].target, 0.0f);
  r.tick();
  EXPECT_EQ(r.playing(), "Orvane");
  flow_key_press(r.flow, "Enter");  // skips to the second at once
  r.tick();
  EXPECT_EQ(r.playing(), "Bramblecat");
  // The last boot movie ending takes one tick to do everything checked below: change state, start
  // the menus once and open the hero's title.
  r.shared.ended.insert("Bramblecat");
  r.tick();
  EXPECT_EQ(r.flow.state, FlowState::FrontEnd);
  EXPECT_EQ(r.link.started, 1);
  EXPECT_EQ(r.playing(), "shell_mainmenu_torben");
  EXPECT_EQ(r.log.lines(), (std::vector<std::string>{"flow: front end"}));
}

TEST(ShellFlow, WithoutBootMoviesOrDecoder) {
  Rig to_front(true, false);
  to_front.tick();
  EXPECT_EQ(to_front.flow.state, FlowState::FrontEnd);
  // Without a decoder the boot movies are passed over and the opener is not even asked for a
  // title.
  Rig none(true, true, false);
  none.tick();
  EXPECT_EQ(none.flow.state, FlowState::FrontEnd);
  EXPECT_EQ(none.playing(), "-");
  EXPECT_TRUE(none.shared.opened.empty());
  // With no front end the flow is in the game from construction, before a tick and although boot
  // movies were asked for.
  Rig game(false);
  EXPECT_EQ(game.flow.state, FlowState::Game);
}

// The link's status stays at Starting here, so the keys work the fallback front end and not the
// menus.
TEST(ShellFlow, FallbackFrontEndStepsHeroesAndStarts) {
  Rig r(true, false);
  r.shared.missing.insert("shell_mainmenu_dario");
  r.tick();
  flow_key_press(r.flow, "ArrowLeft");
  r.tick();
  EXPECT_EQ(r.flow.hero, Hero::Dario);
  EXPECT_EQ(r.playing(), "shell_mainmenu");  // the hero's title is missing
  flow_key_press(r.flow, "KeyD");
  r.tick();
  EXPECT_EQ(r.flow.hero, Hero::Torben);
  // The name is still marked as ended when it is opened again, hence the clear before the next
  // key.
  r.shared.ended.insert("shell_mainmenu_torben");
  r.tick();  // the title loops
  EXPECT_EQ(r.shared.opened.back(), "shell_mainmenu_torben");
  r.shared.ended.clear();
  flow_key_press(r.flow, "Space");
  r.tick();
  EXPECT_EQ(r.flow.state, FlowState::Game);
  EXPECT_EQ(r.flow.new_game_hero, Hero::Torben);
  const auto lines = r.log.lines();
  EXPECT_EQ(lines[1], "flow: front end offers Dario");
  EXPECT_EQ(lines[2], "movie shell_mainmenu_dario: opening: gone");
  EXPECT_EQ(lines.back(), "flow: new game as Torben");
}

TEST(ShellFlow, MenusLoadStartAndPlayTheirMovies) {
  Rig r(true, false);
  r.tick();
  r.link.status = MenuStatus::Running;
  // Once the menus run, they choose the movie and the rectangle it fills.
  r.link.request = MenuMovieRequest{"shell_intro", {1, 2, 3, 4}};
  r.tick();
  EXPECT_EQ(r.playing(), "shell_intro");
  EXPECT_TRUE(r.flow.shell_movie);
  EXPECT_EQ(r.flow.shell_movie_rect, (std::array<float, 4>{1, 2, 3, 4}));
  const auto opened = r.shared.opened.size();
  r.tick();  // the same request keeps the movie
  EXPECT_EQ(r.shared.opened.size(), opened);
  // Withdrawing the request closes the movie, and no title takes its place while the menus run.
  r.link.request.reset();
  r.tick();
  EXPECT_EQ(r.playing(), "-");
  // The sound arrives in the same tick as the choice that ends the menus, so it has to be carried
  // into pending before the link is dropped.
  r.link.update.sounds_to_play = {"click"};
  r.link.choice = "nobody";  // names no hero: the one shown
  r.tick();
  EXPECT_EQ(r.flow.state, FlowState::Game);
  EXPECT_EQ(r.flow.new_game_hero, Hero::Torben);
  EXPECT_FALSE(r.flow.link);
  EXPECT_EQ(r.flow.pending.sounds_to_play, (std::vector<std::string>{"click"}));
  EXPECT_EQ(r.log.lines().back(), "flow: the shell starts a new game as Torben (nobody)");

  Rig load(true, false);
  load.tick();
  load.link.status = MenuStatus::Running;
  // A slot in the update is enough to leave the front end; no new game choice is needed.
  load.link.update.load_slot = 3;
  load.tick();
  EXPECT_EQ(load.flow.state, FlowState::Game);
  EXPECT_EQ(load.flow.pending.load_slot, 3u);
  EXPECT_EQ(load.log.lines().back(), "flow: the shell loads a save");
}

TEST(ShellFlow, FailedMenusLeaveTheFallback) {
  Rig r(true, false);
  r.tick();
  // The failure and the key meet in one tick: the failure is logged, and Enter still starts the
  // game through the fallback.
  r.link.status = MenuStatus::Failed;
  flow_key_press(r.flow, "Enter");  // not running: the fallback's confirm
  r.tick();
  EXPECT_EQ(r.log.lines()[1], "flow: the shell's menus could not start; the stand-in stays");
  EXPECT_EQ(r.flow.state, FlowState::Game);
}

TEST(ShellFlow, MenuKeysGoToTheMenusAsDownThenUp) {
  Rig r(true, false);
  r.tick();
  r.link.status = MenuStatus::Running;
  // No tick is run, so the presses themselves fill the queue. NumpadEnter gives 13, and F5 has no
  // menu code and adds nothing.
  for (auto k : {"KeyW", "Digit7", "NumpadEnter", "F5"}) flow_key_press(r.flow, k);
  EXPECT_EQ(r.flow.key_queue, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{
                                  {87, 1}, {87, 0}, {55, 1}, {55, 0}, {13, 1}, {13, 0}}));
}

TEST(ShellFlow, ScriptedMoviesInPlay) {
  Rig r(false);
  FakeSession s;
  r.tick(nullptr);  // no session: nothing
  s.next = ScriptMovie{"cut1", {}};
  r.tick(&s);
  EXPECT_EQ(r.playing(), "cut1");
  EXPECT_EQ(r.font_loads, 0);  // no rows: the font stays untried
  // Skipping a scripted movie must still tell the session it is finished, since the scripts wait
  // on that count here.
  flow_key_press(r.flow, "Escape");
  r.tick(&s);
  EXPECT_EQ(s.finished, 1);
  EXPECT_EQ(r.log.lines().back(), "flow: movie cut1 over");
  // A movie that cannot start finishes the scripts' movie on the same tick.
  r.shared.missing.insert("cut2");
  s.next = ScriptMovie{"cut2", {game::SubtitleRow{std::nullopt, 0, "hi", false}}};
  r.tick(&s);
  EXPECT_EQ(s.finished, 2);
  EXPECT_FALSE(r.flow.script_movie);
  // With rows: the font is tried once, a failure remembered.
  s.next = ScriptMovie{"cut3", {game::SubtitleRow{std::nullopt, 0, "hi", false}}};
  r.tick(&s);
  // The count covers cut2 and cut3 together, so two movies with rows cost one load at most.
  EXPECT_EQ(r.font_loads, 1);
  EXPECT_EQ(r.flow.font_state, FontState::Failed);
  // The subtitle track is kept even though there is no font to draw it with.
  EXPECT_TRUE(r.flow.track);
  EXPECT_EQ(r.log.lines().back(), "subtitles: no font here");
}

TEST(ShellFlow, KeyCodeTable) {
  EXPECT_EQ(menu_key_code("KeyA"), 65u);
  EXPECT_EQ(menu_key_code("KeyZ"), 90u);
  EXPECT_EQ(menu_key_code("Digit0"), 48u);
  EXPECT_EQ(menu_key_code("Backspace"), 8u);
  EXPECT_EQ(menu_key_code("Delete"), 46u);
  // The numpad digits have no code, although NumpadEnter has one.
  EXPECT_EQ(menu_key_code("Numpad1"), std::nullopt);
  // Starting with "Key" is not enough; a single letter has to follow.
  EXPECT_EQ(menu_key_code("Keyboard"), std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::frontend
