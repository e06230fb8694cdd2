// String tables: the KEYS and STRS sections and the UTF-16 texts they index.
#include "kq-assets/table/strings.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  (void)decode_utf16le_text(bytes);
  const auto table = read_string_table(bytes);
  if (const auto* t = kq::testing::value_or_texts(table)) {
    for (const auto& [key, text] : t->texts) (void)lookup_string(*t, key);
  }
  return 0;
}
