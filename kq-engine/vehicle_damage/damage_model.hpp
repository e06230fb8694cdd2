#pragma once
// The per-vehicle state of a vehicle's damageable parts. Part i is switch group i of the
// vehicle's model; each state of a group says what entering it does: which messages the part
// answers, which other parts switch with it, which entries become active, which nodes fly off
// and which other parts take damage. Main thread only; the source is shared read-only.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-engine/vehicle_damage/damage_source.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kDamageMsg = 0xC6507EE1;
inline constexpr std::uint32_t kDestroyMsg = 0x1ED7AD78;
inline constexpr std::uint32_t kPristineState = 0xACB51200;
inline constexpr std::uint32_t kDestroyedState = 0x7687DF41;
// Chains and cycles of linked switches end here; the deepest switch runs at this depth.
inline constexpr std::uint32_t kMaxSwitchDepth = 16;

struct PartHealth {
  std::uint32_t present = 0;
  float health = 0;
  std::uint32_t key = 0;
  float initial_health = 0;
  float scale = 0;
  float threshold = 0;  // 0 or less: the damage message never fires
  friend bool operator==(const PartHealth&, const PartHealth&) = default;
};

struct DetachEvent {
  std::uint32_t part = 0;
  Vec3 position{0, 0, 0};  // model space
  std::uint16_t node = 0;
  friend bool operator==(const DetachEvent&, const DetachEvent&) = default;
};

struct StateEntry {
  std::uint32_t part = 0;
  std::uint32_t key = 0;
  std::uint16_t node = 0;
  friend bool operator==(const StateEntry&, const StateEntry&) = default;
};

using MessageList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct DamageModel {
  std::optional<std::uint32_t> selected;
  std::vector<std::optional<std::uint32_t>> current;
  std::vector<PartHealth> health;
  std::vector<MessageList> messages;
  std::vector<std::array<bool, 2>> fired;  // damage message, destroy message
  std::vector<std::optional<std::uint32_t>> configured;
  std::vector<DetachEvent> detach_events;
  std::vector<StateEntry> active_entries;
  std::uint32_t changes = 0;
};

struct DamageDescriptor {
  struct Health {
    std::uint32_t node_hash = 0;
    float health = 0, scale = 0, threshold = 0;
  };
  struct Configured {
    std::uint32_t node_hash = 0;
    std::uint32_t value = 0;
  };
  std::optional<std::uint32_t> selected_node_hash;
  std::vector<Health> health;
  std::vector<Configured> configured;
};

// The first group whose node's name hash is `node_hash`.
std::optional<std::uint32_t> damage_part_for_node_hash(const DamageSource& source,
                                                       std::uint32_t node_hash);

// n copies of the given (empty) message list, one per part.
std::vector<MessageList> vehicle_damage_flags(const MessageList& empty, std::size_t n);
// Removes the part's entries whose key is among `removed_keys`; the rest keep their order.
void clear_part_flags(std::vector<StateEntry>& entries, std::uint32_t part,
                      const std::vector<std::uint32_t>& removed_keys);

DamageModel build_damage_model(const DamageSource& source, const DamageDescriptor& descriptor);
void damage_model_part(DamageModel& model, const DamageSource& source, std::uint32_t part,
                       float damage);
std::optional<std::uint32_t> damage_part_at(DamageModel& model, const DamageSource& source,
                                            const Vec3& point, float damage);
std::optional<std::uint32_t> damage_part_at_point(const DamageSource& source, const Vec3& point,
                                                  float margin);
void fire_part_damage_msg(DamageModel& model, const DamageSource& source);
void fire_part_destroy_msg(DamageModel& model, const DamageSource& source);
void wreck_part_states(DamageModel& model, const DamageSource& source);
std::vector<std::uint8_t> model_node_mask(const DamageModel& model, const DamageSource& source);

struct EntryPosition {
  std::uint32_t part = 0;
  std::uint32_t key = 0;
  Vec3 position{0, 0, 0};
  friend bool operator==(const EntryPosition&, const EntryPosition&) = default;
};
std::vector<EntryPosition> active_entry_positions(const DamageModel& model,
                                                  const DamageSource& source);

// Switches a part to a state (none beyond depth 16).
void set_part_state(DamageModel& model, const DamageSource& source, std::uint32_t part,
                    std::uint32_t state, std::uint32_t depth);
void damage_part(DamageModel& model, const DamageSource& source, std::uint32_t part, float damage,
                 std::uint32_t depth);

}  // namespace kq::engine
