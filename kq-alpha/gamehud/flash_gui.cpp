/*
 * Keeps one scripted Flash player per movie widget in step with the GUI runtime, and carries
 * calls, keys and time in and log lines and commands out. A pass snapshots the widgets, reconciles
 * `state.movies` against that snapshot, delivers the queued input, advances the players and only
 * then runs the scripts' callbacks. The players share one movie library, which also holds the
 * fonts, so a movie or font set is loaded once and reused. `HudFlashPass` owns that library and
 * wraps the pass for the turn, while its other methods reach into the players in `state.movies`
 * directly, between passes.
 */
#include "kq-alpha/gamehud/flash_gui.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "kq-alpha/gamehud/hud_item_painter.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/avm1/input.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/player.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/env.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/hud_text.hpp"

namespace kq::alpha::gamehud {

namespace fl = assets::flash;
namespace avm1 = assets::flash::avm1;

namespace {

constexpr std::string_view kPauseMenu = "pause_menu";
constexpr std::string_view kFanfare = "fanfare";
constexpr std::string_view kStartNewGame = "LTIStartNewGame";
constexpr std::uint32_t kProbeDepth = 6;

bool plays_fanfare(const FlashMovieState& m) { return m.file_name.find(kFanfare) != std::string::npos; }

// The variable is read once, on the first call, and kept for the life of the process, so setting
// it later has no effect on players made afterwards.
const std::optional<std::string>& avm1_trace_value() {
  static const std::optional<std::string> value = kq::env_switch("KQ_AVM1_TRACE");
  return value;
}

std::string flag_text(bool b) { return b ? "true" : "false"; }

// A source given to the `HudFlashPass` constructor wins, because the main store is only used while
// `source` is still null. With neither, the source stays null and is tried again on the next pass.
void ensure_source(HudState& state, HudMovieLibrary& library) {
  if (!library.source && state.main_store) library.source = std::make_unique<StoreAssetSource>(*state.main_store);
}

// The result has two levels of absence: none without a source or from the loader, and possibly a
// handle that is itself null. A caller that dereferences the movie has to test both, as step 2 of
// the pass does.
std::optional<fl::MovieHandle> library_movie(HudMovieLibrary& library, std::string_view key) {
  if (!library.source) return std::nullopt;
  return load_hud_movie(key, library.cache, *library.source);
}

// Each Flash widget that gets a player: the ones with a movie file, the radar's aside.
struct WidgetMovie {
  std::string file_name;
  std::string key;
  std::uint32_t generation = 0;
  bool asleep = false;
};

// A snapshot by value, keyed by widget id. The later steps work from it even when scripts change
// the widgets meanwhile, and the change is picked up by the next pass. A widget that can't be
// found, or has no movie file, gets an empty file name.
std::map<std::uint32_t, WidgetMovie> flash_widgets(const game::gui::GuiRuntime& rt) {
  std::map<std::uint32_t, WidgetMovie> out;
  WidgetWalk walk{rt, std::nullopt};
  while (auto entry = next_widget_not_minimap(walk)) {
    const auto* w = game::gui::find_widget(rt, entry->id);
    out[entry->id] = WidgetMovie{w && w->swf_file ? *w->swf_file : std::string(), entry->stem, entry->swf_load_count,
                                 entry->paused};
  }
  return out;
}

// Runs at most once to the end: a set `library.fonts` stops later calls, even when some of the
// font movies could not be read. Without players or a source it returns early and leaves the fonts
// for a later pass.
void build_fonts(HudState& state, HudMovieLibrary& library, std::vector<std::string>& log) {
  if (state.movies.empty() || library.fonts || !library.source) return;
  auto store = std::make_shared<fl::FontStore>();
  for (std::string_view name : kFontMovies) {
    auto bytes = library.source->read_member(kMovieAssetType, assets::hash_name(name));
    // A missing or unreadable font movie is passed over, so the remaining ones still add their
    // fonts.
    if (!bytes) continue;
    auto file = fl::read_movie_file(*bytes);
    if (!file) continue;
    fl::load_font_library(*store, *file);
  }
  log.push_back(kq::format("fonts: {}", fl::font_names_text(*store)));
  library.fonts = std::move(store);
  // Players made before the fonts existed were given a null font library, so they get it here.
  // Those made in later passes take it from the library as they are set up.
  for (auto& [_, movie] : state.movies) movie.player.player.font_library = library.fonts;
}

// The triangles' bounding box and largest alpha, and how many came from each source.
std::string triangle_summary(const std::vector<fl::DrawTriangle>& triangles) {
  // Returning here also keeps the starting limits of the box below out of the text.
  if (triangles.empty()) return "0 triangles in nothing, alpha up to 0.00";
  // The box starts inside out, lows at the largest float and highs at its negative, so the first
  // point replaces all four. With points at x 10 and 30 the lows and highs end as 10 and 30.
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0, alpha = 0;
  std::map<std::string, std::size_t> sources;
  for (const auto& t : triangles) {
    for (const auto& p : t.positions) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    alpha = std::max(alpha, t.colour.a);
    ++sources[t.texture ? *t.texture : std::string("flat colour")];
  }
  std::vector<std::string> parts;
  for (const auto& [name, n] : sources) parts.push_back(kq::format("{} from {}", n, name));
  return kq::format("{} triangles in [{}, {}, {}, {}], alpha up to {}; {}", triangles.size(), kq::float_fixed(x0, 0),
                    kq::float_fixed(y0, 0), kq::float_fixed(x1, 0), kq::float_fixed(y1, 0),
                    kq::float_fixed(alpha, 2), kq::join_texts(parts, "; "));
}

// Draws the player into a throwaway list purely to measure it; nothing here reaches the screen.
// The frame number is made one-based, so a `current_frame` of 0 in a clip of 20 frames reads
// "1/20", while a root that is no longer live reads "0/0".
std::string report_line(FlashMovieState& movie, bool asleep) {
  const auto& p = movie.player.player;
  std::vector<fl::DrawTriangle> triangles;
  fl::draw_player(p, {}, p.font_library.get(), triangles);
  const fl::DisplayObject* root = p.live(p.root);
  const std::uint32_t frame = root ? root->current_frame + 1 : 0;
  const std::uint32_t count = root ? fl::clip_frame_count(p, p.root) : 0;
  const auto stage = movie_stage(movie);
  std::string line = kq::format("flash {}: frame {}/{}{}, stage {}x{}, {}", movie.name, frame, count,
                                asleep ? " paused" : "", kq::float_fixed(stage[0], 0), kq::float_fixed(stage[1], 0),
                                triangle_summary(triangles));
  for (const auto& [level, index] : p.levels) {
    if (level == 0) continue;
    const fl::DisplayObject* o = p.live(index);
    if (!o) continue;
    // Each further level is drawn again by itself, so that its triangle count shows whether that
    // level contributes anything.
    std::vector<fl::DrawTriangle> own;
    fl::draw_display_object(p, index, {}, p.font_library.get(), own);
    const auto& m = o->color_transform.multiply;
    line += kq::format("; _level{}: {} children, visible {}, colour [{}, {}, {}, {}], {} triangles", level,
                       o->children.size(), flag_text(o->visible), kq::float_fixed(m.r, 2), kq::float_fixed(m.g, 2),
                       kq::float_fixed(m.b, 2), kq::float_fixed(m.a, 2), own.size());
  }
  return line;
}

// Compares the file stem, not the widget id. When several widgets play the same movie, the first
// one in `state.movies` is returned. The pointer is good only until that entry is erased, which a
// pass may do.
FlashMovieState* movie_named(HudState& state, std::string_view name) {
  for (auto& [_, movie] : state.movies) {
    if (movie.name == name) return &movie;
  }
  return nullptr;
}

}  // namespace

// The test for an empty value matters: searching for an empty text succeeds at position 0, so
// without it an empty setting would trace every player. With the value "radio", the file
// "menu_radio.swf" matches at position 5.
bool avm1_trace_matches(const std::optional<std::string>& value, std::string_view file_name) {
  return value && !value->empty() && file_name.find(*value) != std::string_view::npos;
}

// The order of the steps carries the logic: players exist before calls and keys are delivered,
// input arrives before the advance so the movies react in the same pass, and callbacks come last.
// Returning early, without a host or a runtime, leaves `state.key_queue` untouched, so those keys
// wait for a later pass.
void setup_flash_gui(HudState& state, const std::shared_ptr<HudMovieLibrary>& library, std::vector<std::string>& log,
                     double dt) {
  if (!state.host) return;
  lua_State* L = state.host->L();
  auto rt = game::gui::gui_runtime_of(L);
  if (!rt) return;
  ensure_source(state, *library);
  const auto widgets = flash_widgets(*rt);

  // 1. Players whose widget went or names another movie.
  std::erase_if(state.movies, [&](const auto& entry) {
    // The load count catches a widget that was given the same file again: the name still matches,
    // but a count gone from 1 to 2 drops the old player, and step 2 starts a fresh one from the
    // first frame.
    auto it = widgets.find(entry.first);
    return it == widgets.end() || it->second.file_name != entry.second.file_name ||
           it->second.generation != entry.second.load_number;
  });

  // 2. New players.
  std::map<std::uint32_t, std::string> names;
  bool names_read = false;
  for (const auto& [id, w] : widgets) {
    if (state.movies.contains(id)) continue;
    auto movie = library_movie(*library, w.key);
    // No player is stored for a movie that fails to load, so the widget is tried, and this line
    // logged, again on each pass while the widget remains.
    if (!movie || !*movie) {
      log.push_back(kq::format("flash: widget {}: no movie {}", id, w.file_name));
      continue;
    }
    FlashMovieState s;
    s.player = avm1::start_movie_scripts(fl::new_player(*movie));
    s.player.interpreter->trace = avm1_trace_matches(avm1_trace_value(), w.file_name);
    // The hook lives as long as the player does, so it holds the runtime weakly and does not keep
    // it alive. Once the runtime is gone, text is passed through unexpanded.
    std::weak_ptr<game::gui::GuiRuntime> weak = rt;
    s.player.player.text_hook = [weak](std::string_view text) {
      auto runtime = weak.lock();
      if (!runtime) return std::string(text);
      std::string out;
      for (const auto& run : game::gui::expand_hud_text(*runtime, text)) out += run;
      return out;
    };
    // Still null for the first players; `build_fonts` fills it in later in this pass.
    s.player.player.font_library = library->fonts;
    // Movies that a script loads by name are reduced to their stem and go through the same library
    // and cache. The lambda shares ownership of the library, so the loader stays usable for as
    // long as the player.
    avm1::set_loader(s.player, [library](std::string_view name) -> std::optional<fl::MovieHandle> {
      return library_movie(*library, movie_file_stem(name));
    });
    s.name = w.key;
    s.file_name = w.file_name;
    // Together with the file name, this is what step 1 of the next pass compares; both must be
    // copied from the same snapshot entry or the player would be dropped and rebuilt each time.
    s.load_number = w.generation;
    // The names serve the log line alone, so they are asked for only when a player is made, and
    // once for all players made in this pass.
    if (!names_read) {
      names = game::gui::widget_names_by_id(L);
      names_read = true;
    }
    auto name = names.find(id);
    log.push_back(kq::format("flash: widget {} ({}) plays {}, {} images, {} not drawn {}", id,
                             name == names.end() ? std::string() : name->second, w.file_name, (*movie)->images.size(),
                             (*movie)->missing_images.size(), kq::debug((*movie)->missing_images)));
    state.movies.emplace(id, std::move(s));
    // A movie loaded anew knows none of the widget's blips: they go to it again, after any the
    // scripts queued this turn.
    game::gui::replay_pda_blips(*rt, id);
  }

  // 3. The fonts, once there is a player to draw text.
  build_fonts(state, *library, log);

  // 4. The scripts' calls into the movies.
  for (auto& call : game::gui::drain_flash_calls(*rt)) {
    // The queue has been drained by now, so a call for a widget without a player is dropped rather
    // than kept for later.
    auto it = state.movies.find(call.widget);
    if (it == state.movies.end()) continue;
    const auto args = flash_args_to_values(call.args, *rt);
    log.push_back(kq::format("flash {}: {}({} args)", it->second.name, call.method, args.size()));
    avm1::call_movie_function(it->second.player, call.method, args);
  }

  // 5. Keys: the pause menu takes them all while it is up, else a fanfare, else everyone.
  const auto keys = std::exchange(state.key_queue, {});
  // The queue was emptied above whether or not a movie takes the keys. The fanfare is looked for
  // only if no pause menu plays, and with neither, `any` stays false and the filter is not
  // applied.
  if (!keys.empty()) {
    std::function<bool(const FlashMovieState&)> takes = [](const FlashMovieState& m) { return m.name == kPauseMenu; };
    bool any = std::any_of(state.movies.begin(), state.movies.end(), [&](const auto& e) { return takes(e.second); });
    if (!any && any_fanfare_widget(state)) {
      takes = plays_fanfare;
      any = true;
    }
    for (const auto& key : keys) {
      log.push_back(kq::format("flash: key {} {}", key.code, key.down ? "down" : "up"));
      for (auto& [_, movie] : state.movies) {
        if (any && !takes(movie)) continue;
        const auto code = static_cast<std::int32_t>(key.code);
        if (key.down) {
          avm1::player_key_down(movie.player, code);
        } else {
          avm1::player_key_up(movie.player, code);
        }
      }
    }
  }

  // 6. Advance, with what each player raised.
  std::vector<std::pair<std::uint32_t, bool>> reports;
  std::vector<FlashCommand> commands;
  for (auto& [id, movie] : state.movies) {
    // `at` can't miss: step 1 removed the players whose id is not in the snapshot, and step 2
    // added only ids from it.
    const bool asleep = widgets.at(id).asleep;
    // A paused widget's movie stands still, but its report timer, text variables, messages and
    // commands are handled all the same, so a call or key delivered above still shows its effects.
    if (!asleep) avm1::advance_player(movie.player, static_cast<float>(dt));
    movie.report_timer += dt;
    // The timer restarts from zero and drops the excess. With steps of 0.4 s it reaches 1.2 on the
    // third pass, so reports then come every 1.2 s.
    if (movie.report_timer >= 1.0) {
      movie.report_timer = 0;
      reports.emplace_back(id, asleep);
    }
    avm1::sync_text_variables(movie.player);
    for (auto& line : std::exchange(movie.player.interpreter->messages, {})) {
      log.push_back(kq::format("flash {}: {}", movie.name, line));
    }
    // Commands are collected with their widget id instead of being dispatched here, so a callback
    // runs only after all players have advanced and the walk over `state.movies` is finished.
    for (auto& c : std::exchange(movie.player.interpreter->fs_commands, {})) {
      commands.push_back(FlashCommand{std::move(c.command), std::move(c.argument), id});
    }
  }

  // 7. Once a second per player.
  for (const auto& [id, asleep] : reports) log.push_back(report_line(state.movies.at(id), asleep));

  // 8. FSCommands: to the scripts' callback for the widget's command, else on to the turn.
  for (auto& c : commands) {
    // The front end's new game sets the chosen character for the scripts before they hear it.
    if (state.mode == 1 && c.name == kStartNewGame && state.services.shell) {
      // Three outcomes: an error is logged and ends the command, true means it was dealt with, and
      // false lets it go on to the widget's own callback below.
      auto took = state.services.shell->handle_start_new_game(L, *rt, c.argument);
      if (!took) log.push_back(kq::format("flash: widget {}: {}: {}", c.widget, c.name, took.error()));
      if (!took || *took) continue;
    }
    // Looked up afresh for each command, since a callback run for an earlier one may have removed
    // the widget. A widget that is gone counts as unbound, and its command goes on to the turn.
    const auto* w = game::gui::find_widget(*rt, c.widget);
    const bool bound = w && w->fscommand_callbacks.contains(c.name);
    if (bound) {
      auto heard = game::gui::dispatch_flash_callback(*rt, L, c.widget, c.name, c.argument);
      // A callback that fails has still claimed the command: the error is logged and the command
      // is not passed on.
      if (!heard) log.push_back(kq::format("flash: widget {}: {}: {}", c.widget, c.name, heard.error()));
      continue;
    }
    log.push_back(kq::format("flash: widget {}: fscommand {}({}) unheard", c.widget, c.name, c.argument));
    state.flash_commands.push_back(std::move(c));
  }
}

bool any_fanfare_widget(const HudState& state) {
  return std::any_of(state.movies.begin(), state.movies.end(),
                     [](const auto& e) { return plays_fanfare(e.second); });
}

// None covers an unknown movie, a player without an interpreter and a member that isn't a boolean.
// A member holding the number 1 therefore gives none, not 1, as no conversion is made.
std::optional<std::uint8_t> read_flash_bool(HudState& state, std::string_view movie, std::string_view variable) {
  FlashMovieState* m = movie_named(state, movie);
  if (!m || !m->player.interpreter) return std::nullopt;
  auto& sp = m->player;
  const avm1::ScriptValue root(avm1::clip_object(*sp.interpreter, sp.player.root));
  const auto v = avm1::value_get_member(*sp.interpreter, sp.player, root, variable);
  if (!v.is_bool()) return std::nullopt;
  return v.as_bool() ? 1 : 0;
}

HudFlashPass::HudFlashPass(std::unique_ptr<HudAssetSource> source) : library_(std::make_shared<HudMovieLibrary>()) {
  library_->source = std::move(source);
}

// The mouse lines gathered since the last pass go in first, ahead of what this pass logs, and the
// buffer is left empty.
void HudFlashPass::run(HudState& state, std::vector<std::string>& log, double step) {
  for (auto& line : std::exchange(mouse_log_, {})) log.push_back(std::move(line));
  setup_flash_gui(state, library_, log, step);
}

// Calls the movie at once, unlike the scripts' calls, which wait for step 4 of a pass. A widget
// without a player is silently ignored.
void HudFlashPass::call_function(HudState& state, std::uint32_t widget, std::string_view name,
                                 const std::vector<FlashArg>& args) {
  auto it = state.movies.find(widget);
  if (it == state.movies.end() || !it->second.player.interpreter) return;
  auto rt = state.host ? game::gui::gui_runtime_of(state.host->L()) : nullptr;
  std::vector<avm1::ScriptValue> values;
  if (rt) {
    values = flash_args_to_values(args, *rt);
  } else {
    // Converting the arguments needs a runtime, so an empty one stands in when the HUD has none.
    game::gui::GuiRuntime bare;
    values = flash_args_to_values(args, bare);
  }
  avm1::call_movie_function(it->second.player, name, values);
}

// Mouse lines are buffered because this method is handed no log; `run` writes them out.
void HudFlashPass::mouse_to_movie(HudState& state, std::string_view movie, const HudMouseInput& mouse) {
  gamehud::mouse_to_movie(movie, state.movies, FrameMouse{mouse.position, mouse.buttons}, mouse_trace_enabled(),
                          mouse_log_);
}

std::optional<std::uint8_t> HudFlashPass::read_variable(HudState& state, std::string_view movie,
                                                        std::string_view variable) {
  return read_flash_bool(state, movie, variable);
}

std::vector<std::string> HudFlashPass::clip_draw_rects(HudState& state, std::string_view movie, float x, float y) {
  FlashMovieState* m = movie_named(state, movie);
  if (!m) return {};
  return fl::clip_draw_rects(m->player.player, fl::Point{x, y}, kProbeDepth);
}

// Begins with the null services and replaces three of them, so a caller can fill in the rest. The
// Flash pass gets no source of its own and therefore uses the HUD state's main store.
HudServices flash_hud_services() {
  HudServices s = null_hud_services();
  s.flash = std::make_unique<HudFlashPass>();
  s.painter = std::make_unique<DrawingItemPainter>();
  s.pictures = archive_picture_loader();
  return s;
}

}  // namespace kq::alpha::gamehud
