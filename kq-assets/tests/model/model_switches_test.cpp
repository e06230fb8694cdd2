/*
 * Checks how switch data in a STAM container becomes groups of named states, and how those states
 * decide which nodes are hidden. The reading tests feed hand-made command words through the
 * container parser, while the later ones fill in the switch structures directly to isolate state
 * choice and visibility. All rest on the same five-node tree, so node numbers in the expected
 * results are positions in that list. In a visibility mask, 1 means hidden.
 */
#include "kq-assets/model/model_switches.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;

// Packs the words in sequence into a leaf payload. In a CEXE payload the words are read in pairs:
// 1 with a value adds an argument, and 2 with a command runs it on the arguments gathered since
// the last command.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> w) {
  ByteWriter out;
  for (auto v : w) out.u32(v);
  return out.take();
}

// A show command records an entry of 1 for each node named before it, a hide command an entry of
// 0.
constexpr std::uint32_t kShow = 0x9228E8A2, kHide = 0x07EAD185, kSetState = 0x9B31491A;
constexpr std::uint32_t kEnter = 0x9DA97065;

// Nodes: 0 body (root), 1 door (child of 0), 2 handle (child of 1), 3 wreck (child of 0),
// 4 wheel (root).
std::vector<ModelNode> car() {
  return {fixture_node(hash_name("body"), std::nullopt), fixture_node(hash_name("door"), 0),
          fixture_node(hash_name("handle"), 1), fixture_node(hash_name("wreck"), 0),
          fixture_node(hash_name("wheel"), std::nullopt)};
}

ModelSwitches read_stam(std::vector<UcfxNode> leaves, const std::vector<ModelNode>& nodes) {
  // Being static, the buffer still exists after the return, until the next call overwrites it.
  static std::vector<std::uint8_t> keep;
  keep = build_ucfx({ucfx_node("STAM", std::move(leaves))});
  auto tree = parse_ucfx(keep);
  EXPECT_TRUE(tree.has_value());
  return read_node_switches(*tree, 0, nodes);
}

TEST(NodeModelTransform, ComposesTowardsTheRoot) {
  auto nodes = car();
  // The root scales by 2 and moves by 10 in x, so that the order of multiplication shows up in the
  // result.
  nodes[0].local = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {10, 0, 0, 1}}};
  nodes[1].local[3] = {1, 0, 0, 1};
  EXPECT_EQ(node_model_transform(nodes, 0), nodes[0].local);
  const auto door = node_model_transform(nodes, 1);
  ASSERT_TRUE(door.has_value());
  EXPECT_EQ(*door, mat4_mul(nodes[1].local, nodes[0].local));
  // The door's offset of 1 is scaled before the root's own is added: 1 x 2 + 10 = 12. Multiplying
  // the other way round would give 11.
  EXPECT_EQ((*door)[3], (std::array<float, 4>{12, 0, 0, 1}));
  // The door moves the point to (2, 1, 1), then the root makes it (2 x 2 + 10, 2, 2).
  EXPECT_EQ(transform_point({1, 1, 1}, *door), (Vec3{14, 2, 2}));
  // Five nodes end at index 4, so 5 is out of range and gives no transform.
  EXPECT_EQ(node_model_transform(nodes, 5), std::nullopt);
}

