#include <gtest/gtest.h>

#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/tag_walk.hpp"
#include "kq-assets/flash/timeline.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

struct Tags {
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<fl::TagBody> list;
  void add(const std::vector<uint8_t>& tag) {
    uint16_t code = static_cast<uint16_t>((tag[0] | (tag[1] << 8)) >> 6);
    bodies.push_back(tw::tag_body(tag));
    list.push_back({code, {}});
  }
  fl::Timeline build() {
    for (size_t i = 0; i < list.size(); ++i) list[i].body = bodies[i];
    return fl::build_timeline(list);
  }
};

TEST(Timeline, FramesAndLabels) {
  Tags t;
  t.add(tw::frame_label("Start"));
  t.add(tw::place_object2({.depth = 1, .character_id = 5}));
  t.add(tw::show_frame());
  t.add(tw::frame_label("start"));  // the later label of the same text wins
  t.add(tw::do_action(tw::action_block({tw::action(0x07)})));
  t.add(tw::show_frame());
  auto tl = t.build();
  ASSERT_EQ(tl.frames.size(), 2u);  // the frame opened by the last ShowFrame is dropped
  EXPECT_EQ(tl.labels.at("start"), 1u);
  ASSERT_EQ(tl.frames[1].size(), 1u);
  auto* actions = std::get_if<fl::ActionsCommand>(&tl.frames[1][0]);
  ASSERT_TRUE(actions);
  EXPECT_EQ(*actions->block, (std::vector<uint8_t>{0x07, 0x00}));
  EXPECT_EQ(tw::action_block({tw::action(0x96, {0, 'a', 0})}),
            (std::vector<uint8_t>{0x96, 3, 0, 0, 'a', 0, 0}));

  // A command after the last ShowFrame keeps that frame.
  t.add(tw::remove_object2(1));
  EXPECT_EQ(t.build().frames.size(), 3u);

  // No tags at all: one empty frame.
  EXPECT_EQ(fl::build_timeline({}).frames.size(), 1u);
}

TEST(Timeline, PlaceCommands) {
  Tags t;
  tw::PlaceSpec full{.depth = 3, .character_id = 9};
  full.matrix = tw::MatrixSpec{std::nullopt, std::nullopt, 40, 60};
  full.cxform = tw::CxformSpec{std::vector<int32_t>{256, 256, 256, 128}, std::nullopt};
  full.name = "btn";
  full.clip_depth = 7;
  full.ratio = 3;
  t.add(tw::place_object2(full));
  t.add(tw::place_object2({.depth = 3, .move = true}));
  t.add(tw::place_object(4, 2, tw::MatrixSpec{std::nullopt, std::nullopt, 20, 0},
                         tw::CxformSpec{std::vector<int32_t>{128, 128, 128}, std::nullopt}));
  // PlaceObject3 with a class name, a filter list of every kind the reader skips, and a blend.
  tw::PlaceSpec p3{.depth = 8, .character_id = 2};
  p3.class_name = "Thing";
  p3.blend_mode = 3;
  tw::SwfBitWriter filters;
  filters.u8(8);
  filters.u8(0).raw(std::vector<uint8_t>(23, 0));
  filters.u8(1).raw(std::vector<uint8_t>(9, 0));
  filters.u8(2).raw(std::vector<uint8_t>(15, 0));
  filters.u8(3).raw(std::vector<uint8_t>(27, 0));
  filters.u8(6).raw(std::vector<uint8_t>(80, 0));
  filters.u8(4).u8(2).raw(std::vector<uint8_t>(10 + 19, 0));
  filters.u8(5).u8(2).u8(3).raw(std::vector<uint8_t>(24 + 13, 0));
  filters.u8(7).u8(0).raw(std::vector<uint8_t>(19, 0));
  p3.filters = filters.take();
  t.add(tw::place_object3(p3));
  t.add(tw::remove_object(4, 2));
  auto tl = t.build();
  ASSERT_EQ(tl.frames.size(), 1u);
  const auto& f = tl.frames[0];
  ASSERT_EQ(f.size(), 5u);
  auto a = std::get<fl::PlaceCommand>(f[0]);
  EXPECT_EQ(a.depth, 3);
  EXPECT_EQ(a.character_id, std::optional<uint16_t>(9));
  EXPECT_EQ(a.matrix, (fl::SwfMatrix{1, 0, 0, 1, 2, 3}));
  EXPECT_EQ(a.color_transform->multiply, (fl::Rgba{1, 1, 1, 0.5f}));
  EXPECT_EQ(a.name, std::optional<std::string>("btn"));
  EXPECT_EQ(a.clip_depth, std::optional<uint16_t>(7));
  EXPECT_FALSE(a.move);
  auto b = std::get<fl::PlaceCommand>(f[1]);
  EXPECT_TRUE(b.move);
  EXPECT_FALSE(b.character_id);
  EXPECT_FALSE(b.matrix);
  auto c = std::get<fl::PlaceCommand>(f[2]);
  EXPECT_EQ(c.character_id, std::optional<uint16_t>(4));
  EXPECT_EQ(c.color_transform->multiply, (fl::Rgba{0.5f, 0.5f, 0.5f, 1}));
  auto d = std::get<fl::PlaceCommand>(f[3]);
  EXPECT_EQ(d.character_id, std::optional<uint16_t>(2));
  EXPECT_EQ(d.blend_mode, std::optional<uint8_t>(3));
  EXPECT_EQ(std::get<fl::RemoveCommand>(f[4]).depth, 2);
  EXPECT_EQ(fl::display_depth(1), -16383);
}

