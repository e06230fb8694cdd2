/*
 * Checks the vehicle damage model: how hits lower a part's health, how crossing a limit sends a
 * message that switches the part's state, and what a switch sets off. Entering a state can list
 * entries, throw nodes off, change linked parts or hurt them; leaving it can remove entries. A
 * fixture supplies the fixed source data, and the model built from it holds the changing state, so
 * both go into nearly every call. The last tests build that source from a model and try the small
 * list helpers.
 */
#include "kq-engine/vehicle_damage/damage_model.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "kq-engine/tests/vehicle/rig_fixtures.hpp"

namespace kq::engine {
namespace {

using testing::rig_node;

// Distinct names for states beyond the pristine and destroyed ones.
constexpr std::uint32_t kDamaged = 0xD1, kCycle = 0xC1, kOther = 0xE1;

// A state: its name, what it shows or hides, and its damage data.
assets::SwitchState state(std::uint32_t name, std::vector<assets::SwitchEntry> entries = {}) {
  return {name, std::move(entries)};
}

// Parts, one per node 0..3 (hashes 0xA0..0xA3): 0 the body, 1 a door, 2 and 3 a linked pair.
struct Source {
  // Groups are added in node order, so group, part and node share one index throughout these
  // tests. Tests that alter the source do so before the calls that should see the change.
  DamageSource src;
  Source() {
    // Node i sits at (i, 0, 0) under node 0. The matrices are written out directly and must agree
    // with those positions.
    for (std::uint16_t i = 0; i < 4; ++i) {
      src.nodes.push_back(
          rig_node(0xA0 + i, i ? std::optional<std::uint16_t>(0) : std::nullopt, Vec3(i, 0, 0)));
      src.node_matrices.push_back(rig_translate(Vec3(i, 0, 0)));
    }
    // Node 1 is the one node the switches may hide, which the node mask test relies on.
    src.switches.switchable = {1};
    // Body: pristine answers both messages; damaged and destroyed states.
    add_group(0, {state(kPristineState), state(kDamaged), state(kDestroyedState)});
    // Each pair is a message and the name of the state it leads to.
    body(0, 0).first_pairs = {{kDamageMsg, kDamaged}, {kDestroyMsg, kDestroyedState}};
    // Door: pristine shows it and answers both messages; damaged hides it, keeps an entry,
    // throws node 1 off, and removes key 0x51 when left.
    add_group(1, {state(kPristineState, {{1, 1}}), state(kDamaged, {{1, 0}}),
                  state(kDestroyedState, {{1, 0}})});
    body(1, 0).first_pairs = {{kDamageMsg, kDamaged}, {kDestroyMsg, kDestroyedState}};
    body(1, 1).targets = {{0x51, 1}, {0x52, 0xFFFF0000}};  // the second names no node
    body(1, 1).nodes = {1};
    body(1, 1).values = {0x51};
    body(1, 1).first_pairs = {{kDamageMsg, 0}};  // the damage message is gone once damaged
    // A pair linking to each other; neither has a default state.
    add_group(2, {state(kOther), state(kCycle)});
    add_group(3, {state(kOther), state(kCycle)});
    // A state name and the group to put into it: entering the state in group 2 asks for it in
    // group 3, and the next line asks for it back.
    body(2, 1).state_changes = {{kCycle, 3}};
    body(3, 1).state_changes = {{kCycle, 2}};
    // Each box has a presence flag and two corners. The volumes are 48 for the body, 0.5 for the
    // door and 0.1 for part 2, and part 3 has no box. The point lookup depends on this order of
    // sizes.
    src.part_boxes = {{1, Vec3(-2, 0, -3), Vec3(2, 2, 3)},
                      {1, Vec3(0.75f, 0, -0.5f), Vec3(1.25f, 1, 0.5f)},
                      {1, Vec3(1.3f, 0, 0), Vec3(1.4f, 1, 1)},
                      {0, Vec3(0), Vec3(0)}};
  }
  void add_group(std::uint16_t node, std::vector<assets::SwitchState> states) {
    assets::SwitchGroup g;
    g.states = std::move(states);
    // One action record per state, so that body() can index the actions by state number.
    g.actions.resize(g.states.size());
    g.has_node = 1;
    g.node = node;
    src.switches.groups.push_back(std::move(g));
  }
  // Returns a reference into the vectors, so use it at once: adding a group may move them.
  assets::SwitchActions& body(std::size_t group, std::size_t st) {
    return src.switches.groups[group].actions[st];
  }
};

DamageDescriptor descriptor() {
  DamageDescriptor d;
  d.selected_node_hash = 0xA0;
  // Each row holds node hash, health, damage multiplier and threshold. Hash 0xFF matches no node,
  // and node 3 has no row.
  d.health = {{0xA0, 100, 1, 50}, {0xA1, 10, 2, 5}, {0xA2, 10, 1, 0}, {0xFF, 1, 1, 1}};
  d.configured = {{0xA1, 77}};
  return d;
}

TEST(DamageModel, BuildTakesDefaultStatesAndTheirMessages) {
  Source s;
  const DamageModel m = build_damage_model(s.src, descriptor());
  EXPECT_EQ(m.selected, 0u);
  // The body and the door start in their pristine state, index 0. The linked pair has no state of
  // that name and starts with none.
  EXPECT_EQ(m.current,
            (std::vector<std::optional<std::uint32_t>>{0, 0, std::nullopt, std::nullopt}));
  // The health appears twice, as the current value and as the value from the descriptor.
  EXPECT_EQ(m.health[1], (PartHealth{1, 10, 0xA1, 10, 2, 5}));
  EXPECT_EQ(m.health[3].present, 0u);
  EXPECT_EQ(m.configured[1], 77u);
  EXPECT_EQ(m.messages[1], (MessageList{{kDamageMsg, kDamaged}, {kDestroyMsg, kDestroyedState}}));
  EXPECT_TRUE(m.messages[2].empty());
  // Taking the default states is not counted as a change and lists no entries.
  EXPECT_EQ(m.changes, 0u);
  EXPECT_TRUE(m.active_entries.empty());
  EXPECT_TRUE(m.detach_events.empty());
}

TEST(DamageModel, DamageFiresMessagesOnce) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  damage_model_part(m, s.src, 1, 2);  // 10 - 2 x 2 = 6, above the threshold 5
  EXPECT_EQ(m.current[1], 0u);
  // 6 - 1 x 2 = 4 falls below the threshold of 5.
  damage_model_part(m, s.src, 1, 1);  // 4: damaged
  EXPECT_EQ(m.current[1], 1u);
  EXPECT_EQ(m.changes, 1u);
  // The state also has an entry for key 0x52, but that one names no node and is not listed.
  EXPECT_EQ(m.active_entries, (std::vector<StateEntry>{{1, 0x51, 1}}));
  // The position is the centre of the door's box: x from 0.75 to 1.25, y from 0 to 1 and z from
  // -0.5 to 0.5.
  EXPECT_EQ(m.detach_events, (std::vector<DetachEvent>{{1, Vec3(1, 0.5f, 0), 1}}));
  EXPECT_EQ(m.messages[1], (MessageList{{kDestroyMsg, kDestroyedState}}));
  EXPECT_EQ(active_entry_positions(m, s.src),
            (std::vector<EntryPosition>{{1, 0x51, Vec3(1, 0, 0)}}));
  // Leaving the damaged state removes its listed entry.
  damage_model_part(m, s.src, 1, 2);
  // The second hit took 2 x 2 from the remaining 4, and health 0 sends the destroy message.
  EXPECT_EQ(m.current[1], 2u);
  EXPECT_TRUE(m.active_entries.empty());
  EXPECT_EQ(m.fired[1], (std::array<bool, 2>{true, true}));
  // Both messages have fired, so even a huge hit changes no state.
  damage_model_part(m, s.src, 1, 100);
  EXPECT_EQ(m.changes, 2u);
}

TEST(DamageModel, OneHitFiresBothMessagesDamageFirst) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  // 50 x 2 takes the health past the threshold and past zero in a single call.
  damage_model_part(m, s.src, 1, 50);
  EXPECT_EQ(m.changes, 2u);
  EXPECT_EQ(m.current[1], 2u);  // destroyed after damaged
  // The detach belongs to the damaged state, so that state is truly entered on the way and not
  // skipped.
  EXPECT_EQ(m.detach_events.size(), 1u);
}

