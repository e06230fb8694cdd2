#pragma once
// What the streaming tests share: an opened world over a written island with the recording
// renderer and the real loader thread, the frames that step it until nothing is pending, and a
// hand-built world for the tests of single operations.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kq-assets/testing/generated_island.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/stream/stream_update.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/tests/temp_dir.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::engine::testing {

inline SwitchGetter no_switches() {
  return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

struct OpenedIsland {
  TempDir dir;
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  std::optional<StreamWorld> world;
  std::chrono::steady_clock::time_point now{};

  // Opens the island written by `write` into the temp folder.
  template <class Write>
  void open(Write write, StreamSettings settings = {}, SwitchGetter switches = no_switches()) {
    write(dir.path);
    WorldOpenOptions options;
    options.switches = std::move(switches);
    options.clock = [this] { return now; };
    auto w = open_world(GameInstall{dir.path, dir.path / "data"}, gpu, cache, settings, options);
    ASSERT_TRUE(w) << kq::display(w.error());
    world.emplace(std::move(*w));
  }

  // Steps frames at the camera until nothing is pending (or the time runs out); the most
  // jobs seen in flight at once.
  std::uint32_t settle(const std::array<float, 3>& camera) {
    std::uint32_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto r = stream_update(*world, gpu, cache, camera);
      EXPECT_TRUE(r) << kq::display(r.error());
      most = std::max<std::uint32_t>(most, static_cast<std::uint32_t>(world->requested.size()));
      if (world->stats.pending == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return most;
  }
};

// A world of placed objects without an archive, loader or renderer.
inline std::shared_ptr<World> placed_world(std::vector<PlacedObject> placed) {
  auto w = std::make_shared<World>();
  w->placed = std::move(placed);
  return w;
}

inline StreamWorld hand_world(std::shared_ptr<const World> world) {
  StreamWorld s;
  s.world = std::move(world);
  for (std::uint32_t i = 0; i < s.world->placed.size(); ++i) {
    const PlacedObject& p = s.world->placed[i];
    s.separately_placed[p.entity] = i;
    place_in_tile(s, p, i);
    s.model_waiters[p.model_key].push_back(i);
  }
  return s;
}

inline PlacedObject placed_at(std::uint32_t entity, std::uint32_t model, std::array<float, 3> at) {
  PlacedObject p;
  p.entity = entity;
  p.model_key = model;
  p.position = at;
  return p;
}

// A loaded model of one part with the given bounds.
inline RenderModel box_model(std::array<float, 6> bounds) {
  RenderModel m;
  m.bounds = bounds;
  MeshPart part;
  part.ranges.push_back(DrawRange{0, 3, render::MaterialId{7}, false});
  m.parts.push_back(part);
  return m;
}

}  // namespace kq::engine::testing
