// The small island's terrain cell streamed in through the loader thread and drawn on the real
// device offscreen.
#include <gtest/gtest.h>

#include <thread>

#include "kq-assets/testing/small_island.hpp"
#include "kq-engine/stream/stream_update.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/tests/temp_dir.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/tests/fixtures.hpp"

namespace {

using namespace kq::engine;
namespace kr = kq::render;
namespace kt = kq::assets::testing;

// The frame is tiny because the test reads only three pixels, and the byte arithmetic at the end
// depends on this width.
constexpr std::uint32_t W = 16, H = 16;

class StreamedCellOnDevice : public kr::testing::OffscreenSuite<W, H> {};

TEST_F(StreamedCellOnDevice, LoadedCellCoversTheView) {
  kq::engine::testing::TempDir dir;
  kt::write_small_island(dir.path);
  RenderCache cache = new_render_cache();
  WorldOpenOptions options;
  options.switches = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto world = open_world(GameInstall{dir.path, dir.path / "data"}, gpu(), cache, {}, options);
  ASSERT_TRUE(world) << kq::display(world.error());
  const std::uint32_t cell = kt::small_island::kCell;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The cell loads on another thread, so the update is polled until the value arrives. An entry
  // can exist in the map before it is loaded, which is why both are tested. The deadline turns a
  // stuck load into a failed assertion below rather than a hang.
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = stream_update(*world, gpu(), cache, {200, 10, 200});
    ASSERT_TRUE(r) << kq::display(r.error());
    if (auto it = world->cells.find(cell); it != world->cells.end() && loaded_value(it->second)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(world->cells.contains(cell) && loaded_value(world->cells.at(cell)));
  // Unlit, unfogged and from both sides, so that the read-back shows the material's own colour.
  for (const auto& [id, desc] : cache.records) {
    // Works on a copy, so the cache keeps its own record while the device gets the flat version
    // under the same id.
    kr::MaterialDesc flat = desc;
    flat.lit = false;
    flat.fog = false;
    flat.double_sided = true;
    ASSERT_TRUE(gpu().create_material(id, flat));
  }
  // Looking straight down: x and z of the 400-unit cell onto the whole view.
  kr::FrameDescription d;
  d.view = kr::identity_matrix();
  // Column-major: screen x is x / 200 - 1 and screen y is z / 200 - 1, so 0 to 400 fills -1 to 1.
  // World y drops out and depth is a constant 0.5.
  d.projection = {1.0f / 200, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f / 200, 0, 0, -1, -1, 0.5f, 1};
  d.near = 0.0f;
  d.far = 1.0f;
  d.sky = {0, 0, 0, 0};
  ASSERT_TRUE(gpu().begin_frame(d));
  kr::DrawList list;
  ASSERT_EQ(push_visible_instances(world->cells, list).size(), 1u);
  auto submitted = kr::assign_draw_keys(list, d, gpu());
  ASSERT_TRUE(submitted) << kq::display(submitted.error());
  ASSERT_TRUE(gpu().end_frame());
  auto img = gpu().read_back_frame();
  ASSERT_TRUE(img);
  for (const auto [x, y] : {std::pair{4u, 4u}, {8u, 8u}, {12u, 11u}}) {
    // Four bytes per pixel with rows packed: pixel (12, 11) starts at (11 * 16 + 12) * 4 = 752.
    // The sky is cleared to zero, so a sum above 30 has to come from drawn geometry.
    const std::uint8_t* p = img->data() + (std::size_t{y} * W + x) * 4;
    EXPECT_GT(p[0] + p[1] + p[2], 30) << "pixel " << x << "," << y << " shows the cleared sky";
  }
}

}  // namespace