TEST(DamageModel, ThresholdZeroNeverFiresTheDamageMessage) {
  Source s;
  s.body(2, 0).first_pairs = {{kDamageMsg, kCycle}, {kDestroyMsg, kOther}};
  // Gives group 2 a default state by name, since it has no pristine state; without a state there
  // would be no messages to test.
  s.src.switches.groups[2].state0_name = kOther;
  // Cuts the link to group 3, so that a wrongly fired damage message could not start the cycle.
  s.body(2, 1).state_changes.clear();
  DamageModel m = build_damage_model(s.src, descriptor());
  ASSERT_EQ(m.current[2], 0u);
  damage_model_part(m, s.src, 2, 10);  // health exactly 0
  EXPECT_EQ(m.fired[2], (std::array<bool, 2>{false, true}));
  EXPECT_EQ(m.current[2], 0u);  // re-entered its own state
  // Re-entering the same state still counts as a change.
  EXPECT_EQ(m.changes, 1u);
}

TEST(DamageModel, LinkCycleEndsAtDepthSixteen) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  // The last argument is the depth. Starting at 1, the parts switch each other in turn at depths 1
  // to 16, which makes 16 changes; the call at 17 returns without effect.
  set_part_state(m, s.src, 2, 1, 1);
  EXPECT_EQ(m.changes, 16u);
  EXPECT_EQ(m.current[2], 1u);
  EXPECT_EQ(m.current[3], 1u);
  set_part_state(m, s.src, 2, 1, 17);
  EXPECT_EQ(m.changes, 16u);
}

