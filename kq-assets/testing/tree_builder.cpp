/*
 * Builds tree files from records of varying length. `tree_record_bytes` joins filler header words,
 * vertices, indices, material records and a placement block, and `tree_file` puts finished records
 * into one "tree" leaf. `PlacementSpec::fill_sizes` derives the size fields that `placement_bytes`
 * writes as they stand, so it has to run first unless they are set by hand. `MsbBitWriter` packs
 * bit fields into 32-bit words.
 */
#include "kq-assets/testing/tree_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

// Bits go in from the highest of `width` down, filling each word from bit 31, so a value may
// straddle two words. Putting 5 in 3 bits into an empty writer gives 0xA0000000. Bits of `value`
// above `width` are dropped; `width` may be at most 64.
MsbBitWriter& MsbBitWriter::put(std::uint64_t value, std::uint32_t width) {
  for (std::uint32_t i = width; i-- > 0;) {
    if (bits_ % 32 == 0) words_.push_back(0);
    if ((value >> i) & 1) words_.back() |= 1u << (31 - bits_ % 32);
    ++bits_;
  }
  return *this;
}

std::vector<std::uint8_t> MsbBitWriter::bytes(std::uint32_t extra_words) const {
  ByteWriter w;
  for (auto v : words_) w.u32(v);
  for (std::uint32_t i = 0; i < extra_words; ++i) w.u32(0);
  return w.take();
}

// Needs `widths` and `axes` filled in, with `depth` a valid row of `widths`.
void PlacementSpec::fill_sizes(std::uint32_t depth) {
  split_total = 0;
  for (std::uint32_t level = 0; level < depth; ++level) {
    // A level has twice the splits of the one above. Axis widths of 10 and then 12 give 10 + 2 *
    // 12 = 34 for depth 2.
    split_total += (1u << level) * widths[21][axes[level]];
  }
  single_size = 8 + widths[depth][0] + widths[depth][1] + widths[depth][2];
  single_minus_one = single_size - 1;
}

std::vector<std::uint8_t> placement_bytes(const PlacementSpec& p) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(p.stream.size())).raw(p.stream).u32(p.bit_count);
  for (float v : p.box_min) w.f32(v);
  for (float v : p.box_max) w.f32(v);
  w.u32(0xAAAAAAAAu);
  w.u32(p.total).u32(p.singles).u32(p.pairs).u32(p.split_total);
  w.u32(p.single_minus_one).u32(p.single_size).u32(p.pair_width);
  for (const auto& t : p.widths) w.u32(t[0]).u32(t[1]).u32(t[2]);
  for (auto a : p.axes) w.u32(a);
  return w.take();
}

std::vector<std::uint8_t> material_record_bytes(const std::vector<std::uint32_t>& textures) {
  ByteWriter w;
  w.u32(11);
  for (int i = 0; i < 25; ++i) w.f32(static_cast<float>(i));
  w.u16(3).u16(static_cast<std::uint16_t>(textures.size()));
  for (auto t : textures) w.u32(t);
  w.u32(0x7EC4).u32(99);
  return w.take();
}

std::vector<std::uint8_t> tree_record_bytes(std::uint32_t id, std::uint32_t vertices,
                                            const std::vector<std::uint16_t>& indices,
                                            const PlacementSpec& placement) {
  ByteWriter w;
  // The single byte leaves the fields after it off 4-byte alignment, starting at offset 17.
  w.u32(id).u32(1).u32(2).u32(3).u8(0x5A).u32(4).u32(5).u32(6);
  for (std::uint32_t i = 0; i < 24; ++i) w.u32(100 + i);
  w.u32(7).u32(8).u32(9);
  w.u32(vertices).u32(static_cast<std::uint32_t>(indices.size()));
  for (std::uint32_t v = 0; v < vertices; ++v) {
    for (std::uint32_t k = 0; k < 5; ++k) w.u32(v * 10 + k);
  }
  for (auto i : indices) w.u16(i);
  // Without vertices the first material record is left out, while the second, with no textures, is
  // still written.
  if (vertices != 0) w.raw(material_record_bytes({0x1111}));
  w.raw(material_record_bytes({}));
  w.raw(placement_bytes(placement));
  return w.take();
}

std::vector<std::uint8_t> tree_file(const std::vector<std::vector<std::uint8_t>>& records,
                                    std::uint32_t version,
                                    const std::vector<std::uint8_t>& trailing) {
  ByteWriter w;
  // Records follow each other with no offsets or lengths, so finding one means parsing those
  // before it. `trailing` is not in the count.
  w.u32(version).u32(static_cast<std::uint32_t>(records.size()));
  for (const auto& r : records) w.raw(r);
  w.raw(trailing);
  return build_ucfx({ucfx_leaf("tree", w.take())});
}

}  // namespace kq::assets::testing
