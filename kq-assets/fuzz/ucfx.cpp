// UCFX containers: the section tree and its walking helpers, and the two readers of a single
// "data" section.
#include "kq-assets/archive/ucfx.hpp"

#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  auto tree = parse_ucfx(bytes);
  if (const auto* t = kq::testing::value_or_texts(tree)) {
    for (std::uint32_t i = 0; i < t->sections.size(); ++i) {
      (void)ucfx_children(*t, i);
      (void)ucfx_payload(*t, i);
      (void)ucfx_find_child(*t, i, make_tag("NAME"));
    }
    (void)ucfx_top_level(*t);
    (void)read_name_section(*t);
    (void)find_section(*t, "data");
  }
  (void)kq::testing::value_or_texts(read_ucfx_records(bytes));
  (void)kq::testing::value_or_texts(read_ucfx_id_table(bytes));
  return 0;
}
