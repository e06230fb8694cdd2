// Every program compiled by the device, and the compiler's messages as the error.
#include <gtest/gtest.h>

#include "kq-render/gpu/renderer.hpp"
#include "kq-render/gpu/shader.hpp"
#include "kq-render/tests/fixtures.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

// Turns lists of vertex elements into layouts, generates WGSL from each and passes it to the
// renderer the offscreen suite provides, then does the same for the sky source. A malformed
// program goes through the same compile call to exercise its failure path.
VertexLayout layout(std::vector<LayoutEntry> entries) {
  return vertex_layout_from_elements(entries).value();
}

class WgslOnDevice : public testing::OffscreenSuite<4, 4> {};

TEST_F(WgslOnDevice, EveryProgramCompiles) {
  // The layouts differ in which elements exist and how they are packed: a position alone, a normal
  // in a single float, blend weights with indices, and lastly no position at all.
  const std::vector<std::vector<LayoutEntry>> layouts = {
      {{Semantic::position(), VertexFormat::Float3}},
      {{Semantic::position(), VertexFormat::Float4},
       {Semantic::normal(), VertexFormat::Float3},
       {Semantic::tangent(), VertexFormat::Float4},
       {Semantic::color(), VertexFormat::D3dColor},
       {Semantic::tex_coord(0), VertexFormat::Float16x2}},
      {{Semantic::position(), VertexFormat::Float16x4},
       {Semantic::normal(), VertexFormat::Float1},
       {Semantic::color(), VertexFormat::UByte4N},
       {Semantic::tex_coord(0), VertexFormat::Float2},
       {Semantic::tex_coord(1), VertexFormat::Float2}},
      {{Semantic::position(), VertexFormat::Float3},
       {Semantic::normal(), VertexFormat::Float3},
       {Semantic::blend_weight(), VertexFormat::UByte4N},
       {Semantic::blend_indices(), VertexFormat::UByte4},
       {Semantic::tex_coord(0), VertexFormat::Float2}},
      {{Semantic::tex_coord(0), VertexFormat::Float2}},
  };
  for (const auto& entries : layouts) {
    auto ok = renderer_->compile_wgsl(build_wgsl_source(layout(entries)), "standard");
    // The streamed message is evaluated only when the check fails, so error() is not read from a
    // successful result.
    EXPECT_TRUE(ok) << kq::display(ok.error());
  }
  auto sky = renderer_->compile_wgsl(build_sky_source(), "sky");
  EXPECT_TRUE(sky) << kq::display(sky.error());
  // Read once after all six compilations, so an entry here fails the test without telling which
  // program caused it.
  EXPECT_TRUE(renderer_->device_errors().empty());
}

TEST_F(WgslOnDevice, CompilerMessagesBecomeTheError) {
  auto bad = renderer_->compile_wgsl("fn broken( {", "standard");
  ASSERT_FALSE(bad);
  // Stops here if the error holds another alternative, since the next line dereferences this
  // pointer.
  ASSERT_TRUE(bad.error().get<RenderError::Device>());
  EXPECT_FALSE(bad.error().get<RenderError::Device>()->text.empty());
}

}  // namespace
}  // namespace kq::render
