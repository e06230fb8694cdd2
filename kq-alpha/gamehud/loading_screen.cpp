/*
 * Opens the loading movie with its fonts and texts, runs it and paints it. Opening gathers the
 * archives, and the movie, fonts and hints are then kept in one LoadingScreen that driving and
 * painting share. Each drive turns the time passed into schedule commands, carries them out on the
 * Flash player and then advances it; the player exists from a LoadingUp until the movie itself
 * sends "close". Painting reads that player's triangles, loads the pictures they name on first
 * use, and sends them to the painter as plain meshes and multiply batches in their original order.
 */
#include "kq-alpha/gamehud/loading_screen.hpp"

#include <algorithm>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-alpha/gamehud/loading_fit.hpp"
#include "kq-alpha/gui/hud_colour.hpp"
#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace flash = assets::flash;
namespace avm1 = assets::flash::avm1;

constexpr std::string_view kMovieName = "loadingscreen_standalone";

// The array length is the schedule's hint count: more keys would not compile, and fewer would
// leave zero keys at the end.
constexpr std::uint32_t kHintKeys[loading_hint_count] = {
    0x6b7f031f, 0x698bcbec, 0x638e0111, 0x780efa0f, 0x560c85f2, 0xd8140e5d, 0xee11f268, 0xf005299b,
    0xce02b57e, 0x700a7049, 0x560808c4, 0xf8234b47, 0xd620d72a, 0x0f5b646a, 0x315dd887, 0x075fd500,
    0x316255b5, 0x2750fcd6, 0x8953d5b3, 0xaf56501c, 0xa9588541, 0x8f471332, 0xb149874f, 0x7df2b165,
    0x13efcbf0, 0xfded6ab7, 0x1beb5b5a, 0xf5e8e0f1, 0x7be5e24c, 0x95e3cca3, 0x73e15886, 0x1dde928d,
    0xf3dc11d8, 0xcceef888, 0x36f1ddfd, 0xb4ea5592, 0xd6ecc9af, 0x34e50ee4, 0x4ee77669, 0x2ce0851e,
    0x4ee2f93b, 0x2d031760, 0x57059815, 0x3cc37a03, 0x1ac105e6, 0x9cc88e51, 0xa2c6592c, 0x79d4a013,
    0x97d290b6, 0xa1e3e995, 0x77e168e0, 0x21dea2e7, 0xffdc2eca, 0x99c5c7e9, 0x7fc36064, 0x8b4299c6,
    0xad450de3,
};

// A WAD archive of the data folder; the error text names the file.
// A file of the data folder; install file names are matched without regard to case.
std::filesystem::path data_file(const std::filesystem::path& folder, std::string_view name) {
  // When no entry matches, the plain joined path is returned, so a failed open still reports the
  // file that was wanted.
  return engine::find_entry(folder, name).value_or(folder / name);
}

std::expected<assets::WadArchive, std::string> open_data_archive(const std::filesystem::path& folder,
                                                                 std::string_view name) {
  const auto path = data_file(folder, name);
  auto file = assets::open_wad_file(path);
  if (!file) return std::unexpected(kq::format("{}: {}", path.string(), file.error()));
  auto archive = assets::open_wad_archive(std::move(*file));
  if (!archive) return std::unexpected(kq::display(archive.error()));
  return std::move(*archive);
}

// The asset is found by the hash of its name, so the name itself is put into both error texts; the
// hash alone would tell a reader little.
std::expected<flash::MovieFile, std::string> read_loading_movie(engine::AssetStore& store, std::string_view name) {
  auto bytes = engine::read_asset_bytes(store, assets::hash_name(name), kMovieAssetType);
  if (!bytes) return std::unexpected(kq::format("{}: {}", name, bytes.error()));
  auto movie = flash::read_movie_file(*bytes);
  if (!movie) return std::unexpected(kq::format("{}: {}", name, movie.error()));
  return std::move(*movie);
}

// The first "english" string table of shell.wad's blocks, in block order.
std::expected<assets::StringTable, std::string> read_english_strings(assets::WadArchive& shell,
                                                                     const std::filesystem::path& path) {
  const assets::NameHash english = assets::hash_name("english");
  for (std::uint32_t b = 0; b < shell.blocks.size(); ++b) {
    auto block = assets::read_wad_block(shell, b);
    // An unreadable block or directory is passed over and the search goes on, whereas a matching
    // table that cannot be parsed ends it with an error.
    if (!block) continue;
    auto dir = assets::read_block_directory(*block);
    if (!dir) continue;
    for (const auto& e : dir->entries) {
      if (e.type != kStringTableType || e.name != english) continue;
      auto table = assets::read_string_table(assets::block_bytes(*dir, e));
      if (!table) return std::unexpected(kq::display(table.error()));
      return std::move(*table);
    }
  }
  return std::unexpected(path.string() + ": no English strings");
}

