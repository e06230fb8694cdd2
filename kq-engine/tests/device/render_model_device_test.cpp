// A render model with two materials, prepared through the render cache and drawn on the real
// device offscreen, read back at chosen pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "kq-engine/model/model_preparation.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/tests/fixtures.hpp"
#include "kq-render/vertex_layout.hpp"

namespace {

using namespace kq::engine;
namespace kr = kq::render;

constexpr std::uint32_t W = 16, H = 16;

class RenderModelOnDevice : public kr::testing::OffscreenSuite<W, H> {};

// Two quads in clip space, top and bottom half, one index range each.
DrawGeometry two_quads() {
  DrawGeometry g;
  g.layout = kr::vertex_layout_from_elements({{kr::Semantic::position(), kr::VertexFormat::Float3}}).value();
  const float v[] = {-1, 0, 0.5f, 1, 0, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f,
                     -1, -1, 0.5f, 1, -1, 0.5f, 1, 0, 0.5f, -1, 0, 0.5f};
  g.vertices.resize(sizeof v);
  std::memcpy(g.vertices.data(), v, sizeof v);
  const std::uint16_t idx[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  g.indices.resize(sizeof idx);
  std::memcpy(g.indices.data(), idx, sizeof idx);
  g.groups = {{0, 6, 0}, {6, 6, 1}};
  return g;
}

bool pixel_is(const std::vector<std::uint8_t>& img, std::uint32_t x, std::uint32_t y,
              std::array<int, 3> want) {
  const std::uint8_t* p = img.data() + (std::size_t{y} * W + x) * 4;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(p[i] - want[i]) > 2) {
      ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << " is " << int(p[i]);
      return false;
    }
  }
  return true;
}

TEST_F(RenderModelOnDevice, TwoMaterialsDrawWhereTheirRangesLie) {
  RenderCache cache = new_render_cache();
  DrawModelSource src;
  GameMaterial tinted;  // drawn magenta by the debug tint
  tinted.flags = 0x10;
  tinted.constants[12] = 1.0f;
  GameMaterial grey;  // untextured: grey 0.6
  grey.constants[12] = 1.0f;
  src.materials = {tinted, grey};
  src.geometries = {two_quads()};
  MaterialSwitches switches;
  switches.tint.flag_mask = 0x10;
  auto model = prepare_render_model(gpu(), cache, src, switches, false);
  ASSERT_TRUE(model) << kq::display(model.error());
  buffers_.push_back(model->parts[0].vertex_buffer);
  // Unlit and without fog, so that the read-back colour is the material's own.
  for (const auto& [id, desc] : cache.records) {
    kr::MaterialDesc flat = desc;
    flat.lit = false;
    flat.fog = false;
    ASSERT_TRUE(gpu().create_material(id, flat));
  }

  kr::FrameDescription d;
  d.view = kr::identity_matrix();
  d.projection = kr::identity_matrix();
  d.near = 0.0f;
  d.far = 1.0f;
  d.sky = {0, 0, 0, 0};
  ASSERT_TRUE(gpu().begin_frame(d));
  kr::DrawList list;
  draw_model_parts(list, *model, kr::identity_matrix());
  ASSERT_EQ(list.entries.size(), 2u);
  auto submitted = kr::assign_draw_keys(list, d, gpu());
  ASSERT_TRUE(submitted) << kq::display(submitted.error());
  ASSERT_TRUE(gpu().end_frame());
  auto img = gpu().read_back_frame();
  ASSERT_TRUE(img);
  EXPECT_TRUE(pixel_is(*img, 4, 2, {255, 0, 255}));   // the top quad: the first range
  EXPECT_TRUE(pixel_is(*img, 12, 13, {203, 203, 203}));  // the bottom quad: grey 0.6, encoded
  EXPECT_TRUE(gpu().release_index_buffer(model->parts[0].index_buffer));
}

}  // namespace
