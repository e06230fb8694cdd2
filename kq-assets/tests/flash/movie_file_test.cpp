#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/flash/tag_walk.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;
using Err = fl::MovieError;

namespace {

std::vector<uint8_t> deflate(const std::vector<uint8_t>& body) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, body.data(), static_cast<uLong>(body.size()), 9);
  out.resize(size);
  return out;
}

std::vector<uint8_t> header(const char* sig, uint32_t declared) {
  std::vector<uint8_t> h(sig, sig + 3);
  h.push_back(8);
  for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(declared >> (8 * i)));
  return h;
}

TEST(MovieFile, StoredAndCompressedReadAlike) {
  for (const char* sig : {"FWS", "GFX", "CWS", "CFX"}) {
    tw::MovieSpec spec;
    spec.signature = sig;
    spec.width = 12800;
    spec.height = 7200;
    spec.frame_rate = 0x1E80;  // 30.5 fps
    spec.frame_count = 3;
    spec.tags = {tw::show_frame(), tw::frame_label("go"), tw::show_frame()};
    auto file = tw::wrap_movie(tw::build_movie(spec));
    auto movie = fl::read_movie_file(file);
    ASSERT_TRUE(movie) << sig << ": " << kq::display(movie.error());
    EXPECT_EQ(movie->signature[0], static_cast<uint8_t>(sig[0]));
    EXPECT_EQ(movie->version, 8);
    EXPECT_EQ(movie->frame_rect, (fl::FrameRect{0, 12800, 0, 7200}));
    EXPECT_EQ(movie->frame_rate, 30.5f);
    EXPECT_EQ(movie->frame_count, 3);
    ASSERT_EQ(movie->tags.size(), 4u);
    EXPECT_EQ(movie->tags[0].code, 1);
    EXPECT_EQ(movie->tags[1].code, 43);
    EXPECT_EQ(movie->tags[3].code, 0);
    auto label = movie->body(movie->tags[1]);
    EXPECT_EQ(std::string(label.begin(), label.end()), std::string("go\0", 3));
    EXPECT_EQ(movie->bytes->size(), movie->tags[3].offset);
  }
}

TEST(MovieFile, HeaderFailures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> section;
    Err want;
  };
  std::vector<Case> cases = {
      {"empty", {}, Err{Err::Truncated{0, 3}}},
      {"two bytes", {'F', 'W'}, Err{Err::Truncated{0, 3}}},
      {"FWS alone", {'F', 'W', 'S'}, Err{Err::Truncated{3, 1}}},
      {"other letters", {'Z', 'W', 'S', 1}, Err{Err::BadSignature{{0x5A, 0x57, 0x53}}}},
      {"five bytes", {'F', 'W', 'S', 8, 0}, Err{Err::Truncated{4, 4}}},
      {"seven bytes", {'C', 'W', 'S', 8, 0, 0, 0}, Err{Err::Truncated{4, 4}}},
  };
  // A RECT that runs past the end: 8 header bytes and one RECT byte claiming 31-bit fields.
  auto rect_short = header("FWS", 9);
  rect_short.push_back(0xF8);
  cases.push_back({"rect past end", rect_short, Err{Err::Truncated{9, 1}}});
  // The frame rate or count missing after a RECT.
  auto no_rate = header("FWS", 12);
  no_rate.insert(no_rate.end(), {0x00, 0, 30, 1});
  cases.push_back({"no frame count", no_rate, Err{Err::Truncated{11, 2}}});
  auto no_rate2 = header("FWS", 9);
  no_rate2.insert(no_rate2.end(), {0x00});
  cases.push_back({"no frame rate", no_rate2, Err{Err::Truncated{9, 2}}});
  // Stored and shorter than declared.
  auto short_body = header("FWS", 100);
  short_body.insert(short_body.end(), {0x00, 0, 30, 1, 0, 0, 0});
  cases.push_back({"stored short", short_body, Err{Err::LengthMismatch{100, 15}}});
  // A stream that is not zlib.
  auto bad = header("CWS", 100);
  bad.insert(bad.end(), {1, 2, 3, 4, 5, 6});
  for (const auto& c : cases) {
    auto got = fl::read_swf_header(c.section);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.want) << c.what << ": " << kq::debug(got.error());
  }
  auto inflate = fl::read_swf_header(bad);
  ASSERT_FALSE(inflate);
  EXPECT_TRUE(inflate.error().as<Err::Inflate>()) << kq::debug(inflate.error());
}

