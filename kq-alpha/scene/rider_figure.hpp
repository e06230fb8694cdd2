#pragma once
// A rider: a person seated in a vehicle in play or on a prop, drawn as a figure of a person
// template at a world matrix that follows its seat. The hijack step keeps the scene's one list
// of them; the scene draw shows it.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/figure/figure.hpp"

namespace kq::alpha::scene {

enum class RiderSeat : std::uint8_t { Vehicle = 0, Prop = 1 };

inline constexpr std::uint32_t kNoRiderVehicle = 0xFFFFFFFF;

struct RiderFigure {
  RiderSeat kind = RiderSeat::Vehicle;
  std::uint32_t prop = 0;                 // a prop seat's prop id
  std::optional<std::uint32_t> occupant;  // a prop seat's script object id
  Figure figure;                          // the template's figure with its one seat clip
  engine::Mat4 world{1.0f};
  // Its built look: one byte a node of the template's model, 1 = drawn; empty draws them all.
  std::vector<std::uint8_t> model_parts;
  std::uint32_t vehicle = kNoRiderVehicle;  // a vehicle seat's index among the vehicles in play
  std::uint32_t seat = 0;                   // the seat's hash
  std::uint32_t template_index = 0;
};

}  // namespace kq::alpha::scene
