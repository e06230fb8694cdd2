#pragma once
// The prop template worker: a thread that builds the prop templates asked for, one reply per
// request, beside the others that share its request channel.
#include <cstdint>
#include <memory>
#include <mutex>

#include "kq-alpha/props/prop_build.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::props {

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
void prop_worker(kq::Sender<PropBuild> replies, engine::GameInstall install,
                 std::shared_ptr<SharedReceiver<std::uint32_t>> requests);

}  // namespace kq::alpha::props
