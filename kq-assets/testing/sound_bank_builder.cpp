/*
 * Lays out sound bank bytes from `BankEntry` values: a 24-byte header, a table of 36-byte entries
 * and, for a resident bank, the sample data behind the table. `pcm_entry` turns samples into an
 * entry with matching lengths, `pcm_bank_data` or `stream_bank_data` makes the section, and
 * `bank_file` wraps it. A streamed bank has a 16-character file name between header and table, and
 * its entries' `data` is not written.
 */
#include "kq-assets/testing/sound_bank_builder.hpp"

#include <algorithm>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

namespace {

// One channel and codec 2 give 0x20100 in the second word. The twelve zeros put `extra` at offset
// 32.
void entry(ByteWriter& w, const BankEntry& e) {
  w.u32(e.id).u32(e.channels << 8 | e.codec << 16).u32(e.sample_rate).u32(e.length);
  w.u32(e.frames_or_decoded).zeros(12).u32(e.extra);
}

}  // namespace

BankEntry pcm_entry(std::uint32_t id, std::uint32_t channels, std::uint32_t rate,
                    const std::vector<std::int16_t>& samples) {
  BankEntry e;
  e.id = id;
  e.channels = channels;
  e.sample_rate = rate;
  ByteWriter w;
  for (std::int16_t v : samples) w.u16(static_cast<std::uint16_t>(v));
  e.data = w.take();
  e.length = static_cast<std::uint32_t>(e.data.size());
  // Eight samples over two channels are 4 frames. The lower bound of 1 keeps a channel count of 0
  // from dividing by zero.
  e.frames_or_decoded = static_cast<std::uint32_t>(samples.size() / std::max<std::uint32_t>(channels, 1));
  return e;
}

std::vector<std::uint8_t> pcm_bank_data(const std::vector<BankEntry>& entries,
                                        std::int64_t entry_word) {
  ByteWriter w;
  w.u32(29).u32(0xC0FFEE).u32(entry_word < 0 ? static_cast<std::uint32_t>(entries.size())
                                             : static_cast<std::uint32_t>(entry_word));
  w.zeros(12);
  for (const auto& e : entries) entry(w, e);
  for (const auto& e : entries) w.raw(e.data);
  return w.take();
}

std::vector<std::uint8_t> stream_bank_data(const std::string& stream_file,
                                           const std::vector<BankEntry>& entries,
                                           std::int64_t entry_word) {
  ByteWriter w;
  w.u32(29).u32(0xC0FFEE).u32(entry_word < 0 ? 0x10000u | static_cast<std::uint32_t>(entries.size())
                                             : static_cast<std::uint32_t>(entry_word));
  w.zeros(12);
  // Cutting the name first keeps the unsigned padding count, 16 minus its size, from wrapping.
  std::string name = stream_file.substr(0, 16);
  w.text(name).zeros(16 - name.size());
  for (const auto& e : entries) entry(w, e);
  return w.take();
}

std::vector<std::uint8_t> bank_file(const std::vector<std::uint8_t>& data) {
  return build_ucfx({ucfx_leaf("data", data)});
}

}  // namespace kq::assets::testing
