/*
 * Takes a packed vertex declaration through to decoded values and triangles. Small builders write
 * little-endian bytes, and the tests feed them to the parser, the per-type decoder, the strided
 * stream reader, the renderer layout mapping and the strip converter. The larger tests are tables
 * whose rows pair an input with the expected value, or with the expected error and its text. The
 * scatter test at the end combines these parts: one batch holds elements, a stream and strip
 * indices, and yields positions and triangles.
 */
#include "kq-assets/model/vertex.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "kq-assets/model/strip.hpp"

namespace kq::assets {
namespace {

using E = VertexDeclError;

// The members stand in the order of the bytes in a record: two 16-bit words, then four single
// bytes, 8 in all. Type and usage are plain numbers, so a row can hold a value the parser refuses,
// such as type 18 or usage 14.
struct Record {
  std::uint16_t stream, offset;
  std::uint8_t type, method, usage, usage_index;
};

// Splits the two words low byte first by shifting, so the output is the same on a host of either
// byte order; offset 252 becomes FC 00. No end record is added, so a caller that wants a complete
// declaration must pass kEnd last.
std::vector<std::uint8_t> decl(std::initializer_list<Record> records) {
  std::vector<std::uint8_t> out;
  for (const auto& r : records) {
    out.insert(out.end(), {static_cast<std::uint8_t>(r.stream), static_cast<std::uint8_t>(r.stream >> 8),
                           static_cast<std::uint8_t>(r.offset), static_cast<std::uint8_t>(r.offset >> 8),
                           r.type, r.method, r.usage, r.usage_index});
  }
  return out;
}
constexpr Record kEnd = {0xFF, 0, 17, 0, 0, 0};

TEST(ReadVertexDeclaration, Lengths) {
  // An end record alone is a valid, empty declaration; the end record never shows up as an
  // element.
  EXPECT_EQ(read_vertex_declaration(decl({kEnd})), std::vector<VertexElement>{});
  // Zero bytes is a whole number of records, so the complaint is the absent end and not the
  // length.
  EXPECT_EQ(read_vertex_declaration({}).error(), E{E::MissingEnd{}});

  // Fills the declaration to its limit: 64 elements at offsets 0, 4, ... 252 with usage indices 0
  // to 63, then the end record, which counts towards the 65. That makes 65 x 8 = 520 bytes.
  std::vector<std::uint8_t> full;
  for (int i = 0; i < 64; ++i) {
    auto r = decl({{0, static_cast<std::uint16_t>(i * 4), 0, 0, 5, static_cast<std::uint8_t>(i)}});
    full.insert(full.end(), r.begin(), r.end());
  }
  auto end = decl({kEnd});
  full.insert(full.end(), end.begin(), end.end());
  ASSERT_EQ(full.size(), 520u);
  auto r = read_vertex_declaration(full);
  ASSERT_TRUE(r.has_value()) << kq::display(r.error());
  EXPECT_EQ(r->size(), 64u);
  // The members of VertexElement are in another order than the record's bytes: stream, offset,
  // usage index, type, usage. For i = 63 the offset is 63 x 4 = 252.
  EXPECT_EQ((*r)[63], (VertexElement{0, 252, 63, DeclType::Float1, DeclUsage::TexCoord}));

  // A 66th record goes over the limit. It also follows an end record, so this shows that the count
  // is reported ahead of trailing records.
  full.insert(full.end(), end.begin(), end.end());
  EXPECT_EQ(read_vertex_declaration(full).error(), E{E::TooManyElements{}});
  EXPECT_EQ(kq::display(E{E::TooManyElements{}}), "declaration has more than 65 records");
  // 524 = 65 x 8 + 4 leaves half a record over, which is refused although a complete declaration
  // stands in front of it.
  full.resize(524);
  EXPECT_EQ(read_vertex_declaration(full).error(), E{E::DeclLength{524}});
  auto twelve = read_vertex_declaration(std::vector<std::uint8_t>(12));
  EXPECT_EQ(twelve.error(), E{E::DeclLength{12}});
  // The length is printed in hexadecimal, so 12 reads 0xc.
  EXPECT_EQ(kq::display(twelve.error()), "declaration is 0xc bytes, not a whole number of records");
}

TEST(ReadVertexDeclaration, RecordChecksInOrder) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    E error;
    const char* text;
  };
  // Two rows carry two faults each to fix the order of the checks. Type 18 comes with method 1 and
  // is reported as the type; method 1 comes with usage 14 and is reported as the method. In the
  // type 18 row element 0 is good, so the error must name index 1.
  const Case cases[] = {
      {decl({kEnd, {0, 0, 2, 0, 0, 0}}), E::TrailingElements{},
       "declaration has records after its end record"},
      {decl({{0, 0, 2, 0, 0, 0}}), E::MissingEnd{}, "declaration has no end record"},
      {decl({{0, 0, 2, 0, 3, 0}, {0, 12, 18, 1, 0, 0}, kEnd}), E::UnknownType{1, 18},
       "element 1 has unknown type 18"},
      {decl({{0, 0, 2, 1, 14, 0}, kEnd}), E::UnsupportedMethod{0, 1},
       "element 0 uses tessellation method 1"},
      {decl({{0, 0, 2, 0, 14, 0}, kEnd}), E::UnknownUsage{0, 14}, "element 0 has unknown usage 14"},
  };
  for (const auto& c : cases) {
    auto r = read_vertex_declaration(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << kq::debug(r.error());
    EXPECT_EQ(kq::display(r.error()), c.text);
  }
  // The end record is known by its stream alone.
  auto odd_end = read_vertex_declaration(decl({{1, 4, 2, 0, 3, 0}, {0xFF, 9, 99, 7, 99, 3}}));
  // Type 99, method 7 and usage 99 raise no error here, so the checks on ordinary records must not
  // be applied to the end record.
  ASSERT_TRUE(odd_end.has_value());
  EXPECT_EQ(*odd_end,
            std::vector<VertexElement>({{1, 4, 0, DeclType::Float3, DeclUsage::Normal}}));
}

// Takes 32-bit values so that signed and unsigned rows can share it: -32768 and 65535 both fit,
// and only the low 16 bits are written. For example, -5 becomes FB FF.
std::vector<std::uint8_t> le16(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> out;
  for (auto v : values) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}
// Low byte first as well: 1.5f has the bits 3FC00000 and becomes 00 00 C0 3F.
std::vector<std::uint8_t> le32(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (auto v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return out;
}
// Lets floats be compared by their bits. With == the expected -0.0f would also match +0.0f, and a
// lost sign would go unnoticed.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(DecodeVertexValue, OneRowPerType) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    DeclType type;
    std::vector<std::uint8_t> bytes;
    VertexValue value;
  };
  // Components that a type lacks are filled from (0, 0, 0, 1), so Float1 of 1.5 gives {1.5, 0, 0,
  // 1}. D3dColor is stored blue first, hence the first and third bytes change places. The signed
  // normalized types divide by 32767, which would take -32768 slightly below -1, so that result is
  // clamped; -32767 reaches -1 exactly.
  const Case cases[] = {
      {DeclType::Float1, le32({bits(1.5f)}), {1.5f, 0, 0, 1}},
      {DeclType::Float2, le32({bits(1.5f), bits(-2.0f)}), {1.5f, -2.0f, 0, 1}},
      {DeclType::Float3, le32({bits(1), bits(2), bits(3)}), {1, 2, 3, 1}},
      {DeclType::Float4, le32({bits(1), bits(2), bits(3), bits(4)}), {1, 2, 3, 4}},
      {DeclType::D3dColor, {0x10, 0x20, 0x30, 0x40},
       {0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x40 / 255.0f}},
      {DeclType::UByte4, {0, 1, 128, 255}, {0, 1, 128, 255}},
      {DeclType::Short2, le16({-5, 300}), {-5, 300, 0, 1}},
      {DeclType::Short4, le16({-32768, 32767, 0, -1}), {-32768, 32767, 0, -1}},
      {DeclType::UByte4N, {0, 51, 255, 17}, {0, 0.2f, 1, 17 / 255.0f}},
      {DeclType::Short2N, le16({-32768, 32767}), {-1, 1, 0, 1}},
      {DeclType::Short4N, le16({-32767, -16384, 1, 0}), {-1, -16384 / 32767.0f, 1 / 32767.0f, 0}},
      {DeclType::UShort2N, le16({65535, 0}), {1, 0, 0, 1}},
      {DeclType::UShort4N, le16({65535, 1, 32768, 0}), {1, 1 / 65535.0f, 32768 / 65535.0f, 0}},
      // x = 1, y = 1023, z = 512; bits 30 and 31 set and ignored.
      {DeclType::UDec3, le32({0xC0000000u | 512u << 20 | 1023u << 10 | 1u}), {1, 1023, 512, 1}},
      // -512 clamps to -1, 511 is 1, -1 is -1/511.
      {DeclType::Dec3N, le32({0x3FFu << 20 | 511u << 10 | 512u}), {-1, 1, -1 / 511.0f, 1}},
      // 1.0, -2.0, infinity and the smallest subnormal.
      {DeclType::Float16x2, le16({0x3C00, 0xC000}), {1, -2, 0, 1}},
      {DeclType::Float16x4, le16({0x7C00, 0x0001, 0x8000, 0x3555}),
       {inf, 0x1p-24f, -0.0f, 0.333251953125f}},
      {DeclType::Unused, {}, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    const auto v = decode_vertex_value(c.type, c.bytes);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bits(v[i]), bits(c.value[i])) << kq::debug(c.type) << " component " << i
                                               << ": " << v[i] << " vs " << c.value[i];
    }
    // Ties the length of each row's input to the size table, so Unused must have size 0 and Dec3N
    // size 4.
    EXPECT_EQ(c.bytes.size(), decl_type_size(c.type)) << kq::debug(c.type);
  }
}

