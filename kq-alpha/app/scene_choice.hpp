#pragma once
// What the launch shows: a row of the game's models, or the island with its spawn point.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kq-alpha/scene/people_templates.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/launch_options.hpp"

namespace kq::alpha {

struct SceneChoice {
  struct Models {
    std::vector<uint32_t> models;
    std::vector<ClipChoice> clips;
    float turn = 0;
    Gait gait = Gait::Idle;
  };
  struct Island {
    std::optional<std::array<float, 2>> spawn;
  };
  std::variant<Models, Island> v;
};

// The model a models launch shows when it names none: the hero's.
using scene::kDefaultHeroModel;

}  // namespace kq::alpha
