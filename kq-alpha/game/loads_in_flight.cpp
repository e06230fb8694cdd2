#include "kq-alpha/game/loads_in_flight.hpp"

#include <atomic>
#include <chrono>
#include <string_view>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/stream/asset_loader.hpp"

namespace kq::alpha::game {

namespace {

// A hang guard, not a pace: loads that take this long on a busy machine are stuck, not slow.
constexpr std::chrono::seconds kLoadsWaitCap{600};
std::atomic<bool> loads_wait_gave_up{false};

// Logs, once for the process, which loads were still out at the cap.
void give_up(std::string_view what) {
  if (loads_wait_gave_up.exchange(true)) return;
  log_line(kq::format("scene loads: {} still out after {} s; the run no longer waits for loads",
                      what, kLoadsWaitCap.count()));
}

}  // namespace

void wait_for_loads_in_flight(Game& game) {
  if (loads_wait_gave_up) return;
  // The one-job loaders (the scene's loads, the catalogue's among them) each send their result
  // before they end, and a vehicle's or a person's load may start another; the workers that
  // serve requests answer each one before they wait for the next. Each wait takes what is
  // left of the cap.
  const auto cap = std::chrono::steady_clock::now() + kLoadsWaitCap;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(cap - std::chrono::steady_clock::now());
  };
  if (!scene::wait_loaders_done(left()))
    return give_up(kq::format("{} loader jobs", scene::loaders_running()));
  if (game.scene.stream_world && !engine::wait_loader_idle(game.scene.stream_world->loader, left()))
    return give_up("the streaming loader");
  if (!props::wait_prop_builds_answered(game.scene.props, left())) return give_up("the prop builders");
}

}  // namespace kq::alpha::game
