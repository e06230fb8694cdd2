#pragma once
// Read-only questions about the running world that the frame driver, the sound code, the
// mission session and the test launches ask.
#include <cstdint>
#include <set>
#include <span>

#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

// Where the active camera is and where it looks (unit length).
struct View {
  engine::Vec3 eye{0, 0, 0};
  engine::Vec3 direction{0, 0, 1};
  friend bool operator==(const View&, const View&) = default;
};

// The engine sound's input from the vehicle she drives.
struct EngineInput {
  std::uint32_t bank = 0;  // the bank's name hash
  float speed = 0;         // m/s
  float top_speed = 0;     // m/s
  float throttle = 0;
  friend bool operator==(const EngineInput&, const EngineInput&) = default;
};

// The camera a hijack holds on its scene, while a hijack runs and holds one and her camera
// follows her: it looks along her view at the hijack's target from the hijack's distance.
std::optional<View> hijack_view(const Game& game);

// The free camera's while no hero is placed or it is in use, else the hijack's camera while it
// holds the view, else her follow camera's: the seat camera's pivot and distance, or her
// position raised 1.6 m and her camera distance.
View camera_view(const Game& game);

// Whether a placed object other than a tree stands less than 150 m from the view's eye; the
// ambience is chosen by it.
bool building_within_150m_of_view(const Game& game);

// Present while a placed hero drives a vehicle that stands with a body and is not wrecked.
std::optional<EngineInput> driven_vehicle_engine_state(const Game& game);

// The zone whose outline holds (x, z) by the even-odd rule with the largest priority; of equal
// priorities the smaller layer key, then the earlier in the list. With an enabled set only
// zones whose entity id it holds count. Null when none does.
// The zone's wanted people count, its second property word.
std::uint32_t zone_people_count(const engine::TrafficZone& zone);

const engine::TrafficZone* zone_at_point(std::span<const engine::TrafficZone> zones,
                                         const std::set<std::uint32_t>* enabled, float x, float z);

}  // namespace kq::alpha::game
