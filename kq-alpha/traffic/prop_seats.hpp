#pragma once
// The game's prop seat list: the people the mission scripts put on props' seats, written by
// the mission session each script step and read by the riders step each tick.
#include <cstdint>
#include <string>
#include <vector>

namespace kq::alpha::hijack {

// One seat of a prop that the mission scripts put a person on.
struct PropSeat {
  std::string name;
  std::uint32_t occupant = 0;  // the occupant's script object id
  std::string occupant_template;
  friend bool operator==(const PropSeat&, const PropSeat&) = default;
};
struct PropSeatList {
  std::uint32_t prop = 0;
  std::vector<PropSeat> seats;
  friend bool operator==(const PropSeatList&, const PropSeatList&) = default;
};

}  // namespace kq::alpha::hijack
