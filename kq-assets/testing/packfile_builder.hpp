#pragma once
// Builds small Havok packfiles for tests: sections with their data, local, global and virtual
// fixups, and class names, laid out as the reader expects (4-byte little-endian pointers).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::assets::testing {

// Little-endian appends and patches over a byte list.
struct LeWriter {
  std::vector<uint8_t> bytes;

  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
  uint32_t u8(uint8_t v);
  uint32_t u16(uint16_t v);
  uint32_t u32(uint32_t v);
  uint32_t f32(float v);
  uint32_t raw(const std::vector<uint8_t>& b);
  uint32_t text(std::string_view s, bool nul = true);
  uint32_t zeros(uint32_t n);
  void align(uint32_t n);
  void patch_u32(uint32_t at, uint32_t v);
  void patch_f32(uint32_t at, float v);
};

class PackfileBuilder {
 public:
  struct Section {
    std::string tag;
    LeWriter data;
    std::vector<std::array<uint32_t, 2>> local;
    std::vector<std::array<uint32_t, 3>> global;
    std::vector<std::array<uint32_t, 3>> virtuals;
    // Raw bytes appended after each table's entries (padding entries, stray bytes).
    std::vector<uint8_t> local_tail, global_tail, virtual_tail;
    // When set, the seven header words (data start, local, global, virtual, exports, imports,
    // end) are written as given instead of computed.
    std::optional<std::array<uint32_t, 7>> header_words;
  };

  uint32_t magic1 = 0x57E0E057u;
  uint32_t magic2 = 0x10C0C010u;
  uint32_t user_tag = 0;
  uint32_t file_version = 5;
  std::array<uint8_t, 4> layout{4, 1, 0, 1};
  std::optional<uint32_t> section_count;  // the header's count; the real count when unset
  uint32_t contents_section = 0;
  uint32_t contents_offset = 0;
  uint32_t contents_class_section = 0;
  uint32_t contents_class_offset = 0;
  std::string contents_version = "Havok-5.5.0-r1";
  uint32_t flags = 0;
  uint32_t pad = 0;

  uint32_t add_section(std::string tag);
  Section& section(uint32_t s) { return sections_.at(s); }
  LeWriter& data(uint32_t s) { return sections_.at(s).data; }

  void local_fixup(uint32_t s, uint32_t source, uint32_t destination);
  void global_fixup(uint32_t s, uint32_t source, uint32_t section, uint32_t offset);
  void virtual_fixup(uint32_t s, uint32_t object, uint32_t class_section, uint32_t class_offset);

  // The offset of `name` (NUL-terminated) in the class-name section, made on first use as a
  // new section "__classnames__"; each name is written once.
  uint32_t class_name(std::string_view name);
  uint32_t class_section();
  // Names the class of the object at `object` of section `s`.
  void set_class(uint32_t s, uint32_t object, std::string_view name);
  // A pointer field at `source` of section `s` to (`section`, `offset`): a local fixup when
  // both are the same section, else a global one.
  void pointer(uint32_t s, uint32_t source, uint32_t section, uint32_t offset);
  // The contents object and its class from the class's virtual fixup.
  void set_contents(uint32_t s, uint32_t offset);

  std::vector<uint8_t> build() const;

 private:
  std::vector<Section> sections_;
  std::optional<uint32_t> class_section_;
  std::vector<std::pair<std::string, uint32_t>> names_;
};

}  // namespace kq::assets::testing