TEST(ReadVertexElement, FitsTheStride) {
  std::vector<std::uint8_t> data(100);
  // Each byte holds its own position, so a decoded value tells where it was read: vertex 2 at
  // offset 16 starts at 2 x 32 + 16 = 80.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  const VertexStream stream{data, 32};
  const VertexElement at16{0, 16, 0, DeclType::UByte4, DeclUsage::Color};
  auto r = read_vertex_element(stream, at16);
  ASSERT_TRUE(r.has_value());
  // Three whole vertices; the last 4 bytes are ignored.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[2], (VertexValue{80, 81, 82, 83}));

  EXPECT_TRUE(read_vertex_element(stream, {0, 16, 0, DeclType::Float4, DeclUsage::Position}));
  EXPECT_FALSE(read_vertex_element(stream, {0, 20, 0, DeclType::Float4, DeclUsage::Position}));
  // A stride of 0 is refused even for Unused, which takes no bytes and would pass a test of offset
  // plus size against the stride.
  EXPECT_FALSE(read_vertex_element({data, 0}, {0, 0, 0, DeclType::Unused, DeclUsage::Position}));
  EXPECT_FALSE(read_vertex_element({data, 0}, {0, 0, 0, DeclType::Float1, DeclUsage::Position}));
}

TEST(FindVertexElement, MatchesUsageAndIndexOnAnyStream) {
  const std::vector<VertexElement> elements = {
      {0, 0, 0, DeclType::Float3, DeclUsage::Position},
      {1, 0, 1, DeclType::Float2, DeclUsage::TexCoord},
      {0, 12, 1, DeclType::Float2, DeclUsage::TexCoord},
  };
  // The second and third elements both match; the earlier one wins, whatever its stream.
  EXPECT_EQ(find_vertex_element(elements, DeclUsage::TexCoord, 1), elements[1]);
  // TexCoord is present with index 1 only, so a match on usage alone is not enough.
  EXPECT_EQ(find_vertex_element(elements, DeclUsage::TexCoord, 0), std::nullopt);
}

