// Component databases (the schema records, their rows, the name and transform components)
// and the dictionary files of four words per key.
#include "kq-assets/archive/layer.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = kq::testing::fuzz_bytes(data, size);
  auto db = read_schema_records(bytes);
  if (const auto* d = kq::testing::value_or_texts(db)) {
    for (const auto& c : d->components) (void)read_component_entries(c);
    (void)read_name_component(*d);
    (void)read_transform_component(*d);
    (void)read_component_map(*d, "Name");
    (void)find_component(*d, "Transform");
  }
  (void)kq::testing::value_or_texts(read_dict(bytes));
  return 0;
}
