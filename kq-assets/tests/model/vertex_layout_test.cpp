/*
 * Tests the checks that a vertex layout must pass: it has elements, each fits in the stride, no
 * semantic repeats and no two elements overlap. Format sizes and the equality of semantics are
 * tested first, since the layout check depends on both. The table then pins which error wins when
 * an element has several faults.
 */
#include "kq-assets/model/vertex_layout.hpp"

#include <gtest/gtest.h>

namespace kq::assets {
namespace {

using F = VertexFormat;
using S = Semantic;
using E = VertexLayoutError;

TEST(VertexFormat, SizesByCode) {
  // The place in this list is the format's code. The loop runs to kVertexFormatCount, so a new
  // format needs its size added here too.
  const std::uint32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 4, 8};
  for (std::uint8_t code = 0; code < kVertexFormatCount; ++code) {
    EXPECT_EQ(vertex_format_size(static_cast<F>(code)), sizes[code]) << int(code);
  }
}

TEST(Semantic, TexCoordComparesItsSetOthersIgnoreIt) {
  EXPECT_EQ(S::tex_coord(0), S::tex_coord(0));
  EXPECT_NE(S::tex_coord(0), S::tex_coord(1));
  EXPECT_NE(S::position(), S::normal());
  // The set number of a normal is ignored, so it cannot be used to get a second normal past the
  // duplicate check.
  EXPECT_EQ((S{S::Kind::Normal, 3}), S::normal());
  EXPECT_EQ(kq::debug(S::tex_coord(3)), "TexCoord(3)");
  EXPECT_EQ(kq::display(S::blend_indices()), "BlendIndices");
}

TEST(CheckVertexLayout, Cases) {
  struct Case {
    const char* name;
    std::vector<LayoutElement> elements;
    std::uint32_t stride;
    // Empty for a layout that must be accepted.
    std::optional<E> error;
    const char* text;
  };
  // The colour at offset 14 ends at 14 + 4 = 18, past a stride of 16. Offset 0xFFFFFFFC plus 8
  // would wrap to 4 in 32 bits, so that row fails only if the sum is made without wrapping.
  // Elements may touch and need not be sorted by offset, but even one shared byte is an overlap.
  const Case cases[] = {
      {"empty", {}, 16, E{E::Empty{}}, "vertex layout has no elements"},
      {"position normal uv", {{0, F::Float3, S::position()}, {12, F::Float3, S::normal()},
                              {24, F::Float2, S::tex_coord(0)}},
       32, std::nullopt, nullptr},
      {"padding at the end", {{0, F::Float3, S::position()}}, 64, std::nullopt, nullptr},
      {"two texture sets", {{0, F::Float2, S::tex_coord(0)}, {8, F::Float2, S::tex_coord(1)}},
       16, std::nullopt, nullptr},
      {"repeated set", {{0, F::Float2, S::tex_coord(0)}, {8, F::Float2, S::tex_coord(0)}}, 16,
       E{E::DuplicateSemantic{S::tex_coord(0)}}, "semantic TexCoord(0) appears more than once"},
      {"colour past the stride", {{0, F::Float3, S::position()}, {14, F::D3dColor, S::color()}},
       16, E{E::OutOfStride{1, S::color(), 16}},
       "element 1 (Color) extends past the 16-byte stride"},
      {"overlap", {{0, F::Float3, S::position()}, {8, F::Float1, S::normal()}}, 16,
       E{E::Overlap{1}}, "element 1 overlaps an earlier element"},
      // Both faults at once: the repeated semantic is found first.
      {"repeat that also overlaps", {{0, F::Float3, S::normal()}, {4, F::Float3, S::normal()}}, 16,
       E{E::DuplicateSemantic{S::normal()}}, "semantic Normal appears more than once"},
      // The stride check of an element comes before its comparisons.
      {"overlap past the stride", {{0, F::Float4, S::position()}, {8, F::Float4, S::normal()}}, 16,
       E{E::OutOfStride{1, S::normal(), 16}}, "element 1 (Normal) extends past the 16-byte stride"},
      {"offset near the top", {{0xFFFFFFFCu, F::Float2, S::position()}}, 16,
       E{E::OutOfStride{0, S::position(), 16}}, nullptr},
      {"touching ranges", {{4, F::Float1, S::normal()}, {0, F::Float1, S::position()}}, 8,
       std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    auto r = check_vertex_layout(c.elements, c.stride);
    if (!c.error) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << kq::display(r.error());
      // An accepted layout keeps its elements in the order given, including the row whose offsets
      // are not ascending.
      EXPECT_EQ(r->elements, c.elements) << c.name;
      EXPECT_EQ(r->stride, c.stride) << c.name;
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), *c.error) << c.name << ": " << kq::debug(r.error());
    if (c.text) {
      EXPECT_EQ(kq::display(r.error()), c.text) << c.name;
    }
  }
}

// Fixes the debug text for the three shapes of error: named fields in braces, a single value in
// parentheses, and a bare name when there is no data.
TEST(CheckVertexLayout, DebugForms) {
  EXPECT_EQ(kq::debug(E{E::OutOfStride{1, S::tex_coord(2), 16}}),
            "OutOfStride { index: 1, semantic: TexCoord(2), stride: 16 }");
  EXPECT_EQ(kq::debug(E{E::DuplicateSemantic{S::color()}}), "DuplicateSemantic(Color)");
  EXPECT_EQ(kq::debug(E{E::Empty{}}), "Empty");
}

}  // namespace
}  // namespace kq::assets