TEST(StreamVertexLayout, MapsOneStream) {
  const std::vector<VertexElement> elements = {
      {0, 0, 0, DeclType::Float3, DeclUsage::Position},
      {1, 0, 0, DeclType::Short2, DeclUsage::Normal},  // other stream: not looked at
      {0, 12, 3, DeclType::Float2, DeclUsage::TexCoord},
      {0, 20, 0, DeclType::D3dColor, DeclUsage::Color},
  };
  auto r = stream_vertex_layout(elements, 0, 24);
  ASSERT_TRUE(r.has_value()) << kq::display(r.error());
  // The three elements cover bytes 0 to 11, 12 to 19 and 20 to 23, which fills the stride of 24
  // without a gap.
  EXPECT_EQ(*r, (VertexLayout{{{0, VertexFormat::Float3, Semantic::position()},
                               {12, VertexFormat::Float2, Semantic::tex_coord(3)},
                               {20, VertexFormat::D3dColor, Semantic::color()}},
                              24}));
}

TEST(StreamVertexLayout, Errors) {
  struct Case {
    std::vector<VertexElement> elements;
    std::uint16_t stream;
    std::uint32_t stride;
    E error;
    const char* text;
  };
  // Normal1 is refused, while the Normal0 of the last row gets as far as the layout check, so the
  // usage index matters as well as the usage. In that last row the position takes bytes 0 to 11
  // and the normal starts at 8, which is the overlap.
  const Case cases[] = {
      {{{0, 0, 0, DeclType::Float3, DeclUsage::Position}, {0, 12, 1, DeclType::Float3, DeclUsage::Normal}},
       0, 24, E::UnsupportedUsage{1, DeclUsage::Normal, 1},
       "element 1 has usage Normal1, which the renderer cannot express"},
      {{{0, 0, 0, DeclType::Short2, DeclUsage::Position}}, 0, 4,
       E::UnsupportedType{0, DeclUsage::Position, DeclType::Short2},
       "element 0 (Position) has no renderer equivalent for Short2"},
      // The usage is looked at before the type.
      {{{0, 0, 0, DeclType::Short2, DeclUsage::Fog}}, 0, 4, E::UnsupportedUsage{0, DeclUsage::Fog, 0},
       "element 0 has usage Fog0, which the renderer cannot express"},
      {{{0, 0, 0, DeclType::Float3, DeclUsage::Position}}, 2, 12, E::NoSuchStream{2},
       "stream 2 has no elements"},
      {{{1, 0, 0, DeclType::Float3, DeclUsage::Position}, {1, 8, 0, DeclType::Float3, DeclUsage::Normal}},
       1, 24, E::Layout{1, VertexLayoutError::Overlap{1}},
       "stream 1 layout: element 1 overlaps an earlier element"},
  };
  for (const auto& c : cases) {
    auto r = stream_vertex_layout(c.elements, c.stream, c.stride);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << kq::debug(r.error());
    EXPECT_EQ(kq::display(r.error()), c.text);
  }
  EXPECT_EQ(kq::debug(E{E::Layout{1, VertexLayoutError::Overlap{1}}}),
            "Layout { stream: 1, source: Overlap { index: 1 } }");
  // The layout error is the cause of `Layout`.
  EXPECT_EQ(kq::error_messages(E{E::Layout{1, VertexLayoutError::Overlap{1}}}),
            (std::vector<std::string>{"stream 1 layout: element 1 overlaps an earlier element",
                                      "element 1 overlaps an earlier element"}));
  // An error without a cause gives a list of one message.
  EXPECT_EQ(kq::error_messages(E{E::NoSuchStream{2}}),
            std::vector<std::string>{"stream 2 has no elements"});
  // Vertex count and size are printed in decimal but the two lengths in hexadecimal: 3 x 12 = 36
  // is 0x24, and 35 is 0x23.
  EXPECT_EQ(kq::display(E{E::StreamLength{3, 12, 36, 35}}),
            "3 vertices of 12 bytes need 0x24 bytes, got 0x23");
}

