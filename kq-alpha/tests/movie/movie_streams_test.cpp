/*
 * Follows a movie from raw header bytes and probe text to the argument vectors of its decoders.
 * Header bytes go straight into the parser. Probe text takes two steps: the ids are read from the
 * audio lines first, and the filter is then chosen from that list, so duplicates and unknown ids
 * are settled in the second step. The filter's [mix] label is what the audio argument vector maps.
 */
#include "kq-alpha/movie/movie_streams.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/movie/movie_fixture.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::movie {
namespace {

TEST(MovieHeader, RequirementsTable) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
  };
  auto with = [](std::size_t at, std::uint8_t v) {
    auto b = testing::movie_header_bytes(250, 640, 360, 25, 1);
    b[at] = v;
    return b;
  };
  // Clears a whole 32-bit field. One byte would not do: 640 is 0x280, so clearing either nonzero
  // byte leaves a width that isn't zero.
  auto zero_word = [](std::size_t at) {
    auto b = testing::movie_header_bytes(250, 640, 360, 25, 1);
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = 0;
    return b;
  };
  const Case cases[] = {
      {"plain", testing::movie_header_bytes(250, 640, 360, 25, 1), true},
      {"any fourth byte", with(3, 0xEE), true},
      {"frame count 0", testing::movie_header_bytes(0, 640, 360, 25, 1), true},
      {"wrong magic", with(1, 'X'), false},
      {"width 0", zero_word(20), false},
      {"height 0", zero_word(24), false},
      {"numerator 0", zero_word(28), false},
      {"denominator 0", zero_word(32), false},
      {"short", std::vector<std::uint8_t>(43, 'B'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_movie_header(c.bytes).has_value(), c.ok) << c.what;
  const auto h = read_movie_header(testing::movie_header_bytes(100, 1280, 720, 30000, 1001));
  // The checks below dereference the result, so an empty one must stop the test. 30000 over 1001
  // is about 29.97; an integer division would give 29 and fail.
  ASSERT_TRUE(h);
  EXPECT_EQ(h->frame_count, 100u);
  EXPECT_EQ(h->width, 1280u);
  EXPECT_DOUBLE_EQ(h->fps(), 30000.0 / 1001.0);
}

// Mixes CRLF and LF line ends, and closes with a video line whose id is 0x0. Were that line
// counted as audio, the row with 0x1, 0x7d1 and 0x3 would gain a front pair.
std::string listing(std::initializer_list<const char*> ids) {
  std::string s = "Input #0, bink, from 'x.bik':\r\n  Duration: 00:00:10.00\n";
  int n = 0;
  for (const char* id : ids)
    s += kq::format("  Stream #0:{}{}: Audio: binkaudio_rdft, 48000 Hz, stereo\r\n", ++n, id);
  return s + "  Stream #0:0[0x0]: Video: binkvideo\n";
}

TEST(MovieAudioChoice, ProbeIdsToFilterTable) {
  struct Case {
    std::string text;
    std::optional<std::string> filter;
  };
  // Channels are numbered through the merged inputs: ids 0 and 3 take two each, 1, 2 and 2001 one
  // each, so 0 and 0x7d1 give FL=c0, FR=c1, FC=c2. Ids are hex in the listing and decimal in the
  // filter. Fewer than two usable tracks give no filter.
  const Case cases[] = {
      {listing({"[0x0]", "[0x1]", "[0x2]", "[0x3]"}),
       "[0:a:i:0][0:a:i:1][0:a:i:2][0:a:i:3]amerge=inputs=4,pan=5.1|FL=c0|FR=c1|FC=c2|LFE=c3|BL=c4|"
       "BR=c5[mix]"},
      {listing({"[0x0]", "[0x7d1]"}),
       "[0:a:i:0][0:a:i:2001]amerge=inputs=2,pan=5.1|FL=c0|FR=c1|FC=c2[mix]"},
      // 2001 takes the centre over 1.
      {listing({"[0x1]", "[0x7d1]", "[0x3]"}),
       "[0:a:i:2001][0:a:i:3]amerge=inputs=2,pan=5.1|FC=c0|BL=c1|BR=c2[mix]"},
      // A track listed twice takes part once.
      {listing({"[0x0]", "[0x0]"}), std::nullopt},
      {listing({"[0x0]", "[0x7]"}), std::nullopt},
      {listing({"[0x5]", "[0x6]"}), std::nullopt},
      {listing({"[0x2]"}), std::nullopt},
      // Unreadable ids skip their line: empty, a lone sign, not hex, too wide.
      {listing({"[0x]", "[0x+]", "[0xzz]", "[0x100000000]", "[0x+3]"}), std::nullopt},
      {listing({"[0x]", "[0x+0]", "[0x+3]"}),
       "[0:a:i:0][0:a:i:3]amerge=inputs=2,pan=5.1|FL=c0|FR=c1|BL=c2|BR=c3[mix]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(audio_mix_filter(probe_audio_stream_ids(c.text)), c.filter) << c.text;
}

TEST(MovieAudioChoice, IdsKeepLineOrderAndOnlyAudioLines) {
  // The repeated 3 stays in the list, since dropping it is left to the filter step. The last line
  // has no line end and must still be read.
  const std::string text =
      "Stream #0:0[0x9]: Video: x\nStream #0:1[0x3]: Audio: y\nno id: Audio: z\nStream #0:2[0x0]: "
      "Audio: w\n"
      "Stream #0:3[0x3]: Audio: v";
  EXPECT_EQ(probe_audio_stream_ids(text), (std::vector<std::uint32_t>{3, 0, 3}));
}

TEST(MovieCommandLines, ArgumentVectors) {
  // The blank in the path shows that it stays one argument, without quotes or escapes.
  const std::filesystem::path m = "/data/Movies/a b.bik";
  EXPECT_EQ(video_decoder_args(m),
            (std::vector<std::string>{"-v", "error", "-i", "/data/Movies/a b.bik", "-an", "-f",
                                      "rawvideo", "-pix_fmt", "rgba", "-"}));
  EXPECT_EQ(probe_args(m),
            (std::vector<std::string>{"-hide_banner", "-i", "/data/Movies/a b.bik"}));
  EXPECT_EQ(audio_decoder_args(m, std::nullopt),
            (std::vector<std::string>{"-v", "error", "-i", "/data/Movies/a b.bik", "-vn", "-f",
                                      "s16le", "-ac", "2", "-ar", "48000", "-"}));
  EXPECT_EQ(
      audio_decoder_args(m, "F"),
      (std::vector<std::string>{"-v", "error", "-i", "/data/Movies/a b.bik", "-filter_complex", "F",
                                "-map", "[mix]", "-f", "s16le", "-ac", "2", "-ar", "48000", "-"}));
}

}  // namespace
}  // namespace kq::alpha::movie
