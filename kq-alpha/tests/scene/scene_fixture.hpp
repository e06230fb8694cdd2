#pragma once
// The small island written as an install, and waiting on a loader's channel.
#include <chrono>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/scene/scene_state.hpp"

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::scene::testing {

struct IslandInstall {
  alpha::testing::TempDir dir;
  engine::GameInstall install;
  IslandInstall() {
    assets::testing::write_small_island(dir.path());
    install = engine::GameInstall{dir.path(), dir.path() / "data"};
  }
};

// A fresh scene record over the given renderer (its built-in resources made there).
inline SceneState fresh_scene(render::Gpu& gpu) {
  auto scene = new_scene_state(gpu);
  EXPECT_TRUE(scene) << scene.error().report();
  return std::move(scene.value());
}

// An install whose folders hold no archive.
inline engine::GameInstall missing_install(const alpha::testing::TempDir& dir) {
  return engine::GameInstall{dir.path(), dir.path() / "data"};
}

// The next message, or none once every sender is gone; a loader that hangs fails the test.
template <class T>
std::optional<T> next_message(kq::Receiver<T>& rx) {
  auto got = rx.recv_timeout(std::chrono::seconds(60));
  if (!got) {
    EXPECT_EQ(got.error(), kq::RecvTimeoutError::Disconnected) << "loader did not finish";
    return std::nullopt;
  }
  return std::move(*got);
}

// Everything the receiver gets until its senders are gone.
template <class T>
std::vector<T> drain(kq::Receiver<T>& rx) {
  std::vector<T> out;
  while (auto m = next_message(rx)) out.push_back(std::move(*m));
  return out;
}

// Runs a loader body on its own thread and collects everything it sent until it ended.
template <class T, class Body>
std::vector<T> run_loader(Body body) {
  auto [tx, rx] = kq::unbounded_channel<T>();
  spawn_loader([tx = std::move(tx), body = std::move(body)]() mutable { body(std::move(tx)); });
  return drain(rx);
}

}  // namespace kq::alpha::scene::testing
