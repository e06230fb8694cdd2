/*
 * Decides which HUD paint items are left out, loads the pictures and text fonts they need when
 * first met, and turns widget, movie and quad state into log lines. The steps share one HudState,
 * whose flags, sets of tried names and last reports outlive a call; comparing against them keeps a
 * line from being repeated while nothing changes. Widgets are read from the GUI runtime, looked up
 * through the host's Lua state, and steps that cannot work without it return early. Vectors of
 * flags, such as the one choose_painted returns, match the paint list by index, so both must come
 * from the same unaltered list.
 */
#include "kq-alpha/gamehud/draw_steps.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/gamehud/hud_fonts.hpp"
#include "kq-alpha/gamehud/hud_loop_helpers.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-alpha/gamehud/radar_picture.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

using game::gui::GuiRuntime;
using game::gui::PaintFlash;
using game::gui::PaintText;

namespace {


const std::string* name_of(const GuiRuntime& rt, const WidgetNames& names, std::uint32_t id) {
  if (auto it = names.find(id); it != names.end()) return &it->second;
  if (auto it = rt.widgets.find(id); it != rt.widgets.end()) return &it->second.name;
  return nullptr;
}

std::string rect_text(const game::gui::Rect& r) {
  return kq::format("[{}, {}, {}, {}]", kq::float_fixed(r[0], 2), kq::float_fixed(r[1], 2), kq::float_fixed(r[2], 2),
                    kq::float_fixed(r[3], 2));
}

// Each word brings its own leading space, so the result can follow a name directly: a hidden,
// sleeping widget gives " hidden asleep", a plain one gives nothing.
std::string flag_words(const game::gui::GuiWidget& w) {
  std::string out;
  if (!w.visible) out += " hidden";
  if (w.sleeping) out += " asleep";
  if (w.inactive) out += " inactive";
  return out;
}

// The last branch takes whatever paint type is not named above it and reads movie_file, so a new
// type without that member stops compiling until it gets a branch.
std::string item_description(const HudPaintItem& item) {
  return std::visit(
      [](const auto& it) -> std::string {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, game::gui::PaintImage>) {
          return kq::format("quad {}", it.picture_name);
        } else if constexpr (std::is_same_v<T, game::gui::PaintSolid>) {
          return kq::format("fill {} {} {} {}", kq::float_fixed(it.colour[0], 2), kq::float_fixed(it.colour[1], 2),
                            kq::float_fixed(it.colour[2], 2), kq::float_fixed(it.colour[3], 2));
        } else if constexpr (std::is_same_v<T, PaintText>) {
          return kq::format("text {:?} {}", it.text, it.font_name);
        } else if constexpr (std::is_same_v<T, PaintFlash>) {
          return kq::format("flash {:?}", it.swf_file);
        } else if constexpr (std::is_same_v<T, game::gui::PaintMinimap>) {
          return "minimap";
        } else {
          return kq::format("movie {:?}", it.movie_file);
        }
      },
      item);
}

}  // namespace

// Works without a branch per type because each paint type has a widget member; a new one must have
// it too, and a rect for item_rect.
std::uint32_t item_widget(const HudPaintItem& item) {
  return std::visit([](const auto& it) { return it.widget; }, item);
}
game::gui::Rect item_rect(const HudPaintItem& item) {
  return std::visit([](const auto& it) { return it.rect; }, item);
}

// Without a stage the rectangle is only rounded. With one, the smaller of the two scales is used
// so the stage fits both ways: a 100 by 100 stage in [0, 0, 200, 100] has scales 2 and 1, takes 1,
// and gives [50, 0, 150, 100].
std::array<std::int32_t, 4> fit_layout(const game::gui::Rect& rect, std::optional<std::array<float, 2>> stage) {
  float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  if (stage) {
    const float w = (*stage)[0], h = (*stage)[1];
    const float sx = (x1 - x0) / w, sy = (y1 - y0) / h;
    float s = std::min(sx, sy);
    if (std::isnan(s)) s = sx;
    const float fw = w * s, fh = h * s;
    // The near edges move first, by half the spare room, while x1 and y1 still hold the old far
    // edges; the far edges are then rebuilt from the moved ones. Swapping the order would lose the
    // centring.
    x0 += ((x1 - x0) - fw) * 0.5f;
    y0 += ((y1 - y0) - fh) * 0.5f;
    x1 = x0 + fw;
    y1 = y0 + fh;
  }
  // Edges are rounded one by one, not the size, so a width can differ from its own rounding: edges
  // 0.4 and 1.6 become 0 and 2, though the width was 1.2.
  auto whole = [](float v) { return kq::sat_cast<std::int32_t>(kq::round_half_away(v)); };
  return {whole(x0), whole(y0), whole(x1), whole(y1)};
}