TEST(StripToTriangles, WindowsAndParity) {
  struct Case {
    std::vector<std::uint16_t> strip;
    std::uint32_t parity;
    std::vector<Triangle16> triangles;
  };
  // Every three neighbouring indices form a window, and odd windows swap their first two indices
  // to keep the winding: window 1 of 0 1 2 3 is (1, 2, 3) and comes out as {2, 1, 3}. A window
  // with a repeated index is dropped but still counts: in 0 1 2 2 3 4 windows 1 and 2 vanish, and
  // window 3 is odd, so it gives {3, 2, 4}. A starting parity of 1 turns the rule round.
  const Case cases[] = {
      {{0, 1, 2, 3}, 0, {{0, 1, 2}, {2, 1, 3}}},
      {{0, 1, 1, 2, 3}, 0, {{1, 2, 3}}},
      {{0, 1, 2, 2, 3, 4}, 0, {{0, 1, 2}, {3, 2, 4}}},
      {{0, 1, 2}, 1, {{1, 0, 2}}},
      {{0, 1}, 0, {}},
      {{}, 0, {}},
      {{5, 6, 5}, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_to_triangles(c.strip, c.parity), c.triangles);
}

TEST(ScatterOperations, PositionsAndStrip) {
  const std::vector<VertexElement> elements = {
      {0, 0, 1, DeclType::Float3, DeclUsage::Position},  // index 1: not the one looked for
      {0, 4, 0, DeclType::Float3, DeclUsage::Position},
  };
  // Two vertices of 16 bytes, each a filler 9 and then the position at offset 4. Reading the
  // element at offset 0 by mistake would put a 9 in the result.
  auto data = le32({bits(9), bits(1), bits(2), bits(3), bits(9), bits(4), bits(5), bits(6)});
  const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 4};
  const ScatterBatchView batch{elements, {data, 16}, indices};
  EXPECT_EQ(scatter_positions(batch), (std::vector<std::array<float, 3>>{{1, 2, 3}, {4, 5, 6}}));
  // The strip names vertices up to 4 although the stream holds two; the indices are returned
  // without regard to the vertex count.
  EXPECT_EQ(scatter_indices(batch), (std::vector<Triangle16>{{0, 1, 2}, {3, 2, 4}}));
  // An absent usage gives an empty result too, so a caller cannot tell it from an element that
  // does not fit.
  EXPECT_TRUE(scatter_vertex_element(batch, DeclUsage::Normal).empty());
  // An element that does not fit the stride gives nothing.
  const ScatterBatchView narrow{elements, {data, 12}, indices};
  // The position ends at 4 + 12 = 16, past the stride of 12.
  EXPECT_TRUE(scatter_positions(narrow).empty());
}

}  // namespace
}  // namespace kq::assets
