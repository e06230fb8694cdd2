/*
 * Loads the HUD's movies and pictures from asset stores, walks the Flash widgets and passes mouse
 * input to one movie. The loaders read through HudAssetSource, and StoreAssetSource forwards those
 * reads to a store it holds by reference, so the store must outlive it. A movie that fails to load
 * is cached as absent, while a missing picture is logged. Mouse input relies on state kept in
 * FlashMovieState: without a stored layout rectangle mouse_to_movie does nothing, and the pointer
 * it stores serves later button events too.
 */
#include "kq-alpha/gamehud/hud_assets.hpp"

#include "kq-alpha/gamehud/hud_state.hpp"

#include <utility>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/avm1/input.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-core/env.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

std::expected<std::vector<std::uint8_t>, engine::AssetError> StoreAssetSource::read_member(std::uint32_t type,
                                                                                          std::uint32_t name) {
  // The interface takes type before name and the engine call takes name before type; both are
  // 32-bit numbers, so a mix-up would still compile.
  return engine::read_asset_bytes(store_, name, type);
}

std::expected<engine::TextureImage, engine::AssetError> StoreAssetSource::load_texture(std::uint32_t name,
                                                                                      std::uint32_t max_width) {
  return engine::load_texture(store_, name, max_width);
}

std::optional<assets::flash::MovieHandle> load_hud_movie(std::string_view name, HudMovieCache& cache,
                                                         HudAssetSource& source) {
  std::string key(name);
  // A hit returns the stored optional even when it is empty, so a movie that failed before costs
  // no second read.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::optional<assets::flash::MovieHandle> movie;
  if (auto bytes = source.read_member(kMovieAssetType, assets::hash_name(name))) {
    if (auto file = assets::flash::read_movie_file(*bytes)) movie = assets::flash::load_movie(std::move(*file));
  }
  // The cache gets a copy of the result, whether the read, the parse or neither failed, and the
  // local one is returned.
  cache.emplace(std::move(key), movie);
  return movie;
}

std::optional<HudImage> load_hud_texture(std::uint32_t name_hash, HudAssetSource& primary,
                                         HudAssetSource* second, std::vector<std::string>& log) {
  auto texture = primary.load_texture(name_hash, kHudTextureMaxWidth);
  if (!texture && second) {
    // The second store's error is dropped here, which leaves the primary store's error in
    // `texture` for the log line below.
    if (auto other = second->load_texture(name_hash, kHudTextureMaxWidth)) texture = std::move(*other);
  }
  if (!texture) {
    log.push_back(kq::format("texture 0x{:08x}: {}", name_hash, texture.error()));
    return std::nullopt;
  }
  HudImage image;
  // Only the largest loaded level is kept. A texture without levels still succeeds, with its size
  // set and no pixels.
  if (!texture->mips.empty()) image.pixels = std::move(texture->mips.front());
  image.width = texture->width;
  image.height = texture->height;
  return image;
}

namespace {

class ArchivePictures final : public PictureLoader {
 public:
  std::optional<HudPicture> load(HudState& state, std::uint32_t hash, std::vector<std::string>& log) override {
    if (!state.main_store) {
      log.push_back(kq::format("texture 0x{:08x}: no archive", hash));
      return std::nullopt;
    }
    // The sources are thin wrappers made for each load; the second one exists only when the state
    // has an English store.
    StoreAssetSource primary(*state.main_store);
    std::optional<StoreAssetSource> second;
    if (state.english_store) second.emplace(*state.english_store);
    auto image = load_hud_texture(hash, primary, second ? &*second : nullptr, log);
    if (!image) return std::nullopt;
    return HudPicture{image->width, image->height, std::move(image->pixels)};
  }
};

}  // namespace

std::unique_ptr<PictureLoader> archive_picture_loader() { return std::make_unique<ArchivePictures>(); }

FlashMovieState named_movie(std::string name, std::uint32_t load_number) {
  FlashMovieState s;
  s.name = std::move(name);
  s.load_number = load_number;
  return s;
}

std::array<float, 2> movie_stage(const FlashMovieState& movie) {
  const auto& m = movie.player.player.movie;
  if (!m) return {0, 0};
  return {m->frame_size.x, m->frame_size.y};
}