TEST(MovieFile, CompressedLengthRules) {
  std::vector<uint8_t> body{0x00, 0, 30, 1, 0, 0, 0};  // RECT, rate, count, End
  // Inflating to less than the declared length: the actual length is 8 + inflated.
  auto shorter = header("CWS", 100);
  auto packed = deflate(body);
  shorter.insert(shorter.end(), packed.begin(), packed.end());
  auto got = fl::read_swf_header(shorter);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (Err{Err::LengthMismatch{100, 15}}));

  // A body longer than declared is cut to the declared length.
  std::vector<uint8_t> longer_body = body;
  longer_body.insert(longer_body.end(), 100, 0xAB);
  auto longer = header("CWS", 15);
  packed = deflate(longer_body);
  longer.insert(longer.end(), packed.begin(), packed.end());
  auto cut = fl::read_swf_header(longer);
  ASSERT_TRUE(cut) << kq::display(cut.error());
  EXPECT_EQ(cut->bytes->size(), 15u);

  // A body that inflates past the limit (declared - 8 + 65536) fails as an inflate failure.
  std::vector<uint8_t> huge = body;
  huge.insert(huge.end(), 70000, 0);
  auto bomb = header("CWS", 15);
  packed = deflate(huge);
  bomb.insert(bomb.end(), packed.begin(), packed.end());
  auto over = fl::read_swf_header(bomb);
  ASSERT_FALSE(over);
  ASSERT_TRUE(over.error().as<Err::Inflate>());
  EXPECT_EQ(kq::display(over.error()),
            "body does not inflate: output passes the limit of 65543 bytes");

  // A stream cut short.
  auto cut_stream = header("CWS", 15);
  packed = deflate(huge);
  cut_stream.insert(cut_stream.end(), packed.begin(), packed.begin() + 10);
  auto early = fl::read_swf_header(cut_stream);
  ASSERT_FALSE(early);
  EXPECT_EQ(kq::display(early.error()),
            "body does not inflate: input ends before the end of the stream");
}

TEST(MovieFile, StoredLengthWithoutHeaderBytes) {
  // The declared length leaves out the 8 header bytes; the section ends with an End tag.
  tw::MovieSpec spec;
  spec.tags = {tw::show_frame()};
  auto whole = tw::build_movie(spec);
  uint32_t without = static_cast<uint32_t>(whole.size() - 8);
  kq::assets::testing::patch_u32(whole, 4, without);
  auto read = fl::read_swf_header(whole);
  ASSERT_TRUE(read) << kq::display(read.error());
  EXPECT_EQ(read->bytes->size(), whole.size());
  EXPECT_EQ(read->tags.back().code, 0);

  // The same section with a non-zero pair there is cut to the declared length, and the tag
  // that then runs past the cut fails the read.
  spec.tags = {tw::swf_tag(9, std::vector<uint8_t>(12, 0x11))};
  spec.no_end = true;
  auto odd = tw::build_movie(spec);
  kq::assets::testing::patch_u32(odd, 4, static_cast<uint32_t>(odd.size() - 8));
  auto cut = fl::read_swf_header(odd);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().as<Err::Truncated>()) << kq::debug(cut.error());
}

