// Typed tables: the INFO, TYPE, VALU and ASTO sections, every cell and list, and the
// animation and stance selections that search them.
#include "kq-assets/table/typed_table.hpp"

#include "kq-assets/table/animation_table.hpp"
#include "kq-assets/testing/fake_clip_library.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto table = read_typed_table(kq::testing::fuzz_bytes(data, size));
  const auto* t = kq::testing::value_or_texts(table);
  if (!t) return 0;
  // Both bounds are inclusive, so each loop ends with an index one past the last and the two
  // lookups also get positions outside the table. With 2 rows and 3 columns they see 3 x 4 = 12
  // pairs.
  for (std::uint32_t row = 0; row <= t->rows; ++row) {
    for (std::uint32_t col = 0; col <= t->columns.size(); ++col) {
      (void)cell_value(*t, row, col);
      (void)table_cell(*t, row, col);
    }
  }
  for (const auto& c : t->columns) (void)find_column(*t, c.name);
  // The searches below look for a value that the input itself holds, so they can match a cell;
  // back() needs a non-empty vector, hence the 0 for a table without cells.
  const NameHash clip = t->cells.empty() ? 0 : t->cells.back();
  // Built from the same hash that the calls below pass as the clip.
  const testing::FakeClipLibrary library({clip, hash_name("clip_a")});
  const AnimationRequest request{.handle = hash_name("Run"),
                                 .gender = hash_name("Male"),
                                 .character_name = hash_name("Hero"),
                                 .library = library};
  (void)match_animation_row(*t, request);
  (void)select_animation(*t, clip, hash_name("Male"), hash_name("Hero"), 0, library);
  (void)row_with_animation(*t, clip);
  (void)vehicle_animation_row(*t, "Driver", "Enter");
  (void)select_vehicle_animation(*t, *t, "Driver", "Enter", clip, clip, std::nullopt);
  (void)select_vehicle_animation_directed(*t, *t, "Driver", "Enter", clip, clip, clip);
  return 0;
}
