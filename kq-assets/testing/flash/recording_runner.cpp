/*
 * Copies the clip's name and the block into the log before calling `react`, so the entry stands
 * whatever the reaction does; a null block is logged as empty.
 */
#include "kq-assets/testing/flash/recording_runner.hpp"

namespace kq::assets::testing::flash {

void RecordingActionRunner::run_frame_actions(kq::assets::flash::Player& player, uint32_t clip,
                                              const kq::assets::flash::ActionBlock& block) {
  Run r;
  r.clip = clip;
  if (const auto* o = player.live(clip)) r.clip_name = o->name;
  if (block) r.block = *block;
  runs.push_back(r);
  if (react) react(player, clip, r.block);
}

}  // namespace kq::assets::testing::flash
