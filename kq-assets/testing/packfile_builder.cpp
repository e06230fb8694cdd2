/*
 * Collects the parts of a packfile in memory and turns them into bytes in one pass. LeWriter
 * appends values low byte first and returns the offset where each began, which callers keep for
 * later patches and fixups. PackfileBuilder keeps a list of sections addressed by index, each with
 * its own data and three fixup lists whose offsets count from that section's data start. Sections,
 * data and fixups come first, then set_contents, then build, which lays everything out without
 * changing the builder.
 */
#include "kq-assets/testing/packfile_builder.hpp"

#include <bit>
#include <cstring>

namespace kq::assets::testing {

uint32_t LeWriter::u8(uint8_t v) {
  uint32_t at = size();
  bytes.push_back(v);
  return at;
}
uint32_t LeWriter::u16(uint16_t v) {
  uint32_t at = size();
  bytes.push_back(static_cast<uint8_t>(v));
  bytes.push_back(static_cast<uint8_t>(v >> 8));
  return at;
}
uint32_t LeWriter::u32(uint32_t v) {
  uint32_t at = size();
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return at;
}
uint32_t LeWriter::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
uint32_t LeWriter::raw(const std::vector<uint8_t>& b) {
  uint32_t at = size();
  bytes.insert(bytes.end(), b.begin(), b.end());
  return at;
}
uint32_t LeWriter::text(std::string_view s, bool nul) {
  uint32_t at = size();
  bytes.insert(bytes.end(), s.begin(), s.end());
  if (nul) bytes.push_back(0);
  return at;
}
uint32_t LeWriter::zeros(uint32_t n) {
  uint32_t at = size();
  bytes.resize(bytes.size() + n, 0);
  return at;
}
// Padding counts from the start of this writer, so 20 bytes aligned to 16 gain 12 zeros. `n` must
// not be zero, since it is the divisor.
void LeWriter::align(uint32_t n) {
  while (bytes.size() % n != 0) bytes.push_back(0);
}
// A patch that reaches past the end grows the list with zeros first: patching at 10 in an 8-byte
// list leaves 14 bytes.
void LeWriter::patch_u32(uint32_t at, uint32_t v) {
  if (bytes.size() < static_cast<size_t>(at) + 4) bytes.resize(static_cast<size_t>(at) + 4, 0);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void LeWriter::patch_f32(uint32_t at, float v) { patch_u32(at, std::bit_cast<uint32_t>(v)); }

uint32_t PackfileBuilder::add_section(std::string tag) {
  Section s;
  s.tag = std::move(tag);
  // Growing the list can move the sections, so a reference from section() or data() must not be
  // kept across a call that adds one, including the first class_section().
  sections_.push_back(std::move(s));
  return static_cast<uint32_t>(sections_.size() - 1);
}

void PackfileBuilder::local_fixup(uint32_t s, uint32_t source, uint32_t destination) {
  sections_.at(s).local.push_back({source, destination});
}
void PackfileBuilder::global_fixup(uint32_t s, uint32_t source, uint32_t section,
                                   uint32_t offset) {
  sections_.at(s).global.push_back({source, section, offset});
}
void PackfileBuilder::virtual_fixup(uint32_t s, uint32_t object, uint32_t class_section,
                                    uint32_t class_offset) {
  sections_.at(s).virtuals.push_back({object, class_section, class_offset});
}

uint32_t PackfileBuilder::class_section() {
  if (!class_section_) class_section_ = add_section("__classnames__");
  return *class_section_;
}

uint32_t PackfileBuilder::class_name(std::string_view name) {
  for (const auto& [n, at] : names_) {
    if (n == name) return at;
  }
  uint32_t at = data(class_section()).text(name);
  names_.emplace_back(std::string(name), at);
  return at;
}

void PackfileBuilder::set_class(uint32_t s, uint32_t object, std::string_view name) {
  uint32_t at = class_name(name);
  virtual_fixup(s, object, class_section(), at);
}

void PackfileBuilder::pointer(uint32_t s, uint32_t source, uint32_t section, uint32_t offset) {
  if (s == section) local_fixup(s, source, offset);
  else global_fixup(s, source, section, offset);
}

// Call this after set_class for the same object, because the class is looked up in the virtual
// fixups present now. With no match the class fields keep their values; with several, the last one
// wins.
void PackfileBuilder::set_contents(uint32_t s, uint32_t offset) {
  contents_section = s;
  contents_offset = offset;
  for (const auto& v : sections_.at(s).virtuals) {
    if (v[0] == offset) {
      contents_class_section = v[1];
      contents_class_offset = v[2];
    }
  }
}

std::vector<uint8_t> PackfileBuilder::build() const {
  LeWriter w;
  w.u32(magic1);
  w.u32(magic2);
  w.u32(user_tag);
  w.u32(file_version);
  for (uint8_t b : layout) w.u8(b);
  w.u32(section_count.value_or(static_cast<uint32_t>(sections_.size())));
  w.u32(contents_section);
  w.u32(contents_offset);
  w.u32(contents_class_section);
  w.u32(contents_class_offset);
  // Exactly 16 bytes are written: a shorter version is padded with NULs, and one of 16 characters
  // or more has no terminator.
  std::string version = contents_version.substr(0, 16);
  version.resize(16, '\0');
  w.text(version, false);
  w.u32(flags);
  w.u32(pad);
  const uint32_t headers = w.size();
  // The 48-byte headers are reserved as zeros and filled in the loop, since a section's offsets
  // are known only after its data and tables are written.
  w.zeros(48 * static_cast<uint32_t>(sections_.size()));
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    const uint32_t h = headers + 48 * static_cast<uint32_t>(i);
    // Starting on a 16-byte file boundary makes alignment done inside the section's own data hold
    // in the file too.
    w.align(16);
    const uint32_t start = w.size();
    w.raw(s.data.bytes);
    const uint32_t local = w.size() - start;
    for (const auto& f : s.local) {
      w.u32(f[0]);
      w.u32(f[1]);
    }
    w.raw(s.local_tail);
    const uint32_t global = w.size() - start;
    for (const auto& f : s.global) {
      for (uint32_t v : f) w.u32(v);
    }
    w.raw(s.global_tail);
    const uint32_t virt = w.size() - start;
    for (const auto& f : s.virtuals) {
      for (uint32_t v : f) w.u32(v);
    }
    w.raw(s.virtual_tail);
    const uint32_t end = w.size() - start;
    // The start is a file offset and the other words are relative to it. With 20 data bytes, one
    // local and one virtual fixup they are 20, 28, 28 and 40; the repeated end leaves exports and
    // imports empty.
    std::array<uint32_t, 7> words{start, local, global, virt, end, end, end};
    if (s.header_words) words = *s.header_words;
    std::string tag = s.tag.substr(0, 20);
    tag.resize(20, '\0');
    std::memcpy(w.bytes.data() + h, tag.data(), 20);
    for (int k = 0; k < 7; ++k) w.patch_u32(h + 20 + 4 * k, words[k]);
  }
  return std::move(w.bytes);
}

}  // namespace kq::assets::testing
