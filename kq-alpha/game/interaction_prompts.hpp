#pragma once
// The lookups behind the prompts the HUD offers near the player's character: the texts of the
// scripts' string table with their fallbacks, objects' display names, and the vehicle she
// could get into.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

// The prompts' string ids and the texts shown without the scripts' string table.
inline constexpr std::uint32_t kTakeAmmoText = 0xbd07d121, kEquipText = 0xdb58ae4b, kUseText = 0x93e31c00;
// How near a vehicle's entry she must be for the get-in offer.
inline constexpr float kGetInReach = 4.0f;

// The scripts' string table is present only while the mission scripts run.
using ScriptStrings = const assets::StringTable*;

std::string localized_prompt(ScriptStrings strings, std::uint32_t id, std::string_view text);
// Every "%s" replaced by the name, left to right in one pass; the name itself is never
// searched again, so a name holding "%s" stays as it is.
std::string fill_prompt_template(std::string_view pattern, std::string_view name);
std::optional<std::string> localized_text_by_pair(const engine::WorldTables& tables, ScriptStrings strings,
                                                  std::uint32_t id);
// The scripts' text for the id (or the second id), else its recorded name, else "0x" and
// the id in lower-case hexadecimal.
std::string object_display_name(const engine::WorldTables& tables, ScriptStrings strings, std::uint32_t id,
                                std::optional<std::uint32_t> second);

// False for a model whose driver seats are hidden when one of its seats is a driver's.
bool vehicle_offers_seat(const std::unordered_set<std::uint32_t>& hidden_models,
                         const traffic::VehicleInPlay& vehicle);
// (index, distance) from her to the vehicle's entry point, else to its box in its own frame
// (0 inside); none without a body or matrix, or beyond the reach.
std::optional<std::pair<std::uint32_t, float>> vehicle_entry_distance(const traffic::VehicleInPlay& vehicle,
                                                                      std::uint32_t index,
                                                                      const engine::PhysicsWorld& physics,
                                                                      const engine::Vec3& hero, float reach);
// The nearest vehicle she could drive; the first in the list of equally near ones.
std::optional<std::uint32_t> nearest_vehicle_with_driver_seat(std::span<const traffic::VehicleInPlay> vehicles,
                                                              const std::unordered_set<std::uint32_t>& hidden_models,
                                                              const std::unordered_set<std::uint32_t>& blocked_guids,
                                                              const engine::PhysicsWorld& physics,
                                                              const engine::Vec3& hero, float reach);

// The name the get-in offer shows for a vehicle: the scripts' text of its first linked string
// id, else its template's recorded name, else its own name. With the scripts' table present,
// the first time a vehicle name is met it is logged (once per process).
std::string vehicle_display_name(const engine::WorldTables& tables, ScriptStrings strings,
                                 const traffic::VehicleInPlay& vehicle);

// A pickup she has just taken that stood as a placed prop: out of the placed registry, and its
// prop removed; an id the registry holds as anything but a pickup, or not at all, changes
// nothing.
void drop_taken_pickup_prop(std::map<std::uint32_t, destruct::PlacedEntry>& registry, std::uint32_t id,
                            props::PropsState& props, engine::PhysicsWorld& physics);

}  // namespace kq::alpha::game
