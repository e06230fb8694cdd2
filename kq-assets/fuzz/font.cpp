// Font files: the INFO, CHAR and MTRL sections, and every glyph lookup.
#include "kq-assets/table/font.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto font = read_font(kq::testing::fuzz_bytes(data, size));
  const auto* f = kq::testing::value_or_texts(font);
  if (!f) return 0;
  for (const auto& g : f->glyphs) {
    (void)glyph_for_char(*f, g.code);
    (void)glyph_advance(*f, g.code);
  }
  (void)glyph_advance(*f, 32);
  return 0;
}
