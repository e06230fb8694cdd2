/*
 * Drives a loading screen made from a small Flash movie built in the test, and checks its log
 * lines, its painting and its set-up from WAD files. drive_loading_movie takes the loading flag,
 * the fade and a clock time; it starts the player, shows hints and closes the player on the
 * movie's close command. paint_loading_screen draws that player through a recording painter, so a
 * screen has to be driven up before it can be painted. The set-up tests go through
 * open_loading_screen with a folder instead.
 */
#include "kq-alpha/gamehud/loading_screen.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-alpha/overlay/overlay_painter.hpp"
#include "kq-engine/asset/asset_store.hpp"

#include "kq-alpha/tests/overlay/recording_painter.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/table_wad_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace tw = kq::assets::testing::flash;
namespace fl = kq::assets::flash;
using testing::RecordedCallback;
using testing::RecordedFill;
using testing::RecordingPainter;

// A 640 x 480 movie: a red backdrop, a square filled with a picture no archive has, a
// multiplied square; "close" asked for on its first frame, and a fadeOut that asks for it again.
fl::MovieHandle loading_movie(int32_t width_px = 640) {
  // Flash lengths are in twips, 20 to a pixel: the 200 x 200 outline is a 10-pixel square, and the
  // matrix scale of 20 makes one picture pixel one movie pixel. Image 30 is the external picture
  // in the tag list below.
  tw::ShapeWriter bitmap(3);
  bitmap.bitmap_fill(30, 0x41, tw::MatrixSpec{std::pair{20.0, 20.0}, std::nullopt, 0, 0});
  bitmap.move_to(0, 0).styles(1, std::nullopt, std::nullopt).line_to(200, 0).line_to(200, 200);
  bitmap.line_to(0, 200).line_to(0, 0);
  tw::PlaceSpec picture{.depth = 2, .character_id = 2};
  tw::PlaceSpec multiply{.depth = 3, .character_id = 3};
  // Blend mode 3 is multiply in the SWF format; such a shape is painted by a callback instead of
  // as part of the mesh.
  multiply.blend_mode = 3;
  // The first get_url only runs when fadeOut is called; the second runs as soon as frame one does.
  const auto frame_one = tw::action_block({
      tw::define_function("fadeOut", {}, tw::get_url("FSCommand:FSCommand:close", "")),
      tw::get_url("FSCommand:close", ""),
  });
  // Flash movies loop by default, so the stop on frame two keeps the playhead from returning to
  // frame one, whose script would ask to close again. width_px changes just the stage width; 0
  // gives a movie without area.
  tw::MovieSpec spec;
  spec.width = width_px * 20;
  spec.height = 480 * 20;
  spec.frame_count = 2;
  spec.tags = {
      tw::external_image(30, 0, 16, 16, "missing_pic", std::nullopt),
      tw::rect_shape(1, 0, 0, 640 * 20, 480 * 20, {255, 0, 0, 255}),
      bitmap.tag(2),
      tw::rect_shape(3, 0, 0, 400, 400, {0, 0, 255, 128}),
      tw::place_object(1, 1, {}),
      tw::place_object3(picture),
      tw::place_object3(multiply),
      tw::do_action(frame_one),
      tw::show_frame(),
      tw::do_action(tw::action_block({tw::op(0x07)})),  // stop
      tw::show_frame(),
  };
  auto file = fl::read_movie_file(tw::wrap_movie(tw::build_movie(spec)));
  EXPECT_TRUE(file) << kq::display(file.error());
  return fl::load_movie(std::move(*file));
}

std::vector<std::string> hint_texts() {
  std::vector<std::string> hints;
  for (uint32_t i = 0; i < loading_hint_count; ++i) hints.push_back(kq::format("Hint {}", i));
  // 45 characters, some of two bytes: the line keeps the first 40.
  hints[1] = "ééééé" + std::string(40, 'x');
  return hints;
}

// No archives are passed, so the movie's external picture can't be found.
LoadingScreen screen(int32_t width_px = 640) {
  return make_loading_screen(loading_movie(width_px), {}, "Title", hint_texts(), {});
}

// Empties the log, so each check sees just the lines added since the last call.
std::vector<std::string> take_lines(LoadingScreen& s) { return std::exchange(s.log_lines, {}); }