TEST(DamageModel, ReenteringAStateAddsNoDuplicateEntryButDetachesAgain) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  // Leaving the state would otherwise remove key 0x51, and the second entry would then find
  // nothing to duplicate.
  s.body(1, 1).values.clear();  // keep the entry when leaving
  set_part_state(m, s.src, 1, 1, 1);
  set_part_state(m, s.src, 1, 1, 1);
  EXPECT_EQ(m.active_entries.size(), 1u);
  EXPECT_EQ(m.detach_events.size(), 2u);
}

TEST(DamageModel, DamageLinksHurtTheLinkedPart) {
  Source s;
  // The first value is a damage amount stored as float bits, the second the hash of the node to
  // hurt. Part 2 has a multiplier of 1, so 10 - 3 = 7; hash 0xBAD matches no part and is ignored.
  s.body(1, 1).second_pairs = {{std::bit_cast<std::uint32_t>(3.0f), 0xA2},
                               {std::bit_cast<std::uint32_t>(1.0f), 0xBAD}};
  DamageModel m = build_damage_model(s.src, descriptor());
  set_part_state(m, s.src, 1, 1, 1);
  EXPECT_EQ(m.health[2].health, 7.0f);
}

TEST(DamageModel, PointLookup) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  // Inside the body only: the selected part is returned undamaged.
  EXPECT_EQ(damage_part_at(m, s.src, Vec3(-1, 1, 0), 5), 0u);
  EXPECT_EQ(m.health[0].health, 100.0f);
  // Inside the body and the door, within 0.15 of part 2: the smallest box wins.
  EXPECT_EQ(damage_part_at_point(s.src, Vec3(1.2f, 0.5f, 0.1f), 0.15f), 2u);
  // This point is 0.3 away from part 2, so the door is found instead and loses 1 x 2.
  EXPECT_EQ(damage_part_at(m, s.src, Vec3(1.0f, 0.5f, 0), 1), 1u);
  EXPECT_EQ(m.health[1].health, 8.0f);
  // Equal volumes: the earlier part.
  s.src.part_boxes[2] = s.src.part_boxes[1];
  EXPECT_EQ(damage_part_at_point(s.src, Vec3(1, 0.5f, 0), 0.15f), 1u);
  EXPECT_EQ(damage_part_at_point(s.src, Vec3(9, 9, 9), 0.15f), std::nullopt);
}

TEST(DamageModel, VehicleMessagesActOnTheSelectedPart) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  fire_part_damage_msg(m, s.src);
  EXPECT_EQ(m.current[0], 1u);
  // The message has already been used, so a second call changes nothing, yet the destroy message
  // below still works.
  fire_part_damage_msg(m, s.src);
  EXPECT_EQ(m.changes, 1u);
  fire_part_destroy_msg(m, s.src);
  EXPECT_EQ(m.current[0], 2u);
  DamageDescriptor none = descriptor();
  // Without a selected part the vehicle's messages have no target and do nothing.
  none.selected_node_hash.reset();
  DamageModel n = build_damage_model(s.src, none);
  fire_part_destroy_msg(n, s.src);
  EXPECT_EQ(n.changes, 0u);
}

