#include "kq-alpha/hijack/hidden_parts.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::hijack {
namespace {

assets::ModelNode node(std::uint32_t name, std::optional<std::uint16_t> parent) {
  assets::ModelNode n;
  n.name_hash = name;
  n.parent = parent;
  return n;
}

assets::SwitchGroup part(std::uint16_t at, std::uint32_t state, std::uint8_t shown) {
  assets::SwitchGroup g;
  g.has_node = 1;
  g.node = at;
  g.states = {{state, {{at, shown}}}};
  return g;
}

// body; a door (node 1) with its handle (2); a hatch (3) whose state shows it; two nodes (4, 5)
// whose parent links run in a circle.
assets::Model car_model() {
  assets::Model m;
  m.nodes = {node(0xB0, std::nullopt),
             node(0xD0, 0),
             node(0xD1, 1),
             node(0xE0, 0),
             node(0xF0, 5),
             node(0xF1, 4)};
  m.switches.emplace();
  m.switches->groups = {part(1, 0x51, 0), part(3, 0x52, 1)};
  return m;
}

TEST(HiddenParts, APartHidesItsNodeAndThoseBelowUnlessItsStateShows) {
  const assets::Model m = car_model();
  const std::vector<PartState> pairs{{0xD0, 0x51}, {0xE0, 0x52}, {0x99, 0x51}};
  const auto mask = hidden_part_mask(m, pairs);
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(
      hidden_parts_line("civ_car", mask, pairs),
      "parts: the civ_car hides 2 nodes (000000d0/00000051, 000000e0/00000052, 00000099/00000051)");
  // A state the part does not list shows nothing: the part is hidden.
  const std::vector<PartState> other{{0xE0, 0x77}};
  EXPECT_EQ(hidden_part_mask(m, other), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace kq::alpha::hijack