TEST(TagWalk, CharactersExportsImports) {
  std::vector<std::vector<uint8_t>> tags = {
      tw::rect_shape(1, 0, 0, 200, 200, {255, 0, 0, 255}),
      tw::define_sprite(2, 1, {tw::rect_shape(3, 0, 0, 20, 20, {0, 0, 255, 255}), tw::show_frame()}),
      tw::swf_tag(39, {5, 0, 1}),  // a sprite of 3 bytes defines nothing
      tw::define_sprite(6, 1, {tw::swf_tag(2, std::vector<uint8_t>(40, 0))}),
      tw::export_assets({{2, "Menu"}, {1, "box"}}),
      tw::import_assets("lib.swf", {{20, "font"}}, true),
      tw::external_image(30, 1, 64, 32, "pic.dds", std::string("pic2.tga")),
      tw::external_image(31, 1, 8, 8, "solo", std::nullopt, true),
      tw::sub_image(32, 30, 0, 0, 16, 16),
      tw::swf_tag(1008, {33, 0, 30, 0}),  // a sub-image of fewer than 12 bytes
      tw::define_font2({.id = 40, .name = "Arial"}),
      tw::swf_tag(48, {41, 0, 0}),  // DefineFont2 of 3 bytes
      tw::define_edit_text({.id = 50}),
  };
  // Sprite 6's inner tag claims more bytes than the sprite holds.
  auto& broken = tags[3];
  broken[6] = static_cast<uint8_t>((2 << 6) | 62);  // the inner header's length, past the body
  tw::MovieSpec spec;
  spec.tags = tags;
  auto movie = fl::read_swf_header(tw::build_movie(spec));
  ASSERT_TRUE(movie) << kq::display(movie.error());
  fl::MovieScan scan;
  fl::walk_tags(movie->tags, movie->view(), 0, scan);

  auto& ch = scan.characters;
  EXPECT_EQ(std::get<fl::ShapeInfo>(ch.at(1).kind).bounds, (fl::SwfRect{0, 0, 10, 10}));
  EXPECT_EQ(std::get<fl::SpriteInfo>(ch.at(2).kind).frame_count, 1);
  EXPECT_EQ(ch.at(3).timeline, 2);  // defined inside sprite 2
  EXPECT_FALSE(ch.contains(5));
  EXPECT_TRUE(ch.contains(6));
  EXPECT_FALSE(ch.contains(0));  // nothing from inside the broken sprite
  auto img = std::get<fl::ExternalImageInfo>(ch.at(30).kind);
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.first_name, "pic.dds");
  EXPECT_EQ(img.second_name, std::optional<std::string>("pic2.tga"));
  auto img2 = std::get<fl::ExternalImageInfo>(ch.at(31).kind);
  EXPECT_EQ(img2.height, 8);
  EXPECT_FALSE(img2.second_name);
  EXPECT_EQ(std::get<fl::SubImageInfo>(ch.at(32).kind), (fl::SubImageInfo{30, 0, 0, 16, 16}));
  EXPECT_FALSE(ch.contains(33));
  EXPECT_EQ(std::get<fl::FontInfo>(ch.at(40).kind).name, "Arial");
  EXPECT_FALSE(ch.contains(41));
  EXPECT_TRUE(std::holds_alternative<fl::EditTextInfo>(ch.at(50).kind));
  EXPECT_EQ(scan.exports, (std::vector<fl::ExportEntry>{{2, "Menu"}, {1, "box"}}));
  EXPECT_EQ(scan.imports, (std::vector<fl::ImportEntry>{{"lib.swf", 20, "font"}}));
}

TEST(TagWalk, LaterTagsAndCutLists) {
  std::vector<std::vector<uint8_t>> tags = {
      tw::rect_shape(7, 0, 0, 20, 20, {255, 255, 255, 255}),
      tw::external_image(7, 1, 4, 4, "later", std::nullopt),  // the same id: this one holds
      // Three exports of which the third name has no terminator: the first two stay.
      tw::swf_tag(56, {3, 0, 1, 0, 'a', 0, 2, 0, 'b', 0, 3, 0, 'c'}),
      // A name that is not UTF-8 keeps its place with the replacement character.
      tw::swf_tag(56, {1, 0, 4, 0, 'x', 0xFF, 0}),
      // An import whose URL has no terminator adds nothing.
      tw::swf_tag(57, {'u', 'r', 'l'}),
      // An import list cut short keeps its first entry.
      tw::swf_tag(57, {'f', 0, 2, 0, 5, 0, 'n', 0, 6, 0}),
  };
  tw::MovieSpec spec;
  spec.tags = tags;
  auto movie = fl::read_swf_header(tw::build_movie(spec));
  ASSERT_TRUE(movie) << kq::display(movie.error());
  fl::MovieScan scan;
  fl::walk_tags(movie->tags, movie->view(), 0, scan);
  ASSERT_TRUE(scan.characters.contains(7));
  EXPECT_EQ(std::get<fl::ExternalImageInfo>(scan.characters.at(7).kind).first_name, "later");
  EXPECT_EQ(scan.exports,
            (std::vector<fl::ExportEntry>{{1, "a"}, {2, "b"}, {4, "x\xEF\xBF\xBD"}}));
  EXPECT_EQ(scan.imports, (std::vector<fl::ImportEntry>{{"f", 5, "n"}}));
}

}  // namespace
