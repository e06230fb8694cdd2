#pragma once
// The thread bodies that serve a stream of work instead of one job: the two readers of the
// movie decoder's output pipes, the prop template worker, and the HUD thread's entry.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_thread.hpp"
#include "kq-alpha/scene/pipe_reader.hpp"
#include "kq-alpha/props/prop_build.hpp"
#include "kq-alpha/scene/scene_load.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::alpha::scene {

// A receiver shared by several holders; a holder that failed while holding it marks it
// broken so the others stop instead of waiting on a channel in an unknown state.
template <class T>
struct SharedReceiver {
  explicit SharedReceiver(kq::Receiver<T> r) : rx(std::move(r)) {}
  std::mutex lock;
  bool broken = false;
  kq::Receiver<T> rx;
};

// One reply per request until the request channel closes or its lock is broken; an archive
// that did not open answers every request with its error text.
void prop_worker(kq::Sender<props::PropBuild> replies, engine::GameInstall install,
                 std::shared_ptr<SharedReceiver<std::uint32_t>> requests);

// Hands the HUD thread's values to its main routine.
void hud_thread_entry(gamehud::HudThreadInputs inputs, kq::Receiver<gamehud::HudRequest> requests,
                      kq::Sender<gamehud::HudReply> replies);

}  // namespace kq::alpha::scene