TEST(LoadingScreenDrive, CoveredStartHintAndFadeOutThatCloses) {
  LoadingScreen s = screen();
  // The last argument is the time on a running clock, not a step. Being up on the first call gives
  // the covered start with its hint at once.
  drive_loading_movie(s, false, 1, 0);
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{
                               "loading screen: up (covered) (island loading false, fade 1.00, t 0.0)",
                               "loading screen: hint 0 Hint 0",
                           }));
  // The "close" of the movie's first frame came during the pre-roll and was dropped.
  ASSERT_TRUE(s.player);
  drive_loading_movie(s, false, 1, 0.5);
  EXPECT_TRUE(take_lines(s).empty());
  // The fade falls: the movie fades out, and its fadeOut asks to close.
  drive_loading_movie(s, false, 0.5f, 1.5);
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{
                               "loading screen: fading out (island loading false, fade 0.50, t 1.5)",
                               "loading screen: closed (1 shown, 1 hints)",
                           }));
  EXPECT_FALSE(s.player);
}

TEST(LoadingScreenDrive, IslandLoadingBringsItUpUncoveredAndHintsFollow) {
  LoadingScreen s = screen();
  drive_loading_movie(s, false, 0, 0);  // first call, not up
  EXPECT_TRUE(take_lines(s).empty());
  // Up on a later call, so not covered and no hint yet.
  drive_loading_movie(s, true, 0, 1);
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{"loading screen: up (island loading true, fade 0.00, t 1.0)"}));
  drive_loading_movie(s, true, 0, 3);  // 2 s up: the first hint
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{"loading screen: hint 0 Hint 0"}));
  drive_loading_movie(s, true, 0, 13);
  // Due 10 s after hint 0. The limit counts characters, 5 + 35 = 40; a limit of 40 bytes would
  // have left 30 of the x.
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{"loading screen: hint 1 ééééé" + std::string(35, 'x')}));
}

TEST(LoadingScreenDrive, OnlyAnExactCloseClosesAfterItsPrefixes) {
  LoadingScreen s = screen();
  drive_loading_movie(s, false, 1, 0);
  take_lines(s);
  ASSERT_TRUE(s.player);
  // Commands are put straight into the interpreter's queue. None of these three match: case, a
  // trailing space and extra letters all count.
  s.player->interpreter->fs_commands = {{"Close", ""}, {"close ", ""}, {"FSCommand:closed", ""}};
  drive_loading_movie(s, false, 1, 0.1);
  EXPECT_TRUE(s.player);
  // Two close commands in one turn still give one closed line.
  s.player->interpreter->fs_commands = {{"FSCommand:FSCommand:close", ""}, {"close", ""}};
  drive_loading_movie(s, false, 1, 0.2);
  EXPECT_FALSE(s.player);
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{"loading screen: closed (1 shown, 1 hints)"}));
}

TEST(LoadingScreenPaint, NothingWithoutAPlayerOrAMovieArea) {
  LoadingScreen s = screen();
  GuiContext gui;
  RecordingPainter painter({0, 0, 1280, 480});
  EXPECT_FALSE(paint_loading_screen(s, gui, painter));
  LoadingScreen flat = screen(0);
  // Driven up first, so the false below doesn't come from a screen that was never started.
  drive_loading_movie(flat, false, 1, 0);
  EXPECT_FALSE(paint_loading_screen(flat, gui, painter));
  EXPECT_TRUE(painter.shapes.empty());
}