// Splits at the first comma, so "640,360" gives {640, 360}. A missing comma or a half that does
// not parse gives none, which switches run_hud_probe off.
std::optional<std::array<float, 2>> parse_probe_point(std::string_view value) {
  auto comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = kq::parse_f32(value.substr(0, comma));
  auto y = kq::parse_f32(value.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::array<float, 2>{*x, *y};
}

// Builds two sets and tests each item's widget against them: keep, when set, is the only set that
// may be painted, and leave is always left out. True in the result means left out; without a GUI
// runtime nothing is.
std::vector<bool> choose_painted(HudState& state, const HudRequest& request, const std::vector<HudPaintItem>& items,
                                 const WidgetNames& names, bool pda_drawn_directly, std::vector<std::string>& log) {
  std::vector<bool> left_out(items.size(), false);
  auto rt = game::gui::gui_runtime_of(state.host->L());
  if (!rt) return left_out;
  WidgetSet top_bars;
  for (const auto& item : items) {
    const auto* flash = std::get_if<PaintFlash>(&item);
    if (flash && flash->swf_file && *flash->swf_file == "topbar") top_bars.insert(flash->widget);
  }
  const bool binoculars_up = request.binoculars.state != 2;
  const bool satellite_on = request.satellite.has_value();
  std::optional<WidgetSet> keep;
  bool pda_keep = false;
  const WidgetSet tutorials = tutorial_widgets(*rt, names);
  // The order of the branches is the priority: the PDA wins over binoculars, and binoculars over
  // satellite targeting. If none applies, keep stays unset and restricts nothing, which differs
  // from an empty set, which would leave out every item.
  if (request.pda_wanted && !pda_drawn_directly) {
    keep = marked_subtrees(*rt, names, top_bars);
    auto fades = fade_widgets(*rt, names);
    keep->insert(fades.begin(), fades.end());
    pda_keep = true;
  } else if (request.pda_wanted) {
    keep = tutorials;
  } else if (binoculars_up) {
    keep = optics_widgets(*rt, names);
  } else if (satellite_on) {
    keep.emplace();
    widgets_under_overlays(*rt, names, *keep);
  }
  WidgetSet leave;
  // The request's reticle flag counts only while neither binoculars nor satellite targeting is up;
  // in those views the keep set decides alone, unless the PDA has set it.
  const bool reticle_hidden = !binoculars_up && !satellite_on && !request.reticle;
  WidgetSet reticles;
  if (reticle_hidden) {
    reticles = reticle_widgets(*rt, names);
    leave = reticles;
  }
  // Tutorial widgets are painted only if at least one of their text items holds more than white
  // space, so an empty tutorial box does not show. With the PDA drawn directly and no such text,
  // keep and leave are the same set and every item is left out.
  const bool tutorial_text = std::any_of(items.begin(), items.end(), [&](const HudPaintItem& item) {
    const auto* text = std::get_if<PaintText>(&item);
    return text && tutorials.contains(text->widget) && !kq::trim_ascii_space(text->text).empty();
  });
  if (!tutorial_text) leave.insert(tutorials.begin(), tutorials.end());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::uint32_t w = item_widget(items[i]);
    // Leave is tested first, so a widget in both sets is left out.
    left_out[i] = leave.contains(w) || (keep && !keep->contains(w));
  }
  // Logged once per HudState, the first time the PDA restricts the list. The ordered set drops
  // repeated names and sorts the rest.
  if (pda_keep && !state.pda_hide_logged) {
    state.pda_hide_logged = true;
    std::set<std::string> hidden;
    std::size_t next = 0;
    while (auto name = next_unlisted_widget_name(items, next, *keep, names)) hidden.insert(std::move(*name));
    log.push_back(kq::format("PDA keeps {} widgets; hides awake {}", keep->size(),
                             kq::join_texts(std::vector<std::string>(hidden.begin(), hidden.end()), ", ")));
  }
  // Also logged once. Widgets without an entry in names count towards the total but are not
  // listed, so the number can exceed the names shown.
  if (reticle_hidden && !state.reticle_hide_logged) {
    state.reticle_hide_logged = true;
    std::vector<std::string> named;
    for (std::uint32_t id : reticles) {
      if (auto it = names.find(id); it != names.end()) named.push_back(it->second);
    }
    std::sort(named.begin(), named.end());
    log.push_back(kq::format("reticle hidden: {} widgets, named {}", reticles.size(), kq::join_texts(named, ", ")));
  }
  return left_out;
}

