/*
 * Steps a launch through boot movies, front end and play, one step for each `run_shell_flow` call.
 * Key presses are only recorded between ticks, as one-shot flags or as codes queued for the menus,
 * and the next tick acts on the flags. All states share a single movie slot; starting a movie
 * silences the world and music buses and stopping it brings them back, so the two calls belong
 * together. The front end leaves its outcome in `new_game_hero` or `pending`, while in play the
 * session supplies movies and is told when each is over.
 */
#include "kq-alpha/frontend/shell_flow.hpp"

#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/movie/movie_player.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/front_end_names.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::alpha::frontend {

namespace {

constexpr float kFadeOut = 0.25f;
constexpr float kFadeIn = 0.5f;
// The subtitle clock counts 30 frames a second whatever the movie's own rate.
constexpr double kSubtitleFrameRate = 30;

bool is_confirm_key(std::string_view key) {
  return key == "Enter" || key == "NumpadEnter" || key == "Space" || key == "Escape";
}

// More than a question: asking advances the movie to the present. With no movie the answer is
// false, so callers that wait for an end must check for a movie first.
bool movie_ended(ShellFlow& flow, engine::Mixer& mixer) {
  return flow.movie && flow.movie->clock(mixer);
}

// Compares the text alone, so the same words with a new time are not logged again, and a line that
// disappears logs nothing. The font and the movie must both be present, as both are read without a
// check. A line break is written as " / ", so "a\nb" is logged as "a / b".
void log_changed_subtitle(const ShellFlow& flow,
                          const std::optional<std::pair<double, std::string>>& before,
                          const std::optional<std::pair<double, std::string>>& now) {
  if (!now || (before && before->second == now->second)) return;
  std::string joined;
  for (const auto& part : game::gui::expand_hud_text(flow.font->text_context, now->second))
    joined += part;
  std::string text;
  for (char c : joined) {
    if (c == '\n')
      text += " / ";
    else
      text += c;
  }
  log_line(kq::format("subtitles: frame {}: {}", flow.movie->frame_index(), text));
}

void run_boot_movies(ShellFlow& flow, engine::Mixer& mixer, bool confirm) {
  // The first tick has no movie and passes straight through to start one. Later ticks leave here
  // until the movie ends or a key skips it.
  if (flow.movie && !confirm && !movie_ended(flow, mixer)) return;
  stop_flow_movie(flow, mixer);
  // A movie that will not open is dropped and the next is tried in the same tick. Without a
  // decoder the whole queue empties at once and the front end begins immediately.
  while (!flow.boot_queue.empty()) {
    const std::string name = std::move(flow.boot_queue.front());
    flow.boot_queue.pop_front();
    if (start_flow_movie(flow, name, mixer)) return;
  }
  flow.state = FlowState::FrontEnd;
  log_line("flow: front end");
  flow.link.reset();
  if (flow.start_menus) flow.link = flow.start_menus();
  play_title_movie(flow, mixer);
}

// Destroys the menu link, so whatever the menus had to say must be taken from it before this call.
void enter_game(ShellFlow& flow, engine::Mixer& mixer) {
  flow.link.reset();
  stop_flow_movie(flow, mixer);
  flow.state = FlowState::Game;
}

// Gives true when the tick ends here.
bool run_menus(ShellFlow& flow, engine::Mixer& mixer) {
  auto update = flow.link->take_update();
  // Read before the update is moved from. A save being loaded leaves `new_game_hero` unset; the
  // slot travels in `pending`.
  if (update.continue_game || update.load_slot) {
    gamehud::merge_hud_update(flow.pending, std::move(update));
    enter_game(flow, mixer);
    log_line("flow: the shell loads a save");
    return true;
  }
  gamehud::merge_hud_update(flow.pending, std::move(update));
  if (auto choice = flow.link->take_new_game_choice()) {
    // A name that matches no hero keeps the one offered so far, and the game still starts.
    if (auto h = parse_hero_name(*choice)) flow.hero = *h;
    enter_game(flow, mixer);
    flow.new_game_hero = flow.hero;
    log_line(kq::format("flow: the shell starts a new game as {} ({})",
                        hero_display_name(flow.hero), *choice));
    return true;
  }
  if (auto request = flow.link->movie_request()) {
    // The flag is part of the test, so a title movie of the same name is not mistaken for the one
    // the menus asked for.
    const bool same = flow.shell_movie && flow.movie && flow.movie->name() == request->name;
    if (!same) {
      log_line(kq::format("flow: the shell plays {}", request->name));
      stop_flow_movie(flow, mixer);
      start_flow_movie(flow, request->name, mixer);
    }
    // Set after the start, because both starting and stopping a movie clear this flag.
    flow.shell_movie = true;
    flow.shell_movie_rect = request->rect;
  } else if (flow.shell_movie) {
    stop_flow_movie(flow, mixer);
  }
  // Clears the slot and the flag, so a request that still stands starts the movie afresh at the
  // next tick, which makes it loop.
  if (movie_ended(flow, mixer)) stop_flow_movie(flow, mixer);
  return true;
}

void run_front_end(ShellFlow& flow, engine::Mixer& mixer, bool confirm) {
  if (flow.link && flow.link->status() == MenuStatus::Running && run_menus(flow, mixer)) return;
  if (flow.link && flow.link->status() == MenuStatus::Failed) {
    log_line("flow: the shell's menus could not start; the stand-in stays");
    flow.link.reset();
  }
  if (confirm) {
    stop_flow_movie(flow, mixer);
    flow.state = FlowState::Game;
    flow.new_game_hero = flow.hero;
    log_line(kq::format("flow: new game as {}", hero_display_name(flow.hero)));
    return;
  }
  if (const auto steps = std::exchange(flow.steps, 0); steps != 0) {
    // Wraps over the hero numbers 0 to 2. The added 3 is needed because the remainder of a
    // negative number is negative in C++: hero 0 with step -1 gives (0 - 1 + 3) % 3 = 2, and hero
    // 2 with step 1 gives 6 % 3 = 0.
    const int index = (static_cast<int>(flow.hero) + steps % 3 + 3) % 3;
    flow.hero = static_cast<Hero>(index);
    log_line(kq::format("flow: front end offers {}", hero_display_name(flow.hero)));
    stop_flow_movie(flow, mixer);
    play_title_movie(flow, mixer);
    return;
  }
  if (movie_ended(flow, mixer)) {
    stop_flow_movie(flow, mixer);
    play_title_movie(flow, mixer);
  }
}

void finish_scripts_movie(FlowSession& session) {
  if (session.host_running()) session.finish_script_movie();
}

void run_game(ShellFlow& flow, FlowSession* session, engine::Mixer& mixer, bool confirm) {
  if (!session) return;
  if (!flow.movie) {
    auto next = session->next_script_movie();
    if (!next) return;
    log_line(kq::format("flow: the scripts play movie {}", next->name));
    flow.script_movie = true;
    // A movie that cannot start is reported as finished at once, so scripts waiting for its end
    // can go on.
    if (!start_flow_movie(flow, next->name, mixer)) {
      flow.script_movie = false;
      finish_scripts_movie(*session);
      return;
    }
    if (!next->rows.empty()) {
      // The font is tried once for the life of the flow, at the first movie with subtitle rows.
      // Success or failure is remembered, so later movies reuse the font and its string table, or
      // go without.
      if (flow.font_state == FontState::NotTried) {
        auto strings = session->host_running() ? session->string_table() : nullptr;
        if (!strings) strings = std::make_shared<assets::StringTable>();
        auto font =
            flow.load_font
                ? flow.load_font(std::move(strings))
                : std::expected<subtitles::SubtitleFont, std::string>(std::unexpected("no font"));
        if (font) {
          flow.font = std::move(*font);
          flow.font_state = FontState::Loaded;
        } else {
          subtitles::report_subtitle_font_error(font.error());
          flow.font_state = FontState::Failed;
        }
      }
      flow.track = game::new_subtitle_track(std::move(next->rows), flow.subtitles);
      flow.subtitle_time = 0;
    }
  }
  // A key press ends the movie without advancing it further.
  const bool ended = confirm || flow.movie->clock(mixer);
  if (flow.track && flow.movie->has_frame()) {
    const double t = static_cast<double>(flow.movie->frame_index()) / kSubtitleFrameRate;
    // Time follows the frame shown: frame 45 is 1.5 seconds, and after frame 42 at 1.4 the step is
    // 0.1. A repeated frame gives a step of zero, and a time that went back is held at zero too.
    const double dt = std::max(t - flow.subtitle_time, 0.0);
    flow.subtitle_time = t;
    // Both lines are copied before the track advances, to have something to compare against.
    const auto line = flow.track->line;
    const auto always = flow.track->always_line;
    game::advance_subtitles(*flow.track, t, dt);
    if (flow.font_state == FontState::Loaded) {
      log_changed_subtitle(flow, line, flow.track->line);
      log_changed_subtitle(flow, always, flow.track->always_line);
    }
  }
  if (!ended) return;
  // Copied because stopping the movie destroys the object that holds the name.
  const std::string name = flow.movie->name();
  stop_flow_movie(flow, mixer);
  // Stopping leaves this flag alone, so it can still be read here. The scripts' callback runs
  // last, when the slot is free and the buses are back up.
  if (std::exchange(flow.script_movie, false)) {
    log_line(kq::format("flow: movie {} over", name));
    finish_scripts_movie(*session);
  }
}

// A decoder that stops giving frames would hold a caller's clock for ever.
constexpr std::chrono::milliseconds kFrameWait{60'000};

class PlayerMovie final : public FlowMovie {
 public:
  explicit PlayerMovie(movie::MoviePlayer p) : p_(std::move(p)) {}
  const std::string& name() const override { return p_.name; }
  bool clock(engine::Mixer& mixer) override { return movie::movie_clock(p_, mixer); }
  void take_frames_until(double seconds) override {
    movie::movie_take_frames(p_, seconds, kFrameWait);
  }
  bool has_frame() const override { return p_.current_frame.has_value(); }
  std::uint64_t frame_index() const override { return p_.frame_index; }
  std::optional<std::uint64_t> voice() const override { return p_.voice; }
  // The size is written even when there is no frame. The pointer leads into the player's own
  // frame, so it must not be kept past the next advance or the movie's end.
  const std::vector<std::uint8_t>* frame(std::uint32_t& w, std::uint32_t& h) const override {
    w = p_.width;
    h = p_.height;
    return p_.current_frame ? &*p_.current_frame : nullptr;
  }

 private:
  movie::MoviePlayer p_;
};

// `open` uses the decoder path without checking it, so `has_decoder` must be asked first, as
// `start_flow_movie` does.
class DecoderOpener final : public MovieOpener {
 public:
  DecoderOpener(std::optional<std::filesystem::path> ffmpeg, std::filesystem::path data)
      : ffmpeg_(std::move(ffmpeg)), data_(std::move(data)) {}
  bool has_decoder() const override { return ffmpeg_.has_value(); }
  Result<std::unique_ptr<FlowMovie>> open(std::string_view name) override {
    auto p = movie::open_movie(*ffmpeg_, data_, name);
    if (!p) return std::unexpected(p.error());
    return std::unique_ptr<FlowMovie>(std::make_unique<PlayerMovie>(std::move(*p)));
  }

 private:
  std::optional<std::filesystem::path> ffmpeg_;
  std::filesystem::path data_;
};

}  // namespace

std::unique_ptr<MovieOpener> decoder_movie_opener(std::filesystem::path data_folder) {
  auto ffmpeg = movie::find_ffmpeg();
  if (ffmpeg)
    log_line(kq::format("movies: decoding with {}", display_path(*ffmpeg)));
  else
    log_line(
        "movies: no ffmpeg (set KQ_FFMPEG, or put ffmpeg.exe beside kq-alpha): they are skipped");
  return std::make_unique<DecoderOpener>(std::move(ffmpeg), std::move(data_folder));
}

ShellFlow new_shell_flow(FlowServices services, bool front_end, bool boot_movies, Hero hero,
                         bool subtitles) {
  ShellFlow flow;
  flow.opener = std::move(services.opener);
  flow.start_menus = std::move(services.start_menus);
  flow.load_font = std::move(services.load_font);
  if (front_end && boot_movies)
    flow.boot_queue.assign(std::begin(kBootMovies), std::end(kBootMovies));
  // A front end without boot movies also begins in the boot state; its queue is empty, so the
  // first tick moves on and starts the menus in the usual place.
  flow.state = front_end ? FlowState::BootMovies : FlowState::Game;
  flow.hero = hero;
  flow.subtitles = subtitles;
  return flow;
}

// Call `stop_flow_movie` first if a movie is playing, since the reset here does not stop its voice
// in the mixer. The buses are silenced only once the new movie has opened, so a failure leaves the
// sound as it was.
bool start_flow_movie(ShellFlow& flow, std::string_view name, engine::Mixer& mixer) {
  flow.movie.reset();
  flow.shell_movie = false;
  if (!flow.opener || !flow.opener->has_decoder()) return false;
  auto movie = flow.opener->open(name);
  if (!movie) {
    log_line(kq::format("movie {}: {:#}", name, movie.error()));
    return false;
  }
  engine::set_mixer_param(mixer, engine::SoundBus::World, 0, kFadeOut);
  engine::set_mixer_param(mixer, engine::SoundBus::Music, 0, kFadeOut);
  flow.movie = std::move(*movie);
  return true;
}

void stop_flow_movie(ShellFlow& flow, engine::Mixer& mixer) {
  flow.track.reset();
  flow.shell_movie = false;
  // Moving the movie out empties the slot, while the local keeps it alive long enough to read its
  // voice. The buses are raised even when nothing was playing, so a call without a movie does no
  // harm.
  if (auto movie = std::move(flow.movie)) {
    if (auto voice = movie->voice()) engine::stop_voice(mixer, *voice);
  }
  engine::set_mixer_param(mixer, engine::SoundBus::World, 1, kFadeIn);
  engine::set_mixer_param(mixer, engine::SoundBus::Music, 1, kFadeIn);
}

// Tries the hero's own title movie, then the common one. If neither opens, the front end goes on
// without a movie.
void play_title_movie(ShellFlow& flow, engine::Mixer& mixer) {
  if (!start_flow_movie(flow, kq::format("shell_mainmenu_{}", hero_name(flow.hero)), mixer)) {
    start_flow_movie(flow, "shell_mainmenu", mixer);
  }
}

void replace_display_record(ShellFlow& flow, Settings settings) {
  flow.settings = std::move(settings);
}

void run_shell_flow(ShellFlow& flow, FlowSession* session, engine::Mixer& mixer) {
  // Cleared at each tick whether or not the state uses it, so a press cannot linger and skip a
  // movie that starts in a later tick.
  const bool confirm = std::exchange(flow.confirm, false);
  switch (flow.state) {
    case FlowState::BootMovies:
      run_boot_movies(flow, mixer, confirm);
      break;
    case FlowState::FrontEnd:
      run_front_end(flow, mixer, confirm);
      break;
    case FlowState::Game:
      run_game(flow, session, mixer, confirm);
      break;
  }
}

std::optional<std::uint32_t> menu_key_code(std::string_view key) {
  // The length test keeps out longer names with the same start. "Digit7" gives 48 + 7 = 55, and
  // "KeyC" below gives 65 + 2 = 67.
  if (key.size() == 6 && key.starts_with("Digit") && key[5] >= '0' && key[5] <= '9')
    return 48 + (key[5] - '0');
  if (key.size() == 4 && key.starts_with("Key") && key[3] >= 'A' && key[3] <= 'Z')
    return 65 + (key[3] - 'A');
  static constexpr std::pair<std::string_view, std::uint32_t> kTable[] = {
      {"Backspace", 8},   {"Tab", 9},        {"Enter", 13},     {"NumpadEnter", 13},
      {"Escape", 27},     {"Space", 32},     {"PageUp", 33},    {"PageDown", 34},
      {"End", 35},        {"Home", 36},      {"ArrowLeft", 37}, {"ArrowUp", 38},
      {"ArrowRight", 39}, {"ArrowDown", 40}, {"Insert", 45},    {"Delete", 46},
  };
  for (const auto& [name, code] : kTable)
    if (name == key) return code;
  return std::nullopt;
}

void flow_key_press(ShellFlow& flow, std::string_view key) {
  if (flow.state == FlowState::FrontEnd && flow.link &&
      flow.link->status() == MenuStatus::Running) {
    if (auto code = menu_key_code(key)) {
      flow.key_queue.emplace_back(*code, 1);
      flow.key_queue.emplace_back(*code, 0);
    }
    return;
  }
  if (flow.state == FlowState::FrontEnd) {
    // The step is assigned, not added up, so several presses between two ticks move the choice by
    // one, in the direction of the last.
    if (key == "KeyA" || key == "ArrowLeft")
      flow.steps = -1;
    else if (key == "KeyD" || key == "ArrowRight")
      flow.steps = 1;
    else if (is_confirm_key(key))
      flow.confirm = true;
    return;
  }
  if (is_confirm_key(key)) flow.confirm = true;
}

}  // namespace kq::alpha::frontend
