/*
 * Composes one frame of the front-end screen from back to front: black, the menu quads under the
 * movie, the movie, its subtitles, then the remaining quads or the hero prompt. The link is pumped
 * before any quad is painted, so both runs use what that pump left behind. Drawing goes through
 * ScreenPainter, while the movie texture and the key of its last upload stay in ShellFlow from
 * frame to frame.
 */
#include "kq-alpha/frontend/movie_screen.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::frontend {

namespace {

constexpr double kMaxFrameTime = 0.25;
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kPromptWhite{255, 255, 255, 255};
constexpr Rgba kPromptGrey{230, 230, 230, 255};

gamehud::HudRequest screen_request(const GuiRect& s) {
  gamehud::HudRequest r;
  r.screen_width = kq::sat_cast<std::uint32_t>(s.width());
  r.screen_height = kq::sat_cast<std::uint32_t>(s.height());
  // Defaults only: feed_menus replaces them when the flow has settings, while menus that are not
  // running are pumped with these.
  r.settings = default_video_settings();
  return r;
}

// The menus' turn: a request with the frame's time, keys, captures and pointer.
void feed_menus(ShellFlow& flow, FrontEndLink& link, ScreenPainter& painter) {
  const double now = painter.time();
  double dt = 0;
  // The first request has no earlier time to measure from, so its step is 0.
  if (link.timed) {
    dt = now - link.last_time;
    // A clock that went backwards also counts as 0, and a stall of 3 s is passed on as 0.25 s.
    dt = dt > 0 ? std::min(dt, kMaxFrameTime) : 0;  // NaN counts as no time
  }
  link.timed = true;
  link.last_time = now;
  gamehud::HudRequest r = screen_request(painter.screen());
  r.frame_time = dt;
  // The exchange empties the queue, so each key reaches the menus once. The loop keeps the
  // returned container alive until it ends.
  for (const auto& [code, down] : std::exchange(flow.key_queue, {}))
    r.key_events.push_back({code, down});
  for (const auto& [kind, code] : std::exchange(flow.capture_queue, {})) {
    r.captured_inputs.push_back(input::Control{static_cast<input::Control::Kind>(kind), code});
  }
  // Reading the mouse uses up its press and release changes, so it is asked for once per frame.
  r.mouse = painter.mouse();
  if (flow.settings) r.settings = *flow.settings;
  link.pump(std::move(r), painter);
}

void draw_movie(ShellFlow& flow, ScreenPainter& painter) {
  if (!flow.movie || !flow.movie->has_frame()) return;
  std::uint32_t w = 0, h = 0;
  const std::vector<std::uint8_t>* pixels = flow.movie->frame(w, h);
  if (!pixels) return;
  auto key = std::pair{flow.movie->name(), flow.movie->frame_index()};
  // Pixels are uploaded only when the movie or its frame index changes; a screen refreshing faster
  // than the movie reuses the texture.
  if (flow.uploaded != key) {
    flow.uploaded = std::move(key);
    RgbaImage image{*pixels, w, h};
    // update_texture takes only pixels of the same size, so a movie of another size gets a new
    // texture.
    if (flow.movie_texture && flow.movie_texture_size == std::array{w, h}) {
      painter.update_texture(*flow.movie_texture, image);
    } else {
      flow.movie_texture = painter.create_texture("movie", image);
      flow.movie_texture_size = {w, h};
    }
  }
  // A movie the menus asked for fills the rectangle they gave; others are fitted to the window.
  const GuiRect rect = flow.shell_movie
                           ? GuiRect{flow.shell_movie_rect[0], flow.shell_movie_rect[1],
                                     flow.shell_movie_rect[2], flow.shell_movie_rect[3]}
                           : fit_movie_rect(painter.screen(), w, h);
  // Relies on a matching upload key implying a texture: code that drops movie_texture must reset
  // flow.uploaded as well.
  painter.image(*flow.movie_texture, rect);
}

void draw_prompt(const ShellFlow& flow, ScreenPainter& painter) {
  const GuiRect s = painter.screen();
  const float h = s.height();
  const float cx = (s.x0 + s.x1) / 2;
  // A height of 1080 gives 37.8; below 400 the floor of 14 takes over.
  const float size = std::max(0.035f * h, 14.0f);
  painter.centred_text({cx, s.y1 - 0.18f * h}, 1.2f * size, kPromptWhite,
                       kq::format("<  {}  >", hero_display_name(flow.hero)));
  painter.centred_text({cx, s.y1 - 0.12f * h}, size, kPromptGrey,
                       "Left/Right to choose, Enter to start");
}

}  // namespace

GuiRect fit_movie_rect(const GuiRect& window, std::uint32_t width, std::uint32_t height) {
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  // The smaller scale wins so that both sides fit. A 640x480 frame in a 1920x1080 window has
  // scales 3 and 2.25, giving 1440x1080 from x 240 to 1680.
  const float sx = window.width() / fw, sy = window.height() / fh;
  // The first scale also when the comparison fails (a frame of no size).
  const float s = sy < sx ? sy : sx;
  const float w = fw * s, h = fh * s;
  const float cx = (window.x0 + window.x1) / 2, cy = (window.y0 + window.y1) / 2;
  return GuiRect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

bool front_end_screen_shown(const ShellFlow& flow) {
  return flow.movie || flow.state != FlowState::Game;
}

void run_movie_screen(ShellFlow& flow, ScreenPainter& painter) {
  painter.fill(kBlack);
  const bool menus =
      flow.state == FlowState::FrontEnd && flow.link && flow.link->status() == MenuStatus::Running;
  bool two_runs = false;
  if (menus) {
    feed_menus(flow, *flow.link, painter);
    // Asked again because the pump can change the status; if the menus have just failed, neither
    // run is painted and the prompt takes their place.
    if (flow.link && flow.link->status() == MenuStatus::Running) {
      two_runs = true;
      // Clamped because paint_items refuses a range past the end: a depth of 12 with 10 quads puts
      // all ten under the movie.
      flow.link->paint_items(painter, 0,
                             std::min(flow.link->movie_depth(), flow.link->item_count()));
    }
  } else if (flow.link) {
    // Menus still starting or just failed: kept fed so that they come up, drawn by nobody.
    flow.link->pump(screen_request(painter.screen()), painter);
  }
  draw_movie(flow, painter);
  if (flow.track && flow.font_state == FontState::Loaded && flow.font) {
    auto text = [](const std::optional<std::pair<double, std::string>>& line)
        -> std::optional<std::string_view> {
      if (!line) return std::nullopt;
      // The view points into the track's own string, so the line must stay unchanged until the
      // subtitles are drawn.
      return std::string_view(line->second);
    };
    painter.subtitles(*flow.font, text(flow.track->line), text(flow.track->always_line));
  }
  if (two_runs && flow.link && flow.link->status() == MenuStatus::Running) {
    const std::size_t count = flow.link->item_count();
    // Starts at the same clamped depth where the first run ended, so no quad is skipped or painted
    // twice.
    flow.link->paint_items(painter, std::min(flow.link->movie_depth(), count), count);
    return;
  }
  // Stands in while the menus are starting, have failed or were not created; other flow states
  // show no prompt.
  if (flow.state == FlowState::FrontEnd) draw_prompt(flow, painter);
}

}  // namespace kq::alpha::frontend