// Fonts are keyed by lower-case name, so spellings that differ only in case share one load.
void load_text_fonts(HudState& state, const std::vector<HudPaintItem>& items, std::vector<std::string>& log) {
  auto rt = game::gui::gui_runtime_of(state.host->L());
  for (const auto& item : items) {
    const auto* text = std::get_if<PaintText>(&item);
    if (!text) continue;
    const std::string name = kq::ascii_lower(text->font_name);
    if (state.text_fonts.contains(name) || state.tried_fonts.contains(name)) continue;
    // Marked before loading, so a font that fails is not read and reported again on each later
    // call.
    state.tried_fonts.insert(name);
    const std::uint32_t hash = assets::hash_name(name);
    // This error stands only if neither store is present. The English store is asked when the main
    // one gives no font, and its error then replaces the main store's in the report.
    std::expected<assets::Font, std::string> font = std::unexpected(std::string("no archive"));
    if (state.main_store) font = load_hud_font(*state.main_store, hash);
    if (!font && state.english_store) font = load_hud_font(*state.english_store, hash);
    if (!font) {
      report_font_failure(name, font.error());
      log.push_back(kq::format("font {}: {}", name, font.error()));
      continue;
    }
    // The runtime and text_fonts are handed the same font object. The move into text_fonts comes
    // last because registering still needs the pointer.
    auto shared = std::make_shared<const assets::Font>(std::move(*font));
    log.push_back(kq::format("font {}: read for a text widget", name));
    if (rt) game::gui::register_font(*rt, name, shared);
    state.text_fonts[name] = std::move(shared);
  }
}

// Compares the whole report with the last one, so going from on foot to a vehicle logs a line even
// if the gun icon widgets are unchanged.
void log_gun_box(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  auto rt = game::gui::gui_runtime_of(state.host->L());
  if (!rt) return;
  std::vector<std::string> parts;
  for (const auto& [id, w] : rt->widgets) {
    if (auto d = describe_gun_box(*rt, id)) parts.push_back(std::move(*d));
  }
  std::string report = kq::format("{}: {}", request.in_vehicle ? "in a vehicle" : "on foot",
                                  parts.empty() ? std::string("no gun icon widget") : kq::join_texts(parts, "; "));
  if (report != state.gun_box_report) {
    log.push_back(kq::format("gun box: {}", report));
    state.gun_box_report = std::move(report);
  }
}

// Only the count is compared, but the line lists the whole set: when a fourth name joins three,
// all four are logged.
void log_missing_natives(HudState& state, std::vector<std::string>& log) {
  auto rt = game::gui::gui_runtime_of(state.host->L());
  if (!rt || rt->missing_natives.size() == state.missing_natives_count) return;
  state.missing_natives_count = rt->missing_natives.size();
  const std::vector<std::string> missing(rt->missing_natives.begin(), rt->missing_natives.end());
  log.push_back(kq::format("natives not made: {}", kq::join_texts(missing, ", ")));
}

