#include "kq-engine/world/node_switch_flags.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::engine;
using kq::assets::ModelSwitches;
using kq::assets::SwitchGroup;
using kq::assets::SwitchState;
using Flags = std::vector<std::uint8_t>;

constexpr std::uint32_t kOff = kq::assets::kDefaultStateHash;     // state 0
constexpr std::uint32_t kOn = kq::assets::kStateOneFallbackHash;  // state 1

// Nodes 0 (root) - 1 - 2 and 0 - 3; node 4 has no parent. Nodes 1 and 4 are switchable.
// Group 0 shows node 1 in state 1; group 1 shows node 4 in state 1 and hides it in state 0.
struct Fixture {
  ModelSwitches switches;
  std::vector<std::optional<std::uint16_t>> parents = {std::nullopt, 0, 1, 0, std::nullopt};
  Fixture() {
    switches.switchable = {1, 4, 9};  // 9 is past the node count: ignored
    SwitchGroup g0;
    g0.states = {SwitchState{kOff, {}}, SwitchState{kOn, {{1, 1}}}};
    SwitchGroup g1;
    g1.states = {SwitchState{kOff, {{4, 0}, {7, 1}}}, SwitchState{kOn, {{4, 1}}}};
    switches.groups = {g0, g1};
  }
};

TEST(NodeSwitchFlags, FromSwitchBytes) {
  Fixture f;
  struct Case {
    std::vector<std::uint8_t> bytes;
    Flags flags;
  };
  const Case cases[] = {
      // Only hiding entries apply (node 7 is past N): N zeros.
      {{0, 0}, {0, 0, 0, 0, 0}},
      {{}, {0, 0, 0, 0, 0}},
      // Node 1 shown (0), its child 2 inherits; node 4 stays hidden from the default list.
      {{1, 0}, {0, 0, 0, 0, 1}},
      {{1}, {0, 0, 0, 0, 1}},
      {{0, 1}, {0, 1, 1, 0, 0}},
      {{1, 1}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(node_flags_from_switches(f.switches, f.parents, 5, c.bytes), c.flags)
        << testing::PrintToString(c.bytes);
  }
  EXPECT_TRUE(node_flags_from_switches(f.switches, f.parents, 0, std::vector<std::uint8_t>{1, 1}).empty());
}

TEST(NodeSwitchFlags, FromSwitchListAndPartState) {
  Fixture f;
  EXPECT_EQ(node_flags_from_switch_list(f.switches, f.parents, 5, 0), (Flags{0, 0, 0, 0, 1}));
  EXPECT_EQ(node_flags_from_switch_list(f.switches, f.parents, 5, 1), (Flags{0, 1, 1, 0, 0}));
  EXPECT_EQ(node_flags_from_switch_list(f.switches, f.parents, 5, 7), (Flags(5, 0)));

  using P = std::vector<std::optional<std::uint32_t>>;
  EXPECT_EQ(node_flags_from_part_state(f.switches, f.parents, 5, P{1}), (Flags{0, 0, 0, 0, 1}));
  // A group without a present, in-range record changes nothing.
  EXPECT_EQ(node_flags_from_part_state(f.switches, f.parents, 5, P{5, 1}), (Flags{0, 1, 1, 0, 0}));
  EXPECT_EQ(node_flags_from_part_state(f.switches, f.parents, 5, P{std::nullopt, 1}), (Flags{0, 1, 1, 0, 0}));
  EXPECT_EQ(node_flags_from_part_state(f.switches, f.parents, 5, P{}), (Flags(5, 0)));
}

TEST(NodeSwitchFlags, ParentCycleAndShortParentTable) {
  Fixture f;
  // Nodes 2 and 3 point at each other; node 1 still shows through group 0.
  std::vector<std::optional<std::uint16_t>> cycle = {std::nullopt, 0, 3, 2};
  std::vector<std::optional<std::size_t>> chosen = {1, 0};
  EXPECT_EQ(resolve_node_flags(f.switches, cycle, 5, chosen), (Flags{0, 0, 0, 0, 1}));
  // A later group's entry overwrites an earlier one.
  f.switches.groups[1].states[0].entries.push_back({1, 0});
  EXPECT_EQ(resolve_node_flags(f.switches, f.parents, 5, chosen), (Flags{0, 1, 1, 0, 1}));
}

}  // namespace