std::string movie_file_stem(std::string_view path) {
  // The Flash player names loaded movies by the same rule.
  return assets::flash::avm1::movie_name_of_url(path);
}

std::optional<FlashWidgetEntry> next_widget_not_minimap(WidgetWalk& walk) {
  const auto& widgets = walk.runtime.widgets;
  // upper_bound starts strictly after the last id, so the walk needs no stored iterator and
  // carries on even if widgets were added or removed between calls.
  auto it = walk.after ? widgets.upper_bound(*walk.after) : widgets.begin();
  for (; it != widgets.end(); ++it) {
    // The id is recorded before the filters, so skipped widgets are not looked at again. With
    // widgets 3 (the minimap), 7 and 9, the first call passes 3 and returns 7, and the next starts
    // at 9.
    walk.after = it->first;
    const auto& w = it->second;
    if (w.kind != game::gui::WidgetKind::Flash || !w.swf_file) continue;
    std::string stem = movie_file_stem(*w.swf_file);
    if (stem == "minimap") continue;
    return FlashWidgetEntry{it->first, std::move(stem), w.swf_load_count, w.flash_paused};
  }
  return std::nullopt;
}

}  // namespace kq::alpha::gamehud

namespace kq::alpha::gamehud {

bool mouse_trace_enabled() {
  static const bool on = kq::env_switch("KQ_MOUSE_TRACE").has_value();
  return on;
}

namespace {

// This goes through player_update_rollover on the live player, so it is more than a formatter for
// the log.
std::string button_path(FlashMovieState& s, const std::array<float, 2>& at) {
  auto button = assets::flash::avm1::player_update_rollover(s.player, at[0], at[1]);
  if (!button) return "none";
  return assets::flash::avm1::clip_path(s.player.player, *button);
}

std::string bounds_text(const std::optional<assets::flash::ClipBox>& b) {
  if (!b) return "none";
  return kq::format("[{:.1}, {:.1}, {:.1}, {:.1}]", b->xmin, b->ymin, b->xmax, b->ymax);
}

}  // namespace

void mouse_to_movie(std::string_view movie_name, FlashMovieMap& movies, const FrameMouse& mouse, bool trace,
                    std::vector<std::string>& log) {
  FlashMovieState* state = nullptr;
  for (auto& [id, s] : movies) {
    if (s.name == movie_name) {
      state = &s;
      break;
    }
  }
  if (!state || !state->has_layout) return;
  const auto& r = state->layout;
  const float lw = r[2] - r[0];
  const float lh = r[3] - r[1];
  // Written as negated comparisons so that NaN sizes are refused along with zero and negative ones
  // before the division below.
  if (!(lw > 0) || !(lh > 0)) return;
  if (mouse.position) {
    const auto stage = state->player.player.movie ? state->player.player.movie->frame_size
                                                  : assets::flash::Point{0, 0};
    // Scales from the layout rectangle to the stage. With a layout of (100, 50, 500, 350), an 800
    // by 600 stage and the mouse at (300, 200), the pointer becomes (200 * 800 / 400, 150 * 600 /
    // 300) = (400, 300).
    state->pointer = {((*mouse.position)[0] - r[0]) * stage.x / lw, ((*mouse.position)[1] - r[1]) * stage.y / lh};
    assets::flash::avm1::player_mouse_move(state->player, state->pointer[0], state->pointer[1]);
  }
  // Events run in the order given and use the stored pointer, so a click in a frame without a
  // position lands at the last known point.
  for (std::uint8_t event : mouse.buttons) {
    const bool down = event != 0;
    std::string over = button_path(*state, state->pointer);
    log.push_back(kq::format("{}: mouse {} at [{:.1}, {:.1}], over {}", state->name, down ? "down" : "up",
                             state->pointer[0], state->pointer[1], over));
    if (down) {
      const bool none = !assets::flash::avm1::player_update_rollover(state->player, state->pointer[0],
                                                                     state->pointer[1]);
      if (none && trace) {
        for (const auto& b : assets::flash::avm1::button_regions(state->player)) {
          log.push_back(kq::format("  button {} shown {} box {}", b.path, b.shown, bounds_text(b.bounds)));
        }
      }
      assets::flash::avm1::player_mouse_down(state->player);
    } else {
      assets::flash::avm1::player_mouse_up(state->player);
    }
  }
}

}  // namespace kq::alpha::gamehud
