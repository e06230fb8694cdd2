#pragma once
// A rider: a person seated in a vehicle in play or on a prop, drawn as a figure of a person
// template at a world matrix that follows its seat. The hijack step keeps the list; the scene
// draw shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/scene/figure.hpp"

namespace kq::alpha::scene {

enum class RiderSeat : std::uint8_t { Vehicle = 0, Prop = 1 };

inline constexpr std::uint32_t kNoRiderVehicle = 0xFFFFFFFF;

struct RiderFigure {
  RiderSeat kind = RiderSeat::Vehicle;
  std::uint32_t prop = 0;                 // a prop seat's prop id
  std::optional<std::uint32_t> occupant;  // a prop seat's script object id
  Figure figure;
  engine::Mat4 world{1.0f};
  std::string model_key;  // the key of its built drawn model
  std::uint32_t vehicle = kNoRiderVehicle;
  std::uint32_t seat = 0;  // the seat's hash
  std::uint32_t template_index = 0;
  // One byte a node of the template's model, 1 = hidden; none shows every node.
  std::optional<std::vector<std::uint8_t>> hidden;
};

}  // namespace kq::alpha::scene
