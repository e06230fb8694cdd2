#include "kq-engine/world/atmosphere_row_steps.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"

namespace kq::engine {
namespace {

using assets::hash_name;

assets::FieldRecord field(std::string_view name, std::uint16_t offset) {
  assets::FieldRecord f;
  f.name = hash_name(name);
  f.offset = offset;
  return f;
}

TEST(AtmosphereRowSteps, ColourAndBloomDefaults) {
  const std::vector<assets::FieldRecord> schema = {field("Layer1_Scale", 0), field("Layer2_Scale", 8),
                                                   field("Layer3_Scale", 4), field("Layer1_Scale", 4)};
  const auto row = assets::testing::ByteWriter().f32(0.5f).f32(3.0f).take();
  // Layer2's word lies past the row's end; a schema listing a hash twice gives its first.
  EXPECT_EQ(atmosphere_color_field({"Layer1_Scale", "Layer2_Scale", "Layer3_Scale"}, schema, row),
            (std::array<float, 3>{0.5f, 1.0f, 3.0f}));
  EXPECT_EQ(atmosphere_vector_field({"BloomAmount", "BloomMultiplier", "BloomThreshold", "BloomBlurRadius"},
                                    schema, row),
            (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
}

TEST(AtmosphereRowSteps, DumpLines) {
  EXPECT_EQ(hash_name("Name"), 0x1de5c824u);
  const std::vector<assets::FieldRecord> schema = {field("Name", 0), field("Far", 4)};
  const auto row = assets::testing::ByteWriter().f32(1.0f).take();
  EXPECT_EQ(atmosphere_field_rows(schema, row), (std::vector<std::string>{"1de5c824:3f800000"}));
}

TEST(AtmosphereRowSteps, RowsByName) {
  const std::vector<assets::FieldRecord> schema = {field("Name", 4)};
  const auto day = assets::testing::ByteWriter().u32(0).u32(hash_name("Day")).take();
  const auto night = assets::testing::ByteWriter().u32(0).u32(hash_name("Night")).take();
  const auto short_row = assets::testing::ByteWriter().u32(hash_name("Day")).take();
  const std::vector<AtmosphereRowEntry> rows = {{1, day}, {2, night}, {3, short_row}, {0x900000cf, day}};
  const auto found = atmosphere_row_by_name(rows, schema, "Day");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->entity, 1u);
  EXPECT_EQ(found[1]->entity, 0x900000cfu);
  EXPECT_TRUE(atmosphere_row_by_name(rows, std::vector<assets::FieldRecord>{field("Other", 4)}, "Day").empty());
}

}  // namespace
}  // namespace kq::engine