TEST(MovieFile, TagScanEdges) {
  // A long-form tag of length 0, then a lone byte: the scan stops without error.
  std::vector<uint8_t> bytes = tw::swf_tag(9, {}, true);
  bytes.push_back(0x40);
  auto tags = fl::scan_tags(bytes, 0, static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(tags);
  ASSERT_EQ(tags->size(), 1u);
  EXPECT_EQ((*tags)[0], (fl::TagRecord{9, 6, 0}));

  // No End tag: the list ends at the last whole tag.
  auto two = tw::swf_tag(9, {1, 2});
  auto more = tw::swf_tag(10, {3});
  two.insert(two.end(), more.begin(), more.end());
  tags = fl::scan_tags(two, 0, static_cast<uint32_t>(two.size()));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->size(), 2u);

  // A body past the end, and a long length that does not fit.
  auto past = tw::swf_tag(9, {1, 2, 3});
  past.pop_back();
  EXPECT_EQ(fl::scan_tags(past, 0, static_cast<uint32_t>(past.size())).error(),
            (Err{Err::Truncated{2, 3}}));
  std::vector<uint8_t> long_short{0xFF, 0x02, 0x01};
  EXPECT_EQ(fl::scan_tags(long_short, 0, 3).error(), (Err{Err::Truncated{2, 4}}));
  // A huge long length never wraps around.
  std::vector<uint8_t> huge{0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(fl::scan_tags(huge, 0, 7).error(), (Err{Err::Truncated{6, 0xFFFFFFFFu}}));
}

TEST(MovieFile, ContainerFailures) {
  std::vector<uint8_t> not_ucfx{'F', 'W', 'S', 8};
  auto bad = fl::read_movie_file(not_ucfx);
  ASSERT_FALSE(bad);
  ASSERT_TRUE(bad.error().as<Err::Container>());
  EXPECT_EQ(kq::display(bad.error()).rfind("container: not a UCFX container", 0), 0u)
      << kq::display(bad.error());

  namespace ut = kq::assets::testing;
  auto no_data = ut::build_ucfx({ut::ucfx_leaf("NAME", {1, 2})});
  EXPECT_EQ(fl::read_movie_file(no_data).error(), (Err{Err::MissingSection{"data"}}));
  // A "data" section with children has no bytes of its own.
  auto nested = ut::build_ucfx({ut::ucfx_node("data", {ut::ucfx_leaf("data", {1})})});
  EXPECT_EQ(fl::read_movie_file(nested).error(), (Err{Err::MissingSection{"data"}}));
}

TEST(MovieFile, DisplayTexts) {
  EXPECT_EQ(kq::display(Err{Err::BadSignature{{0x5A, 0x57, 0x53}}}),
            "not a movie (signature [5a, 57, 53])");
  EXPECT_EQ(kq::display(Err{Err::Truncated{4, 4}}), "truncated: needed 4 bytes at 0x4");
  EXPECT_EQ(kq::display(Err{Err::MissingSection{"data"}}), "no data section");
  EXPECT_EQ(kq::display(Err{Err::LengthMismatch{100, 92}}), "header says 100 bytes, body gives 92");
  EXPECT_EQ(kq::display(Err{Err::Inflate{"incorrect header check"}}),
            "body does not inflate: incorrect header check");
}

// A real movie made by an authoring tool, brought by the set-up script into .deps/.
TEST(MovieFile, RealCompressedMovie) {
  auto path = std::filesystem::path(KQ_SOURCE_DIR) / ".deps/swfobject/expressInstall.swf";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no " << path;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto movie = fl::read_movie_file(tw::wrap_movie(bytes));
  ASSERT_TRUE(movie) << kq::display(movie.error());
  EXPECT_EQ(movie->signature[0], 'C');
  EXPECT_EQ(movie->version, 6);
  EXPECT_EQ(movie->bytes->size(), 1331u);
  EXPECT_EQ(movie->frame_rect, (fl::FrameRect{0, 6200, 0, 2600}));
  EXPECT_EQ(movie->frame_count, 1);
  // SetBackgroundColor, one DoAction, ShowFrame, End.
  std::vector<uint16_t> codes;
  for (const auto& t : movie->tags) {
    EXPECT_LE(uint64_t{t.offset} + t.length, movie->bytes->size());
    codes.push_back(t.code);
  }
  EXPECT_EQ(codes, (std::vector<uint16_t>{9, 12, 1, 0}));
  fl::MovieScan scan;
  fl::walk_tags(movie->tags, movie->view(), 0, scan);
  EXPECT_TRUE(scan.characters.empty());

  // The action block as records: a code byte, and for codes from 0x80 a u16 length and that
  // many bytes; the block ends with the End action exactly at its last byte.
  auto block = movie->body(movie->tags[1]);
  ASSERT_EQ(block.size(), 1296u);
  size_t pos = 0, records = 0;
  bool ended = false;
  while (pos < block.size()) {
    uint8_t code = block[pos++];
    ++records;
    if (code == 0) {
      ended = true;
      break;
    }
    if (code >= 0x80) {
      ASSERT_LE(pos + 2, block.size());
      size_t len = block[pos] | (block[pos + 1] << 8);
      pos += 2 + len;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(pos, block.size());
  EXPECT_GT(records, 10u);
  EXPECT_EQ(block[0], 0x88);  // a constant pool first
}

}  // namespace