// The first 40 characters (Unicode scalar values) of a text.
std::string first_chars(std::string_view text, std::size_t n) {
  // `i` is a byte position moved on by whole characters, so the cut does not split a multi-byte
  // one. A text shorter than `n` characters is returned whole.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) kq::next_utf8(text, i);
  return std::string(text.substr(0, i));
}

// Tries the stores in order and makes a GUI texture from the top mip level. The level must hold
// four bytes per pixel: 256 x 128 needs 131072 bytes, and any other size gives no picture.
std::optional<LoadingPicture> load_picture(LoadingScreen& s, GuiContext& gui, std::uint32_t h) {
  for (const auto& store : s.archives) {
    if (!store) continue;
    auto tex = engine::load_texture(*store, h, kLoadingTextureMaxWidth);
    // Any load error counts as the store not having the texture, so the next store is tried.
    if (!tex) continue;
    // The first store that has the texture decides.
    if (tex->mips.empty() || tex->mips[0].empty()) return std::nullopt;
    // A level of another size than its pixels cannot be made into a texture.
    if (tex->mips[0].size() != std::size_t{tex->width} * tex->height * 4) return std::nullopt;
    auto image = std::make_shared<const kq::alpha::RgbaImage>(kq::alpha::RgbaImage{tex->mips[0], tex->width, tex->height});
    GuiTextureOptions options;  // linear both ways, clamped, no mipmaps
    const GuiTextureId id = gui.load_texture(kq::format("loading {:08x}", h), *image, options);
    return LoadingPicture{id, image};
  }
  return std::nullopt;
}

}  // namespace

LoadingScreen make_loading_screen(flash::MovieHandle movie, flash::FontStore fonts, std::string title,
                                  std::vector<std::string> hints,
                                  std::vector<std::shared_ptr<engine::AssetStore>> archives) {
  LoadingScreen s;
  s.movie = std::move(movie);
  // The fonts are held as shared and const because each new player is given the same store, and
  // painting uses it too.
  s.fonts = std::make_shared<const flash::FontStore>(std::move(fonts));
  s.title = std::move(title);
  s.hints = std::move(hints);
  s.archives = std::move(archives);
  s.white = white_image();
  return s;
}

std::expected<LoadingScreen, std::string> open_loading_screen(const std::filesystem::path& folder) {
  auto loading = open_data_archive(folder, "Loading.wad");
  if (!loading) return std::unexpected(loading.error());
  // The store is shared because it outlives the reading here: it also becomes the first archive
  // searched for pictures.
  auto store = std::make_shared<engine::AssetStore>(std::move(*loading), kLoadingArchiveBudget);
  auto movie_file = read_loading_movie(*store, kMovieName);
  if (!movie_file) return std::unexpected(movie_file.error());
  flash::MovieHandle movie = flash::load_movie(std::move(*movie_file));
  auto fonts_file = read_loading_movie(*store, "fonts_enext");
  if (!fonts_file) return std::unexpected(fonts_file.error());
  flash::FontStore fonts;
  flash::load_font_library(fonts, *fonts_file);
  if (const flash::MovieFont* gunplay = flash::find_font(fonts, "gunplay")) {
    // The font is copied before the insertion because `gunplay` points into the very store being
    // changed. Without a "gunplay" font the alias is simply not made.
    flash::MovieFont copy = *gunplay;
    fonts.insert_or_assign("_normal_font", std::move(copy));
  }
  auto shell = open_data_archive(folder, "shell.wad");
  if (!shell) return std::unexpected(shell.error());
  auto strings = read_english_strings(*shell, data_file(folder, "shell.wad"));
  if (!strings) return std::unexpected(strings.error());
  // A missing title is shown as "[]" and does not stop the screen from opening.
  std::string title(assets::lookup_string(*strings, kLoadingTitleKey).value_or("[]"));
  std::vector<std::string> hints = loading_texts(kHintKeys, *strings);
  std::vector<std::shared_ptr<engine::AssetStore>> archives{store};
  // These two archives are optional: one that fails to open is left out, while a failure of
  // Loading.wad or shell.wad ends the opening with an error.
  for (std::string_view name : {"vz.wad", "English.wad"})
    if (auto more = open_loading_archive(data_file(folder, name))) archives.push_back(std::make_shared<engine::AssetStore>(std::move(*more)));
  return make_loading_screen(std::move(movie), std::move(fonts), std::move(title), std::move(hints),
                             std::move(archives));
}

