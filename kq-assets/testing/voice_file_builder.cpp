/*
 * Writes a sound definitions section front to back, then fills in the two header words that depend
 * on where the entries and the offset table end.
 */
#include "kq-assets/testing/voice_file_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"

namespace kq::assets::testing {

std::vector<std::uint8_t> voice_definitions_data(std::uint32_t file_id,
                                                 const std::vector<std::vector<std::uint8_t>>& entries,
                                                 const std::vector<std::uint8_t>& region, std::uint32_t base,
                                                 std::uint32_t index_end) {
  ByteWriter w;
  w.u32(29).u32(file_id).u16(static_cast<std::uint16_t>(entries.size())).u16(0).u32(0);
  w.u32(base).u32(0).u32(0).u32(index_end);
  // The header above takes 32 bytes, so `base` must be at least 32: a smaller one wraps the
  // unsigned subtraction.
  w.zeros(base - 32);
  std::vector<std::uint32_t> offsets;
  for (const auto& e : entries) {
    // Counted from `base`, so the first entry has offset 0.
    offsets.push_back(static_cast<std::uint32_t>(w.size() - base));
    w.raw(e);
  }
  const auto table = static_cast<std::uint32_t>(w.size());
  for (auto o : offsets) w.u32(o);
  const auto index_start = static_cast<std::uint32_t>(w.size());
  w.raw(region);
  auto d = w.take();
  patch_u32(d, 20, table);
  patch_u32(d, 24, index_start);
  return d;
}

}  // namespace kq::assets::testing
