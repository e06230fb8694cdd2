// The prop worker's three threads over the small island's archive, taken in by the streaming
// step through the recording renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_streaming.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::props {
namespace {

namespace si = assets::testing::small_island;

TEST(PropWorkerThreads, BuildTheIslandsTemplatesAndEndWithTheirChannel) {
  scene::testing::IslandInstall island;
  engine::World world;
  world.placed_by_id[1] = testing::layer_object(si::kBarrelModel, {0, 0, 0});
  world.placed_by_id[2] = testing::layer_object(si::kBarrelModel, {4, 0, 0});
  world.placed_by_id[3] = testing::layer_object(0x00C0FFEE, {8, 0, 0});
  PropsState props;
  kq::ScopedLogCapture log;
  // Props 1 and 2 share one model, so three placements lead to only two builds, one of which must
  // fail.
  ASSERT_EQ(place_props(props, PropWorkerConfig{island.install}, world, {1, 2, 3}), 3u);
  ASSERT_TRUE(props.worker);

  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  engine::StreamWorld stream;
  // The deadline makes a stuck worker fail the checks below instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    // Each step sends requests and takes in what has finished; the short sleep after it leaves the
    // threads time to build.
    ASSERT_TRUE(stream_props(props, gpu, cache, stream, {0, 0, 0}, 500));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (!props_settled(props) && std::chrono::steady_clock::now() < deadline);

  // Three props placed, one template built and one key failed, with nothing left waiting.
  EXPECT_EQ(props_status(props), (PropsStatus{3, 1, 0, 0, 0, 1}));
  EXPECT_TRUE(props.templates.at(si::kBarrelModel).built);
  EXPECT_TRUE(props.failed.contains(0x00C0FFEE));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("state layer model 00c0ffee: ")) << log.lines()[0];
  // A body is required only if the barrel's build carries a collision; without one there is no
  // shape to make it from.
  EXPECT_TRUE(engine::find_object_body(stream.physics, prop_owner(1)) ||
              !props.templates.at(si::kBarrelModel).built->collision);

  // Closing the request channel ends all three threads: the result channel loses its senders.
  PropWorkerLink link = std::move(*props.worker);
  // The link was moved out first, so this reset closes neither channel. The result end has to stay
  // open to see the senders go.
  props.worker.reset();
  { auto closed = std::move(link.requests); }
  auto end = link.results.recv_timeout(std::chrono::seconds(60));
  // No result may be left over. Disconnected means that every sender is gone, so all the threads
  // have ended, while a timeout would mean that one still runs.
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), kq::RecvTimeoutError::Disconnected);
}

}  // namespace
}  // namespace kq::alpha::props