std::string loading_screen_line(const std::expected<LoadingScreen, std::string>& opened) {
  if (!opened) return kq::format("loading screen: none ({})", opened.error());
  // Empty texts are left out of the count only; they stay in the list, since the schedule picks
  // hints by position.
  const auto shown = std::count_if(opened->hints.begin(), opened->hints.end(), [](const auto& h) { return !h.empty(); });
  return kq::format("loading screen: {} read, {} of {} hints", kMovieName, shown, loading_hint_count);
}

void drive_loading_movie(LoadingScreen& s, bool island_loading, float fade, double now) {
  const bool first_call = !s.last_time;
  // The first call has no earlier time and gets a step of 0. A clock that runs backwards also
  // gives 0, so the schedule's timers cannot decrease.
  const float dt = s.last_time ? static_cast<float>(std::max(now - *s.last_time, 0.0)) : 0.0f;
  s.last_time = now;
  const bool up = loading_screen_up(s.schedule, island_loading, fade, dt);
  const auto commands = step_loading_schedule(s.schedule, up, dt, first_call);
  const std::string status = kq::format("island loading {}, fade {:.2}, t {:.1}", island_loading, fade, now);
  for (const LoadingCommand& c : commands) {
    if (const auto* u = std::get_if<LoadingUp>(&c)) {
      // Every showing starts a new player from the shared movie. If the previous one is still
      // fading out, it is replaced further down.
      flash::Player p = flash::new_player(s.movie);
      p.font_library = s.fonts;
      avm1::ScriptedPlayer sp = avm1::start_movie_scripts(std::move(p));
      // Sixty steps of 1/30 second run the movie two seconds ahead, the same time the schedule
      // credits to its up timer on a first call. The hint that follows in the same frame then
      // meets a movie already that far along.
      if (u->pre_roll)
        for (int i = 0; i < 60; ++i) avm1::advance_player(sp, 1.0f / 30.0f);
      // What the movie asked for before it is shown is not acted on.
      sp.interpreter->fs_commands.clear();
      const avm1::ScriptValue yes(true);
      avm1::call_movie_function(sp, "skullSpin", std::span(&yes, 1));
      s.log_lines.push_back(
          kq::format("loading screen: up{} ({})", u->pre_roll ? " (covered)" : "", status));
      s.player = std::move(sp);
    } else if (const auto* h = std::get_if<LoadingHint>(&c)) {
      // The schedule counts to its own fixed number of hints, so a screen made with a shorter list
      // gets an empty text here, not a read past the end.
      const std::string text = h->index < s.hints.size() ? s.hints[h->index] : std::string();
      s.log_lines.push_back(kq::format("loading screen: hint {} {}", h->index, first_chars(text, 40)));
      // The player can be gone while the schedule still counts the screen as up, because the movie
      // may have closed itself. Hints are then logged but shown nowhere until the next LoadingUp.
      if (s.player) {
        const avm1::ScriptValue args[] = {avm1::ScriptValue::text(s.title), avm1::ScriptValue::text(text)};
        avm1::call_movie_function(*s.player, "textDisplay", args);
      }
    } else {
      s.log_lines.push_back(kq::format("loading screen: fading out ({})", status));
      // This only asks the movie to fade. The player stays, and is advanced and painted, until the
      // movie answers with "close".
      if (s.player) avm1::call_movie_function(*s.player, "fadeOut", {});
    }
  }
  if (!s.player) return;
  avm1::advance_player(*s.player, dt);
  // The queue is moved out first because resetting the player below destroys the interpreter that
  // owns it, which would leave the loop reading freed commands.
  auto queued = std::move(s.player->interpreter->fs_commands);
  s.player->interpreter->fs_commands.clear();
  for (const auto& cmd : queued) {
    // The view is trimmed in place, so "FSCommand:close" and plain "close" are treated alike.
    std::string_view rest = cmd.command;
    while (rest.starts_with("FSCommand:")) rest.remove_prefix(10);
    if (rest != "close") continue;
    s.log_lines.push_back(kq::format("loading screen: closed ({} shown, {} hints)", s.schedule.times_up,
                                     s.schedule.hints_shown));
    s.player.reset();
    // Commands queued after "close" are dropped along with the player.
    break;
  }
}

