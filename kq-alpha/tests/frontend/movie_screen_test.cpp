// The front-end screen over a recording painter and a fake link: the request fed to the
// menus, the menus in two runs around the movie, one upload per frame index, the fitted and
// the requested movie rectangles, and the fallback prompt.
#include "kq-alpha/frontend/movie_screen.hpp"

#include <gtest/gtest.h>

#include "kq-core/text.hpp"

namespace kq::alpha::frontend {
namespace {

struct Painted {
  std::vector<std::string> calls;  // in order
  std::vector<GuiRect> images;
  std::vector<std::pair<float, std::string>> texts;  // size, text
};

class RecordingScreen final : public ScreenPainter {
 public:
  RecordingScreen(Painted& p, GuiRect screen, double time) : p_(p), screen_(screen), time_(time) {}
  GuiRect screen() const override { return screen_; }
  double time() const override { return time_; }
  gamehud::HudMouseInput mouse() override { return {std::array<float, 2>{5, 6}, {1}}; }
  void fill(const Rgba& rgba) override {
    p_.calls.push_back(rgba == Rgba{0, 0, 0, 255} ? "black" : "fill");
  }
  GuiTextureId create_texture(std::string_view name, const RgbaImage& image) override {
    p_.calls.push_back(kq::format("create {} {}x{}", name, image.width, image.height));
    return ++next_;
  }
  void update_texture(GuiTextureId texture, const RgbaImage& image) override {
    p_.calls.push_back(kq::format("update {} {}x{}", texture, image.width, image.height));
  }
  void image(GuiTextureId texture, const GuiRect& rect) override {
    p_.calls.push_back(kq::format("image {}", texture));
    p_.images.push_back(rect);
  }
  void centred_text(std::array<float, 2>, float size, const Rgba&, std::string_view text) override {
    p_.calls.push_back("text");
    p_.texts.emplace_back(size, std::string(text));
  }
  void subtitles(subtitles::SubtitleFont&, std::optional<std::string_view> plain,
                 std::optional<std::string_view>) override {
    p_.calls.push_back("subtitles " + std::string(plain.value_or("-")));
  }
  LayerPainter* layer() override { return nullptr; }
  gamehud::HudPictureContext* pictures() override { return nullptr; }

