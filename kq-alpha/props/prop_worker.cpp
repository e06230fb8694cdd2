/*
 * Runs one worker thread's loop: take a key from the shared receiver, build its template from the
 * thread's own store, send the reply. The lock covers only the wait for a key, so workers queue
 * for requests but build side by side.
 */
#include "kq-alpha/props/prop_worker.hpp"

#include <exception>
#include <string>

#include "kq-alpha/props/prop_template_build.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::props {

namespace {

// Marks the shared receiver broken when the holder leaves by an exception.
class HoldGuard {
 public:
  // Compares exception counts, so a plain return, as when the channel closes, leaves the flag
  // alone.
  explicit HoldGuard(bool& broken) : broken_(broken), exceptions_(std::uncaught_exceptions()) {}
  ~HoldGuard() {
    if (std::uncaught_exceptions() > exceptions_) broken_ = true;
  }

 private:
  bool& broken_;
  int exceptions_;
};

}  // namespace

void prop_worker(kq::Sender<PropBuild> replies, engine::GameInstall install,
                 std::shared_ptr<SharedReceiver<std::uint32_t>> requests) {
  std::shared_ptr<engine::AssetStore> store;
  std::string standing;
  if (auto opened = engine::open_game_archive(install)) {
    store = std::make_shared<engine::AssetStore>(std::move(*opened));
  } else {
    // The thread carries on without a store, so each key still gets a reply and can leave
    // in_flight.
    standing = kq::display(opened.error());
  }
  for (;;) {
    std::uint32_t hash = 0;
    {
      std::lock_guard hold(requests->lock);
      if (requests->broken) return;
      // Declared after the lock, so it is destroyed first and sets the flag while the lock is
      // still held.
      HoldGuard guard(requests->broken);
      auto request = requests->rx.recv();
      if (!request) return;
      hash = *request;
    }
    PropBuild reply =
        guarded_prop_build(hash, [&]() -> std::expected<BuiltProp, std::string> {
          if (!store) return std::unexpected(standing);
          return build_prop_template(*store, hash);
        });
    // A reply nobody takes is dropped; the next wait decides whether to end.
    (void)replies.send(std::move(reply));
  }
}

}  // namespace kq::alpha::props