// Rebuilds the region list from scratch out of every widget named "MinimapFlash" and replaces the
// state's list, even when that leaves it empty.
void read_radar_zones(HudState& state, const WidgetNames& names, std::vector<std::string>& log) {
  // The script takes a widget id and returns a fresh array of its regions. rawget reads the global
  // without running metamethods, and each type check returns an empty table, so a widget that is
  // not set up yet counts as having no regions instead of raising an error.
  static constexpr std::string_view kRegions = R"(local id = ...
local B = rawget(_G, "ZuvGuiBase")
if type(B) ~= "table" or type(B.WidgetIdIndex) ~= "table" then return {} end
local w = B.WidgetIdIndex[id]
if type(w) ~= "table" or type(w.CustomData) ~= "table" or type(w.CustomData.tRegions) ~= "table" then return {} end
local out = {}
for _, r in ipairs(w.CustomData.tRegions) do out[#out + 1] = r end
return out
)";
  lua_State* L = state.host->L();
  std::vector<RadarRegion> regions;
  for (const auto& [id, name] : names) {
    if (name != "MinimapFlash") continue;
    game::StackGuard guard(L);
    auto r = call_snippet(
        L, kRegions, "kq-hud regions",
        [id](lua_State* S) {
          lua_pushnumber(S, id);
          return 1;
        },
        1);
    // A failed call also discards what earlier widgets gave: three regions from the first widget
    // and an error on the second leave none.
    if (!r) {
      regions.clear();
      break;
    }
    // Taken as an absolute index, since a negative one would point elsewhere once an entry is
    // pushed. Each entry is popped right after reading, before any skip, so the stack does not
    // grow along the list.
    const int list = lua_gettop(L);
    const int n = lua_istable(L, list) ? static_cast<int>(lua_objlen(L, list)) : 0;
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, list, i);
      auto entry = read_radar_region_entry(L, -1);
      lua_pop(L, 1);
      // An entry the reader cannot take, or one whose region is unknown, is skipped.
      if (!entry) continue;
      if (auto region = resolve_radar_region(*entry, state.region_shapes, state.region_placements)) {
        regions.push_back(std::move(*region));
      }
    }
  }
  const std::size_t old = state.radar_regions.size();
  state.radar_regions = std::move(regions);
  // Only a change in the number of regions is logged; a list of equal length replaces the old one
  // silently.
  if (state.radar_regions.size() != old) log.push_back(kq::format("radar zones: {}", state.radar_regions.size()));
}

void log_fullscreen_widgets(HudState& state, const std::vector<HudPaintItem>& items, std::vector<std::string>& log) {
  auto rt = game::gui::gui_runtime_of(state.host->L());
  if (!rt) return;
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::uint32_t id = std::visit([](const auto& it) { return it.widget; }, items[i]);
    if (auto d = describe_fullscreen_widget(*rt, id, i, items.size())) parts.push_back(std::move(*d));
  }
  std::string report = kq::join_texts(parts, ", ");
  if (report == state.fullscreen_report) return;
  log.push_back(kq::format("fullscreen widgets: [{}]", report));
  state.fullscreen_report = std::move(report);
}

// Here painted is true for an item that is drawn, the opposite sense to the vector from
// choose_painted, and it must be at least as long as items. The first painted item of a movie's
// widget decides its layout; with none, the movie counts as not drawn.
void log_flash_layouts(HudState& state, const std::vector<HudPaintItem>& items, const std::vector<bool>& painted,
                       std::vector<std::string>& log) {
  for (auto& [id, movie] : state.movies) {
    LoggedLayout now;
    now.drawn = 0;
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto* flash = std::get_if<PaintFlash>(&items[i]);
      if (!flash || flash->widget != id || !painted[i]) continue;
      std::optional<std::array<float, 2>> stage;
      // Only a widget that keeps its aspect passes a stage; otherwise the movie fills the item's
      // whole rectangle.
      if (flash->keep_aspect) stage = movie_stage(movie);
      now.drawn = 1;
      now.rect = fit_layout(flash->rect, stage);
      triangles = state.services.painter ? state.services.painter->flash_triangles(state, *flash, now.rect) : 0;
      break;
    }
    now.had_triangles = triangles > 0;
    const LoggedLayout& was = movie.logged;
    // The rectangle matters only while drawn, and triangles only as some or none, so animation
    // does not flood the log: 120 to 80 triangles at the same place logs nothing, 120 to 0 logs a
    // line.
    const bool same = was.drawn == now.drawn && was.had_triangles == now.had_triangles &&
                      (now.drawn == 0 || was.rect == now.rect);
    if (same) continue;
    const std::string where = now.drawn ? kq::format("at [{}, {}, {}, {}]", now.rect[0], now.rect[1], now.rect[2], now.rect[3])
                                        : std::string("not drawn");
    log.push_back(kq::format("flash {} (widget {}): {}, {} triangles", movie.name, id, where, triangles));
    movie.logged = now;
  }
}