 private:
  Painted& p_;
  GuiRect screen_;
  double time_;
  static inline GuiTextureId next_ = 10;  // ids stay unique across the frames of a test
};

struct LinkLog {
  MenuStatus status = MenuStatus::Running;
  std::vector<gamehud::HudRequest> requests;
  std::size_t items = 5, depth = 2;
  Painted* painted = nullptr;
};

struct FakeLink final : FrontEndLink {
  explicit FakeLink(LinkLog& l) : l(l) {}
  MenuStatus status() const override { return l.status; }
  gamehud::HudUpdate take_update() override { return {}; }
  std::optional<std::string> take_new_game_choice() override { return std::nullopt; }
  std::optional<MenuMovieRequest> movie_request() const override { return std::nullopt; }
  void pump(gamehud::HudRequest request, ScreenPainter&) override {
    l.requests.push_back(std::move(request));
  }
  std::size_t item_count() const override { return l.items; }
  std::size_t movie_depth() const override { return l.depth; }
  void paint_items(ScreenPainter&, std::size_t from, std::size_t to) override {
    l.painted->calls.push_back(kq::format("items {}..{}", from, to));
  }
  LinkLog& l;
};

struct FrameMovie final : FlowMovie {
  FrameMovie(std::string n, std::uint32_t w, std::uint32_t h)
      : n(std::move(n)), w(w), h(h), pixels(4u * w * h, 7) {}
  const std::string& name() const override { return n; }
  bool clock(engine::Mixer&) override { return false; }
  void take_frames_until(double) override {}
  bool has_frame() const override { return shown; }
  std::uint64_t frame_index() const override { return index; }
  std::optional<std::uint64_t> voice() const override { return std::nullopt; }
  const std::vector<std::uint8_t>* frame(std::uint32_t& fw, std::uint32_t& fh) const override {
    fw = w;
    fh = h;
    return shown ? &pixels : nullptr;
  }
  std::string n;
  std::uint32_t w, h;
  std::vector<std::uint8_t> pixels;
  bool shown = true;
  std::uint64_t index = 0;
};

Painted frame(ShellFlow& flow, GuiRect screen = {0, 0, 1600, 1200}, double time = 1) {
  Painted p;
  RecordingScreen s(p, screen, time);
  run_movie_screen(flow, s);
  return p;
}

ShellFlow front_end_flow(LinkLog& log) {
  ShellFlow flow;
  flow.state = FlowState::FrontEnd;
  flow.link = std::make_unique<FakeLink>(log);
  return flow;
}

TEST(MovieScreen, AMovieFitsTheWindowAndUploadsOncePerFrameIndex) {
  ShellFlow flow;
  flow.state = FlowState::BootMovies;
  auto movie = std::make_unique<FrameMovie>("Orvane", 1280, 720);
  FrameMovie* m = movie.get();
  flow.movie = std::move(movie);
  Painted p = frame(flow);
  ASSERT_TRUE(flow.movie_texture);
  const GuiTextureId first = *flow.movie_texture;
  const std::string image = kq::format("image {}", first);
  EXPECT_EQ(p.calls, (std::vector<std::string>{"black", "create movie 1280x720", image}));
  // Bands of 150 pixels above and below.
  EXPECT_EQ(p.images.at(0), (GuiRect{0, 150, 1600, 1050}));
  // The clock waiting on the same frame costs nothing; the next frame updates in place.
  EXPECT_EQ(frame(flow).calls, (std::vector<std::string>{"black", image}));
  m->index = 1;
  EXPECT_EQ(frame(flow).calls,
            (std::vector<std::string>{"black", kq::format("update {} 1280x720", first), image}));
  // Another movie of another size: a new texture.
  flow.movie = std::make_unique<FrameMovie>("Bramblecat", 640, 480);
  p = frame(flow);
  EXPECT_NE(*flow.movie_texture, first);
  EXPECT_EQ(p.calls, (std::vector<std::string>{"black", "create movie 640x480",
                                               kq::format("image {}", *flow.movie_texture)}));
  EXPECT_EQ(p.images.at(0), (GuiRect{0, 0, 1600, 1200}));
  // No frame yet: only the black fill.
  auto none = std::make_unique<FrameMovie>("Later", 64, 64);
  none->shown = false;
  flow.movie = std::move(none);
  EXPECT_EQ(frame(flow).calls, (std::vector<std::string>{"black"}));
  // The scripts' movie's subtitles over it, once the font loaded.
  flow.track = game::SubtitleTrack{};
  flow.track->line = std::pair{0.0, std::string("Hello")};
  EXPECT_EQ(frame(flow).calls, (std::vector<std::string>{"black"}));
  flow.font = subtitles::SubtitleFont{};
  flow.font_state = FontState::Loaded;
  EXPECT_EQ(frame(flow).calls, (std::vector<std::string>{"black", "subtitles Hello"}));
}

TEST(MovieScreen, FitTable) {
  struct Case {
    GuiRect window;
    std::uint32_t w, h;
    GuiRect want;
  };
  const Case cases[] = {
      {{0, 0, 1600, 1200}, 1280, 720, {0, 150, 1600, 1050}},
      {{0, 0, 1000, 1000}, 500, 1000, {250, 0, 750, 1000}},
      {{100, 0, 300, 100}, 100, 100, {150, 0, 250, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_movie_rect(c.window, c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(MovieScreen, TheMenusInTwoRunsAroundTheirMovie) {
  LinkLog log;
  ShellFlow flow = front_end_flow(log);
  flow.movie = std::make_unique<FrameMovie>("intro", 320, 240);
  flow.shell_movie = true;
  flow.shell_movie_rect = {10, 20, 330, 260};
  flow.key_queue = {{13, 1}, {13, 0}};
  flow.capture_queue = {{0, 114}};
  Painted p;
  log.painted = &p;
  {
    RecordingScreen s(p, {0, 0, 800, 600}, 2.0);
    run_movie_screen(flow, s);
  }
  EXPECT_EQ(p.calls,
            (std::vector<std::string>{"black", "items 0..2", "create movie 320x240",
                                      kq::format("image {}", *flow.movie_texture), "items 2..5"}));
  EXPECT_EQ(p.images.at(0), (GuiRect{10, 20, 330, 260}));  // where the menus asked for it
  ASSERT_EQ(log.requests.size(), 1u);
  const auto& r = log.requests[0];
  EXPECT_EQ(r.frame_time, 0);  // the first request has no time
  EXPECT_EQ(r.screen_width, 800u);
  EXPECT_EQ(r.screen_height, 600u);
  EXPECT_EQ(r.key_events, (std::vector<gamehud::HudKeyEvent>{{13, 1}, {13, 0}}));
  EXPECT_EQ(r.captured_inputs, (std::vector<input::Control>{{input::Control::Kind::Key, 114}}));
  EXPECT_EQ(r.mouse.position, (std::array<float, 2>{5, 6}));
  EXPECT_EQ(r.settings, default_video_settings());  // no record of the flow's yet
  EXPECT_TRUE(flow.key_queue.empty());
  EXPECT_TRUE(flow.capture_queue.empty());

  // Later frames: the time since the last request, at most 0.25 s; the flow's settings.
  Settings mine = default_video_settings();
  mine.brightness = 20;
  replace_display_record(flow, mine);
  for (const auto& [time, want] : {std::pair{2.1, 0.1}, {5.0, 0.25}, {4.0, 0.0}}) {
    Painted q;
    log.painted = &q;
    RecordingScreen s(q, {0, 0, 800, 600}, time);
    run_movie_screen(flow, s);
    EXPECT_NEAR(log.requests.back().frame_time, want, 1e-9) << time;
    EXPECT_EQ(log.requests.back().settings.brightness, 20);
  }
  // Nothing of the fallback prompt while the menus run.
  EXPECT_TRUE(p.texts.empty());
}

TEST(MovieScreen, MenusNotRunningAreFedButNotDrawn) {
  for (const MenuStatus status : {MenuStatus::Starting, MenuStatus::Failed}) {
    LinkLog log;
    log.status = status;
    ShellFlow flow = front_end_flow(log);
    flow.key_queue = {{65, 1}};
    Painted p;
    log.painted = &p;
    RecordingScreen s(p, {0, 0, 1000, 300}, 3);
    run_movie_screen(flow, s);
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].frame_time, 0);
    EXPECT_TRUE(log.requests[0].key_events.empty());
    EXPECT_FALSE(log.requests[0].mouse.position);
    EXPECT_EQ(flow.key_queue.size(), 1u);  // kept for the menus
    // The fallback prompt at size 14 on a window 300 high (0.035 x 300 is below 14).
    EXPECT_EQ(p.calls, (std::vector<std::string>{"black", "text", "text"}));
    ASSERT_EQ(p.texts.size(), 2u);
    EXPECT_FLOAT_EQ(p.texts[0].first, 1.2f * 14);
    EXPECT_EQ(p.texts[0].second, "<  Torben  >");
    EXPECT_FLOAT_EQ(p.texts[1].first, 14);
    EXPECT_EQ(p.texts[1].second, "Left/Right to choose, Enter to start");
  }
  // No link at all: no request, the prompt still shows; out of the front end no prompt.
  ShellFlow flow;
  flow.state = FlowState::FrontEnd;
  flow.hero = Hero::Rosalyn;
  Painted p = frame(flow, {0, 0, 1000, 1000});
  ASSERT_EQ(p.texts.size(), 2u);
  EXPECT_FLOAT_EQ(p.texts[1].first, 35);
  EXPECT_EQ(p.texts[0].second, "<  Rosalyn  >");
  flow.state = FlowState::Game;
  EXPECT_EQ(frame(flow).calls, (std::vector<std::string>{"black"}));
  // In the game the screen shows only while a movie plays.
  EXPECT_FALSE(front_end_screen_shown(flow));
  flow.movie = std::make_unique<FrameMovie>("cutscene", 8, 8);
  EXPECT_TRUE(front_end_screen_shown(flow));
}

}  // namespace
}  // namespace kq::alpha::frontend
