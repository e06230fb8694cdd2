/*
 * Empties the player's queue into a local list before the loop, so entries queued meanwhile never
 * disturb it.
 */
#include "kq-assets/flash/action_queue.hpp"

namespace kq::assets::flash {

size_t run_action_pass(Player& player, FrameActionRunner& runner) {
  std::vector<QueuedAction> pass = std::move(player.actions);
  player.actions.clear();
  for (const QueuedAction& a : pass) runner.run_frame_actions(player, a.clip, a.block);
  return pass.size();
}

}  // namespace kq::assets::flash
