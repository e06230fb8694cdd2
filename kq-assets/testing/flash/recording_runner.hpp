#pragma once
// Stands in for the script interpreter: records each frame action block it is asked to run,
// with the clip's instance name, and can run a scripted reaction per block.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kq-assets/flash/action_queue.hpp"

namespace kq::assets::testing::flash {

class RecordingActionRunner : public kq::assets::flash::FrameActionRunner {
 public:
  struct Run {
    uint32_t clip = 0;
    std::string clip_name;
    std::vector<uint8_t> block;
  };
  void run_frame_actions(kq::assets::flash::Player& player, uint32_t clip,
                         const kq::assets::flash::ActionBlock& block) override;

  std::vector<Run> runs;
  // Called after recording, as a script's effect (for instance a frame jump).
  std::function<void(kq::assets::flash::Player&, uint32_t, const std::vector<uint8_t>&)> react;
};

}  // namespace kq::assets::testing::flash