TEST(DamageModel, WreckSwitchesEveryPartAndLaterDamageSwitchesNothing) {
  Source s;
  // Group 3 has no destroyed state, so this name tells the wreck which state to use. Group 2 has
  // neither and stays without a state.
  s.src.switches.groups[3].state1_name = kOther;
  DamageModel m = build_damage_model(s.src, descriptor());
  set_part_state(m, s.src, 1, 1, 1);
  wreck_part_states(m, s.src);
  EXPECT_EQ(m.current, (std::vector<std::optional<std::uint32_t>>{2, 2, std::nullopt, 0}));
  // The one change is the earlier call on the door; wrecking is not counted.
  EXPECT_EQ(m.changes, 1u);
  EXPECT_TRUE(m.active_entries.empty() && m.detach_events.empty() && m.messages[0].empty());
  damage_model_part(m, s.src, 0, 100);
  // Health still falls and stops at 0, but the messages are gone, so no state follows.
  EXPECT_EQ(m.health[0].health, 0.0f);
  EXPECT_EQ(m.changes, 1u);
  EXPECT_EQ(m.current[0], 2u);
}

TEST(DamageModel, NodeMaskFollowsCurrentStates) {
  Source s;
  DamageModel m = build_damage_model(s.src, descriptor());
  // In the mask 1 means hidden and 0 visible.
  EXPECT_EQ(model_node_mask(m, s.src), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  set_part_state(m, s.src, 1, 1, 1);
  // The door state hides node 1 and shows nothing: no shown entry leaves every node on.
  EXPECT_EQ(model_node_mask(m, s.src), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Node 0 is now listed as shown. With something shown, a switchable node that is not shown gets
  // hidden, which is node 1; nodes 2 and 3 are not switchable and stay visible.
  s.src.switches.groups[1].states[1].entries.push_back({0, 1});
  EXPECT_EQ(model_node_mask(m, s.src), (std::vector<std::uint8_t>{0, 1, 0, 0}));
  // A group without a default state leaves the always-shown list alone.
  DamageModel fresh = build_damage_model(s.src, descriptor());
  EXPECT_FALSE(fresh.current[2]);
}

TEST(DamageSource, BuiltFromAModelWithSwitches) {
  assets::Model model;
  model.nodes = {rig_node(0xA0, std::nullopt), rig_node(0xA1, 0, Vec3(1, 0, 0)),
                 rig_node(0xA2, 1, Vec3(0, 1, 0))};
  model.nodes[1].box_min = {-0.5f, -0.5f, -0.5f};
  model.nodes[1].box_max = {0.5f, 0.5f, 0.5f};
  model.nodes[2].box_min = {0, 0, 0};
  model.nodes[2].box_max = {0.0001f, 0, 0};  // degenerate: left out
  // A model without switches gives no source at all.
  EXPECT_FALSE(build_damage_source(model));
  assets::ModelSwitches sw;
  sw.groups.push_back({std::nullopt, std::nullopt, {{kPristineState, {}}}, {{}}, 1, 1});
  model.switches = sw;
  EXPECT_FALSE(build_damage_source(model));  // no state lists a node
  model.switches->groups[0].states[0].entries = {{1, 1}};
  // Two groups without states: one has no node, the other has node 2. They test the missing boxes
  // below.
  model.switches->groups.push_back({std::nullopt, std::nullopt, {}, {}, 0, 0});
  model.switches->groups.push_back({std::nullopt, std::nullopt, {}, {}, 1, 2});
  const auto src = build_damage_source(model);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->switches, *model.switches);
  ASSERT_EQ(src->part_boxes.size(), 3u);
  // The node's box of half a unit each way, moved by the node's position (1, 0, 0).
  EXPECT_EQ(src->part_boxes[0], (PartBox{1, Vec3(0.5f, -0.5f, -0.5f), Vec3(1.5f, 0.5f, 0.5f)}));
  EXPECT_EQ(src->part_boxes[1].present, 0u);  // no node of its own
  EXPECT_EQ(src->part_boxes[2].present, 0u);  // only a degenerate box under it
  // The matrix combines the parent's: (1, 0, 0) plus the local (0, 1, 0) puts node 2 at (1, 1, 0).
  EXPECT_EQ(src->node_matrices[2][3], glm::vec4(1, 1, 0, 1));
}

TEST(DamageSource, EntryListsAndMessageCopies) {
  std::vector<StateEntry> e = {{1, 5, 0}, {2, 5, 0}, {1, 6, 0}, {1, 7, 0}};
  // Part and key must both match: part 2 keeps its key 5, and the entries left over keep their
  // order.
  clear_part_flags(e, 1, {5, 7});
  EXPECT_EQ(e, (std::vector<StateEntry>{{2, 5, 0}, {1, 6, 0}}));
  // No input still gives one empty message list for each of the three parts.
  EXPECT_EQ(vehicle_damage_flags({}, 3), std::vector<MessageList>(3));
}

}  // namespace
}  // namespace kq::engine
