#pragma once
// Builds tree files for tests: an MSB-first bit writer for the placement stream, the stream's
// header, material records and whole tree records.
#include <array>
#include <cstdint>
#include <vector>

namespace kq::assets::testing {

// Bits written most significant first into 32-bit little-endian words: bit k is bit
// 31 - (k mod 32) of word k / 32.
class MsbBitWriter {
 public:
  MsbBitWriter& put(std::uint64_t value, std::uint32_t width);
  std::uint64_t bit_count() const { return bits_; }
  // The words as bytes, padded with zero bits to a whole word (plus `extra_words` more).
  std::vector<std::uint8_t> bytes(std::uint32_t extra_words = 0) const;

 private:
  std::vector<std::uint32_t> words_;
  std::uint64_t bits_ = 0;
};

struct PlacementSpec {
  std::vector<std::uint8_t> stream;  // its length is the L field
  std::uint32_t bit_count = 0;
  std::array<float, 3> box_min{}, box_max{};
  std::uint32_t total = 0, singles = 0, pairs = 0, split_total = 0;
  std::uint32_t single_minus_one = 0, single_size = 0, pair_width = 0;
  std::array<std::array<std::uint32_t, 3>, 22> widths{};  // 21 leaf triples, then split widths
  std::array<std::uint32_t, 21> axes{};

  // Fills split_total and the two single-size check values from the widths and axes for a
  // tree of 2^depth cells.
  void fill_sizes(std::uint32_t depth);
};
std::vector<std::uint8_t> placement_bytes(const PlacementSpec& p);

// A material record: first value, 25 constants, flags, the texture hashes, technique, last.
std::vector<std::uint8_t> material_record_bytes(const std::vector<std::uint32_t>& textures);

// One tree record with `vertices` five-word vertices and the given indices.
std::vector<std::uint8_t> tree_record_bytes(std::uint32_t id, std::uint32_t vertices,
                                            const std::vector<std::uint16_t>& indices,
                                            const PlacementSpec& placement);
// A UCFX file with one "tree" section holding the version, the count and the records.
std::vector<std::uint8_t> tree_file(const std::vector<std::vector<std::uint8_t>>& records,
                                    std::uint32_t version = 3,
                                    const std::vector<std::uint8_t>& trailing = {});

}  // namespace kq::assets::testing