// Takes met by value because the button picture may be put in front of it, which makes that
// picture the first one handled.
void load_new_pictures(HudState& state, const HudRequest& request, std::vector<std::uint32_t> met, HudFrame& frame) {
  if (state.mode == 0 && request.action_button) met.insert(met.begin(), assets::hash_name("button_y"));
  const std::uint32_t terrain = assets::hash_name("vz_lrterrain");
  for (std::uint32_t hash : met) {
    // The hash is recorded before loading, so each picture is handled once per HudState, whether
    // or not it loads. A failure still goes into the frame, as an entry with an empty picture.
    if (!state.loaded_pictures.insert(hash).second) continue;
    // In mode 0 the terrain picture is built with the request's sea level; in other modes it goes
    // through the picture service like the rest.
    if (state.mode == 0 && hash == terrain) {
      auto built = build_radar_picture(state, request.sea_level, frame.log);
      frame.pictures.emplace_back(hash, std::move(built));
      continue;
    }
    std::optional<HudPicture> picture;
    if (state.services.pictures) picture = state.services.pictures->load(state, hash, frame.log);
    frame.pictures.emplace_back(hash, std::move(picture));
  }
}

// Adds up step and reports when the sum reaches 1.0, then restarts from zero and drops the excess:
// with steps of 0.4 it reports on every third call, at 1.2. Without a point the clock does not
// run.
void run_hud_probe(HudState& state, std::optional<std::array<float, 2>> point, double step,
                   const std::vector<HudPaintItem>& items, const std::vector<bool>& left_out, const WidgetNames& names,
                   std::vector<std::string>& log) {
  if (!point) return;
  state.probe_clock += step;
  if (state.probe_clock < 1.0) return;
  state.probe_clock = 0;
  auto rt = game::gui::gui_runtime_of(state.host->L());
  const float x = (*point)[0], y = (*point)[1];
  log.push_back(kq::format("probe {},{}:", kq::float_display(x), kq::float_display(y)));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto r = item_rect(items[i]);
    // Edges count as inside, so a point on a shared border reports both items. Written as a
    // negation, the test also skips a rectangle with a NaN edge.
    if (!(x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3])) continue;
    std::vector<std::string> chain;
    std::optional<std::uint32_t> c = item_widget(items[i]);
    // Walks from the item's widget up through its parents, innermost first. The limit ends the
    // walk even if parents form a loop, and an id the runtime no longer has is written as gone and
    // ends it early.
    for (std::uint32_t n = 0; c && n < static_cast<std::uint32_t>(kAncestryWalk); ++n) {
      const game::gui::GuiWidget* w = rt ? game::gui::find_widget(*rt, *c) : nullptr;
      std::string name;
      if (auto it = names.find(*c); it != names.end()) {
        name = it->second;
      } else if (w) {
        name = w->name;
      }
      if (!w) {
        chain.push_back(kq::format("{} {} gone", *c, name));
        break;
      }
      chain.push_back(kq::format("{} {}{}", *c, name, flag_words(*w)));
      c = w->parent;
    }
    log.push_back(kq::format("  {} at {}: {}{}", item_description(items[i]), rect_text(r), kq::join_texts(chain, " < "),
                             left_out[i] ? " (left out)" : ""));
  }
}

// The total number of quads is part of the compared report, so a new line appears when that total
// changes even if the large flat quads stay the same.
void log_screen_cover(HudState& state, const HudRequest& request, const std::vector<HudQuad>& quads,
                      std::vector<std::string>& log) {
  const auto colours = large_flat_quad_colours(quads, static_cast<float>(request.screen_width),
                                               static_cast<float>(request.screen_height));
  std::string report = kq::format("[{}] of {} prims", kq::join_texts(colours, ", "), quads.size());
  if (report != state.cover_report) {
    log.push_back(kq::format("screen covers: {}", report));
    state.cover_report = std::move(report);
  }
}

}  // namespace kq::alpha::gamehud