TEST(LoadingScreenPaint, BarsMeshesBatchAndAMissingPictureLoggedOnce) {
  LoadingScreen s = screen();
  drive_loading_movie(s, false, 1, 0);
  take_lines(s);
  GuiContext gui;
  RecordingPainter painter({0, 0, 1280, 480});  // twice as wide: bars left and right
  ASSERT_TRUE(paint_loading_screen(s, gui, painter));
  const std::string flat = std::to_string(flat_multiply_key);
  // In the sequence, f is a fill, m a mesh with its texture id and c a callback with its key.
  // Backdrop and picture square share one mesh with texture 0; the multiplied square is the
  // callback.
  EXPECT_EQ(painter.sequence(), "f f f f m0 c" + flat);
  std::vector<GuiRect> bars;
  for (const auto& shape : painter.shapes)
    if (const auto* f = std::get_if<RecordedFill>(&shape)) {
      bars.push_back(f->rect);
      EXPECT_EQ(f->rgba, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    }
  // Scale 1 centres 640 in 1280, so the movie runs from 320 to 960. The bars without height are
  // filled too.
  EXPECT_EQ(bars, (std::vector<GuiRect>{{0, 0, 1280, 0}, {0, 480, 1280, 480}, {0, 0, 320, 480}, {960, 0, 1280, 480}}));
  // The backdrop at the fitted offset, red; the missing picture's square as flat colour.
  const auto& mesh = std::get<GuiMesh>(painter.shapes[4]);
  EXPECT_EQ(mesh.vertices.front().rgba, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(mesh.vertices.front().x, 320);
  const auto& cb = std::get<RecordedCallback>(painter.shapes[5]);
  EXPECT_TRUE(cb.batch->untextured);
  EXPECT_EQ(cb.batch->image, s.white);
  const std::string missing = kq::format("loading screen: no texture missing_pic ({:08x})", assets::hash_name("missing_pic"));
  EXPECT_EQ(take_lines(s), (std::vector<std::string>{missing}));
  RecordingPainter again({0, 0, 640, 480});  // the movie's own proportions: no bars
  ASSERT_TRUE(paint_loading_screen(s, gui, again));
  EXPECT_EQ(again.sequence(), "m0 c" + flat);
  // The first paint remembered the miss, so the second doesn't log it again.
  EXPECT_TRUE(take_lines(s).empty());
}

// A WAD whose blocks each hold one member of a raw type hash, listed in the asset table.
std::string wad_of(const std::vector<std::tuple<std::string, std::uint32_t, std::vector<std::uint8_t>>>& members) {
  const auto bytes = assets::testing::build_wad_one_block_each(members);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> movie_bytes(std::vector<tw::Bytes> tags) {
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  return tw::wrap_movie(tw::build_movie(spec));
}


TEST(LoadingScreenOpen, SetUpFromTheDataFolder) {
  alpha::testing::TempDir dir;
  // The movie's font is named gunplay; the check for _normal_font further down relies on a name
  // the set-up adds.
  tw::FontSpec gunplay{.name = "gunplay"};
  dir.write("Loading.wad", wad_of({{"loadingscreen_standalone", kMovieAssetType, movie_bytes({tw::show_frame()})},
                                   {"fonts_enext", kMovieAssetType, movie_bytes({tw::define_font2(gunplay), tw::show_frame()})}}));
  // Install file names are matched without regard to case.
  dir.write("SHELL.WAD", wad_of({{"other", kStringTableType, std::vector<std::uint8_t>{1, 2, 3}},
                                 {"english", kStringTableType, assets::testing::build_string_table({{kLoadingTitleKey, u"Island"}, {0x698bcbec, u"Stay low"}})}}));
  auto opened = open_loading_screen(dir.path());
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->title, "Island");
  // One entry per slot, with or without a text, so an index stays the slot number; the log line
  // counts the texts found.
  ASSERT_EQ(opened->hints.size(), loading_hint_count);
  EXPECT_EQ(opened->hints[1], "Stay low");
  EXPECT_EQ(opened->hints[0], "");
  // Only Loading.wad: vz.wad and English.wad are not there.
  EXPECT_EQ(opened->archives.size(), 1u);
  EXPECT_TRUE(opened->fonts->contains("_normal_font"));
  EXPECT_EQ(loading_screen_line(opened), "loading screen: loadingscreen_standalone read, 1 of 57 hints");
}

// Each write replaces a file in the same folder and gets the set-up one stage further: the movie
// is read first, then the shell archive is opened, then its English table is looked for. The
// messages name the stage that failed.
TEST(LoadingScreenOpen, SetUpFailures) {
  alpha::testing::TempDir dir;
  const std::string movie = wad_of({{"loadingscreen_standalone", kMovieAssetType, movie_bytes({tw::show_frame()})},
                                    {"fonts_enext", kMovieAssetType, movie_bytes({tw::show_frame()})}});
  dir.write("Loading.wad", wad_of({{"loadingscreen_standalone", kMovieAssetType, std::vector<std::uint8_t>{1, 2, 3}}}));
  auto broken = open_loading_screen(dir.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("loadingscreen_standalone: ")) << broken.error();
  // The fonts_enext movie in this archive defines no font; the last case shows that the set-up
  // accepts this.
  dir.write("Loading.wad", movie);
  auto no_shell = open_loading_screen(dir.path());
  ASSERT_FALSE(no_shell);
  EXPECT_TRUE(no_shell.error().starts_with((dir / "shell.wad").string() + ": ")) << no_shell.error();
  dir.write("shell.wad", wad_of({{"french", kStringTableType, assets::testing::build_string_table({})}}));
  auto no_english = open_loading_screen(dir.path());
  ASSERT_FALSE(no_english);
  EXPECT_EQ(no_english.error(), (dir / "shell.wad").string() + ": no English strings");
  // A title missing from the table reads "[]".
  dir.write("shell.wad", wad_of({{"english", kStringTableType, assets::testing::build_string_table({})}}));
  auto untitled = open_loading_screen(dir.path());
  ASSERT_TRUE(untitled) << untitled.error();
  EXPECT_EQ(untitled->title, "[]");
}

TEST(LoadingScreenPaint, PicturesFromTheArchivesAsTexturesAndMultiplyImages) {
  // An 8 x 8 picture in the second store only; the first has no such texture.
  namespace kt = kq::assets::testing;
  kt::TextureSpec spec;
  spec.width = spec.height = 8;
  const auto pixels = kt::argb_pixels(kt::texture_mask_bytes(spec, 1) / 4, 10, 20, 30, 255);
  alpha::testing::TempDir dir;
  dir.write("empty.wad", wad_of({{"other", kStringTableType, std::vector<std::uint8_t>{1}}}));
  dir.write("pics.wad", wad_of({{"found_pic", engine::kTextureType, kt::build_texture_file(spec, pixels)}}));
  // The store without the picture comes first, so the lookup has to go on to the next one.
  std::vector<std::shared_ptr<engine::AssetStore>> stores;
  for (const char* name : {"empty.wad", "pics.wad"})
    stores.push_back(std::make_shared<engine::AssetStore>(std::move(*open_loading_archive(dir / name))));

  tw::ShapeWriter bitmap(3);
  bitmap.bitmap_fill(30, 0x41, tw::MatrixSpec{std::pair{20.0, 20.0}, std::nullopt, 0, 0});
  // 160 twips are 8 pixels, the size of the picture.
  bitmap.move_to(0, 0).styles(1, std::nullopt, std::nullopt).line_to(160, 0).line_to(160, 160);
  bitmap.line_to(0, 160).line_to(0, 0);
  tw::PlaceSpec multiply{.depth = 2, .character_id = 2};
  multiply.blend_mode = 3;
  tw::MovieSpec m;
  m.width = 640 * 20;
  m.height = 480 * 20;
  // One shape placed twice, plain at depth 1 and multiplied at depth 2, so the same picture is
  // needed both as a GUI texture and as an image for the callback.
  m.tags = {tw::external_image(30, 0, 8, 8, "found_pic", std::nullopt), bitmap.tag(2), tw::place_object(2, 1, {}),
            tw::place_object3(multiply), tw::show_frame()};
  auto file = fl::read_movie_file(tw::wrap_movie(tw::build_movie(m)));
  ASSERT_TRUE(file);
  LoadingScreen s = make_loading_screen(fl::load_movie(std::move(*file)), {}, "T", {}, std::move(stores));
  drive_loading_movie(s, false, 1, 0);
  take_lines(s);
  GuiContext gui;
  RecordingPainter painter({0, 0, 640, 480});
  ASSERT_TRUE(paint_loading_screen(s, gui, painter));
  EXPECT_TRUE(take_lines(s).empty());
  const std::uint32_t h = assets::hash_name("found_pic");
  ASSERT_TRUE(s.pictures.at(h));
  const LoadingPicture& picture = *s.pictures.at(h);
  EXPECT_EQ(gui.texture_name(picture.texture), kq::format("loading {:08x}", h));
  EXPECT_EQ(painter.sequence(), "m" + std::to_string(picture.texture) + " c" + std::to_string(h));
  const auto& cb = std::get<RecordedCallback>(painter.shapes[1]);
  EXPECT_FALSE(cb.batch->untextured);
  EXPECT_EQ(cb.batch->image, picture.image);
  EXPECT_EQ(std::vector<std::uint8_t>(picture.image->pixels.begin(), picture.image->pixels.begin() + 4),
            (std::vector<std::uint8_t>{10, 20, 30, 255}));
  // The picture is uploaded once, with the next GUI frame.
  auto frame = gui.run({}, {});
  EXPECT_EQ(set_texture_ids(frame.paint.textures).back(), picture.texture);
  RecordingPainter again({0, 0, 640, 480});
  ASSERT_TRUE(paint_loading_screen(s, gui, again));
  EXPECT_TRUE(gui.run({}, {}).paint.textures.set.empty());
}

TEST(LoadingScreenOpen, MissingFolderIsTheLoadingWadError) {
  // Loading.wad is the first file opened, so its path heads the error even when the whole folder
  // is missing.
  auto opened = open_loading_screen("/nonexistent-kq-folder");
  ASSERT_FALSE(opened);
  // Joined as the system joins paths (with a backslash on Windows).
  const std::string wad = (std::filesystem::path("/nonexistent-kq-folder") / "Loading.wad").string();
  EXPECT_TRUE(opened.error().starts_with(wad + ": ")) << opened.error();
  EXPECT_TRUE(loading_screen_line(opened).starts_with("loading screen: none (" + wad + ": "));
}

}  // namespace
}  // namespace kq::alpha::gamehud
