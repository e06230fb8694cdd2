#pragma once
// The small island with more model assets, for tests that need models it does not hold (a
// drivable car, a hand weapon).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kq::assets::testing {

// Model assets by name; each goes in a block of its own.
using IslandModels = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// A box body on four discs about their x axes, 2 m wide and 5 m long: a car the rig builder
// finds wheels on; its one material holds the given textures. With a hardpoint its last node is
// small_island::kCarHardpointName at small_island::kCarHardpoint. With `hidden_wheel` its front
// left wheel (small_island::kCarHiddenWheel) is a switch group whose state
// small_island::kCarHiddenState shows nothing.
std::vector<std::uint8_t> drivable_car_model(std::vector<std::uint32_t> textures = {}, bool hardpoint = false,
                                             bool hidden_wheel = false);

// The small island's archive with the default options and these models added.
std::vector<std::uint8_t> build_small_island_wad_with_models(const IslandModels& models);

}  // namespace kq::assets::testing