TEST(ReadNodeSwitches, LeavesInFileOrder) {
  const auto nodes = car();
  const auto sw = read_stam(
      {ucfx_leaf("SWIT", words({hash_name("nothing")})),
       ucfx_leaf("SWIT", words({hash_name("wreck"), hash_name("door")})),
       ucfx_node("GRUP",
                 {ucfx_leaf("NODE", words({hash_name("door")})),
                  ucfx_leaf("STAT", words({kDefaultStateHash})),
                  ucfx_leaf("CHDR", words({kEnter})),
                  ucfx_leaf("CEXE", words({1, hash_name("door"), 1, hash_name("handle"), 2, kShow,
                                           1, hash_name("wreck"), 2, kHide, 1, 0x55,
                                           1, hash_name("wheel"), 2, kSetState, 7, 0, 1, 99}))}),
       ucfx_leaf("STAT", words({0x7687DF41})),
       ucfx_leaf("CEXE", words({1, hash_name("door"), 2, kHide, 1, hash_name("wreck"), 2, kShow,
                                1, 0xC0, 1, hash_name("body"), 2, 0x3347914F})),
       ucfx_leaf("CHDR", {}),
       ucfx_leaf("CEXE", words({1, 42, 1, 43, 2, 0x687C78C5, 2, 0x687C78C5})),
       ucfx_leaf("NODE", words({hash_name("nobody")})),
       ucfx_leaf("XTRA", words({1, 2}))},
      nodes);
  // The order is that of the SWIT words, wreck before door, and a name that matches no node is
  // skipped.
  EXPECT_EQ(sw.switchable, (std::vector<std::uint16_t>{3, 1}));
  // Each NODE leaf opens a group, even the last one, whose name matches no node. The end of the
  // GRUP container does not close a group: the second state stands outside it and still joins the
  // door's group.
  ASSERT_EQ(sw.groups.size(), 2u);
  const auto& g = sw.groups[0];
  EXPECT_EQ(g.has_node, 1);
  EXPECT_EQ(g.node, 1);
  ASSERT_EQ(g.states.size(), 2u);
  // One show takes both arguments before it, door and handle; the hide that follows applies to the
  // wreck alone, as the arguments start afresh after each command.
  EXPECT_EQ(g.states[0].entries, (std::vector<SwitchEntry>{{1, 1}, {2, 1}, {3, 0}}));
  EXPECT_EQ(g.states[1].entries, (std::vector<SwitchEntry>{{1, 0}, {3, 1}}));
  // SetState's target 0x55 with the node "wheel".
  EXPECT_EQ(g.actions[0].state_changes, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{0x55, 4}}));
  EXPECT_EQ(g.actions[1].targets, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0xC0, 0}}));
  // Plain mode: the first argument before the command, once.
  EXPECT_EQ(g.actions[1].values, (std::vector<std::uint32_t>{42}));
  // The arguments not taken by show or hide that name nodes.
  EXPECT_EQ(sw.node_pairs, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                               {kDefaultStateHash, 4}, {0x7687DF41, 0}}));
  // The name "nobody" is not in the tree, so the group exists without a node.
  EXPECT_EQ(sw.groups[1].has_node, 0);
}

