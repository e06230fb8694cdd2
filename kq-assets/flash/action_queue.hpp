#pragma once
// Where the player meets the script interpreter: frames queue their action blocks on the
// player, and the interpreter runs them. The interpreter implements `FrameActionRunner`.
#include <cstddef>
#include <cstdint>

#include "kq-assets/flash/player.hpp"

namespace kq::assets::flash {

class FrameActionRunner {
 public:
  virtual ~FrameActionRunner() = default;
  // Runs one queued block with `clip` as its target; it may queue more (by moving clips).
  virtual void run_frame_actions(Player& player, uint32_t clip, const ActionBlock& block) = 0;
};

// One pass over the queue: takes the whole queue out of the player and hands each entry to the
// runner in queue order; what the runs queue waits for the next pass (the scripted player's
// load service repeats passes, up to its limit). Gives the number of entries run.
size_t run_action_pass(Player& player, FrameActionRunner& runner);

}  // namespace kq::assets::flash