bool paint_loading_screen(LoadingScreen& s, GuiContext& gui, LayerPainter& painter) {
  if (!s.player || !s.movie) return false;
  const float mw = s.movie->frame_size.x, mh = s.movie->frame_size.y;
  // Written as negated comparisons so that a NaN size is refused as well as zero or a negative
  // one; the fit divides by both.
  if (!(mw > 0) || !(mh > 0)) return false;
  const GuiRect clip = painter.clip_rect();
  const LoadingRect c{clip.x0, clip.y0, clip.x1, clip.y1};
  const LoadingFit fit = fit_loading_movie(c, mw, mh);
  // The matrix takes movie coordinates straight to the painter's: with scale 1.5 and offset_y 60,
  // a point at y 100 lands at 210.
  flash::SwfMatrix base;
  base.a = fit.scale;
  base.d = fit.scale;
  base.tx = fit.offset_x;
  base.ty = fit.offset_y;
  std::vector<flash::DrawTriangle> triangles;
  flash::draw_player(s.player->player, base, s.fonts.get(), triangles);
  // A movie whose triangles are all fully transparent gets no bars, which would otherwise cover
  // the margins in black while nothing of the movie shows.
  const bool visible = std::any_of(triangles.begin(), triangles.end(), [](const auto& t) { return t.colour.a > 0; });
  for (const LoadingRect& bar : loading_bars(c, fit, visible))
    painter.fill_rect({bar.x0, bar.y0, bar.x1, bar.y1}, {0, 0, 0, 255});

  GuiMesh mesh;
  // At most one of `mesh` and `batch` holds triangles at a time. Each kind flushes the other
  // before adding its own, which keeps the movie's back-to-front order; collecting both to the end
  // would change what covers what.
  std::optional<OpenMultiplyBatch> batch;
  for (const auto& t : triangles) {
    const LoadingPicture* picture = nullptr;
    std::uint32_t h = 0;
    if (t.texture) {
      h = assets::hash_name(*t.texture);
      auto found = s.pictures.find(h);
      // A failed load is stored as an empty entry too, so the archives are not searched again on
      // every frame.
      if (found == s.pictures.end()) {
        auto loaded = load_picture(s, gui, h);
        if (!loaded)
          s.log_lines.push_back(kq::format("loading screen: no texture {} ({:08x})", *t.texture, h));
        found = s.pictures.emplace(h, std::move(loaded)).first;
      }
      if (found->second) picture = &*found->second;
    }
    const std::array<float, 4> colour{t.colour.r, t.colour.g, t.colour.b, t.colour.a};
    if (t.flag == 1) {
      flush_mesh(painter, mesh);
      const std::uint32_t key = picture ? h : flat_multiply_key;
      // A batch goes on only with the same key and the same textured state. The second test
      // matters if a texture's hash happens to equal the flat key: without it, textured and flat
      // triangles would share one image.
      if (batch && (batch->key != key || batch->untextured == (picture != nullptr))) flush_multiply_batch(painter, batch);
      if (!batch) batch = OpenMultiplyBatch{key, picture == nullptr, picture ? picture->image : s.white, {}};
      for (int i = 0; i < 3; ++i) {
        // Without a picture all three corners sample the middle of the white image, leaving the
        // triangle's own colour.
        const float u = picture ? t.uvs[i].x : 0.5f, v = picture ? t.uvs[i].y : 0.5f;
        batch->vertices.push_back(multiply_vertex(clip, t.positions[i].x, t.positions[i].y, u, v, colour));
      }
      continue;
    }
    flush_multiply_batch(painter, batch);
    const GuiTextureId texture = picture ? picture->texture : default_gui_texture;
    // The old triangles must go out before the texture is changed, since a mesh carries one
    // texture for everything in it.
    if (texture != mesh.texture) {
      flush_mesh(painter, mesh);
      mesh.texture = texture;
    }
    const auto rgba = hud_colour_bytes(colour[0], colour[1], colour[2], colour[3]);
    // Indices count from the start of the current mesh: with 6 vertices already in it, this
    // triangle gets 6, 7 and 8.
    const auto k = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int i = 0; i < 3; ++i) {
      // Without a picture the triangle is its own colour, on the white texel.
      const float u = picture ? t.uvs[i].x : 0, v = picture ? t.uvs[i].y : 0;
      mesh.vertices.push_back({t.positions[i].x, t.positions[i].y, u, v, rgba});
    }
    for (std::uint32_t d : {0u, 1u, 2u}) mesh.indices.push_back(k + d);
  }
  // What is still open after the last triangle is sent here; as only one of the two can hold
  // anything, their order does not matter.
  flush_mesh(painter, mesh);
  flush_multiply_batch(painter, batch);
  return true;
}

}  // namespace kq::alpha::gamehud