TEST(ReadNodeSwitches, StateNamesCollapseNodesAndShortCommands) {
  const auto nodes = car();
  const auto sw = read_stam(
      {ucfx_leaf("CEXE", words({1, 5, 2, kSetState})),  // before any state: nothing
       ucfx_leaf("STAT", words({0x0ACE072A})), ucfx_leaf("CHDR", words({kEnter})),
       ucfx_leaf("CEXE", words({1, 0xAAAA, 1, hash_name("none"), 2, kSetState, 1, 0xBBBB, 2, kSetState})),
       ucfx_leaf("STAT", words({0x5D308F4F})),
       ucfx_leaf("CEXE", words({1, 0xCCCC, 1, 0, 2, kSetState, 1, 0xDDDD, 1, 0, 2, kSetState,
                                1, 0x036C9FB7, 1, hash_name("door"), 1, hash_name("door"), 2, 0xCFF8BCA4,
                                1, 0xA530B827, 1, hash_name("handle"), 2, 0xC6E8AFA8,
                                1, 3, 1, 4, 2, 0xE1142510, 1, 5, 1, 6, 2, 0x82D1E93C}))},
      nodes);
  // No NODE leaf is present, so the first STAT opens the group by itself.
  ASSERT_EQ(sw.groups.size(), 1u);
  const auto& g = sw.groups[0];
  EXPECT_EQ(g.has_node, 0);
  EXPECT_EQ(g.state0_name, 0xAAAAu);  // the SetState with one argument did nothing
  EXPECT_EQ(g.state1_name, 0xCCCCu);  // kept from the first
  // The name "none" matches no node, so the SetState records no change, although it still supplies
  // `state0_name`.
  EXPECT_TRUE(g.actions[0].state_changes.empty());
  // The door is named twice before the command but listed once.
  EXPECT_EQ(sw.collapse_nodes, (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(g.actions[1].nodes, (std::vector<std::uint16_t>{2}));
  // The arguments 3, 4 come out swapped, whereas the other command keeps 5, 6 in the order given.
  EXPECT_EQ(g.actions[1].first_pairs, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 3}}));
  EXPECT_EQ(g.actions[1].second_pairs, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 6}}));
  // Collapse nodes and their descendants.
  EXPECT_EQ(listed_node_mask(sw, nodes), (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
}

SwitchGroup group_with(std::initializer_list<std::uint32_t> names) {
  SwitchGroup g;
  for (auto n : names) {
    g.states.push_back({n, {}});
    // States and actions run in parallel: the action at an index belongs to the state at that
    // index, so both must grow together.
    g.actions.emplace_back();
  }
  return g;
}

TEST(PickStateRecord, NamedThenFallbacks) {
  auto g = group_with({0x1, kDefaultStateHash, kStateOneFallbackHash, 0x2});
  // Without names set, state 1 resolves to the record called `kStateOneFallbackHash` and state 0
  // to the default one, wherever they stand in the list.
  EXPECT_EQ(pick_state_record(g, 1), 2u);
  EXPECT_EQ(pick_state_record(g, 0), 1u);
  g.state1_name = 0x2;
  g.state0_name = 0x1;
  // A name that matches a record wins over the fallbacks: 0x2 is record 3, and for state 0 the
  // name 0x1 is record 0.
  EXPECT_EQ(pick_state_record(g, 1), 3u);
  EXPECT_EQ(pick_default_state_record(g), 0u);
  g.state1_name = 0x99;  // matches nothing: the fallbacks
  EXPECT_EQ(pick_state_record(g, 1), 2u);
  auto only_default = group_with({kDefaultStateHash});
  only_default.state1_name = 0x99;
  // With no state-one fallback record either, state 1 ends at the default record.
  EXPECT_EQ(pick_state_record(only_default, 1), 0u);
  EXPECT_EQ(pick_state_record(group_with({0x5}), 0), std::nullopt);
}

// A door group: state 0 (default) shows the door, state 1 hides it and shows the wreck.
ModelSwitches door_switches() {
  ModelSwitches sw;
  // Both nodes must be listed as switchable, because a node is hidden when it is switchable and
  // the chosen state does not show it.
  sw.switchable = {1, 3};
  auto g = group_with({kDefaultStateHash, kStateOneFallbackHash});
  g.states[0].entries = {{1, 1}, {3, 0}};
  g.states[1].entries = {{1, 0}, {3, 1}};
  sw.groups = {g};
  return sw;
}

TEST(NodeVisibility, StatesAndInheritance) {
  const auto nodes = car();
  const auto sw = door_switches();
  // The handle inherits the door's mask; the body and wheel have no switchable ancestor.
  EXPECT_EQ(node_visibility(sw, nodes, 0), (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
  // The handle has no entry of its own and is hidden through its parent, the door.
  EXPECT_EQ(node_visibility(sw, nodes, 1), (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
  EXPECT_EQ(find_switch_group(sw, 1), 0u);
  EXPECT_EQ(find_switch_group(sw, 3), std::nullopt);
  // No switch data: nothing hidden.
  EXPECT_EQ(node_visibility(ModelSwitches{}, nodes, 1), std::vector<std::uint8_t>(5, 0));
  // No switchable node is hidden in both states: state 0 hides the wreck, state 1 the door.
  EXPECT_TRUE(node_visibility_pair(sw, nodes).empty());
}

TEST(NodeVisibility, StateThatShowsNothing) {
  const auto nodes = car();
  auto sw = door_switches();
  // State 1 only hides: its mask counts only when some shown node is hidden in state 0 too.
  sw.groups[0].states[1].entries = {{1, 0}};
  // The only shown node is the door, and state 0 does not hide it, so the condition fails and the
  // mask stays clear.
  EXPECT_EQ(node_visibility(sw, nodes, 1), std::vector<std::uint8_t>(5, 0));
  sw.groups[0].states[0].entries = {{1, 0}, {3, 1}};
  // A third state now shows the door, which state 0 hides, so the condition is met and state 1's
  // mask takes effect.
  sw.groups[0].states.push_back({0x77, {{1, 1}}});
  sw.groups[0].actions.emplace_back();
  // The wreck stays hidden: switchable, and state 1 does not show it.
  EXPECT_EQ(node_visibility(sw, nodes, 1), (std::vector<std::uint8_t>{0, 1, 1, 1, 0}));
  EXPECT_EQ(node_visibility(sw, nodes, 0), (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
  // The handle is hidden in both states as well, but only the switchable door is listed.
  EXPECT_EQ(node_visibility_pair(sw, nodes), (std::vector<std::uint16_t>{1}));
}

TEST(ShownNodeHashes, PairsOfOtherStates) {
  ModelSwitches sw = door_switches();
  sw.node_pairs = {{kDefaultStateHash, 4}, {0x99, 4}, {0x99, 0}, {0x98, 2}, {0x99, 4}};
  // States touching node 3 are both door states; pairs naming node 2 add 0x98.
  EXPECT_EQ(shown_node_hashes(sw, std::vector<std::uint16_t>{3, 2}), (std::vector<std::uint16_t>{4, 0}));
  // Only the state of the pair naming node 0 is excluded.
  EXPECT_EQ(shown_node_hashes(sw, std::vector<std::uint16_t>{0}), (std::vector<std::uint16_t>{4, 2}));
}

}  // namespace
}  // namespace kq::assets
