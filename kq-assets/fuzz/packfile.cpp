// Packfiles: the header, the section headers and their fixups, the class of every object a
// virtual fixup names, and the three clip decoders run over each section.
#include "kq-assets/anim/animation.hpp"
#include "kq-assets/anim/animation_compressed.hpp"
#include "kq-assets/anim/havok.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto packfile = read_packfile(kq::testing::fuzz_bytes(data, size));
  const auto* p = kq::testing::value_or_texts(packfile);
  if (!p) return 0;
  (void)class_name_at(*p, p->contents_class_section, p->contents_class_offset);
  for (std::uint32_t s = 0; s < p->sections.size(); ++s) {
    const auto& section = p->sections[s];
    for (const auto& v : section.virtual_fixups) (void)class_name_at(*p, s, v.object);
    for (const auto& l : section.local_fixups) (void)section.local_target(l.source);
    for (const auto& g : section.global_fixups) (void)section.global_target(g.source);
    for (const auto& v : section.virtual_fixups) {
      (void)kq::testing::value_or_texts(decode_interleaved_clip(section, v.object, 3));
      (void)kq::testing::value_or_texts(decode_delta_clip(section, v.object, 3));
      (void)kq::testing::value_or_texts(decode_wavelet_clip(section, v.object, 3));
    }
  }
  return 0;
}
