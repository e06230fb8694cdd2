#pragma once
// The spawn roads of the scripts and the vehicles (the scripts' own objects, the mission's
// characters, riders put out beside a vehicle) and the scripts' standing orders to people:
// put at a point, send along points, follow her or stop.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/people_state.hpp"

namespace kq::alpha::npc {

bool spawn_scripted_person(PeopleState& people, std::uint32_t id, std::string_view name,
                           std::optional<std::uint32_t> model_key, const Vec3& position);
bool spawn_mission_person(PeopleState& people, std::uint32_t id, std::string_view name,
                          std::optional<std::uint32_t> model_key,
                          std::optional<std::vector<std::uint8_t>> look, const Vec3& position,
                          float yaw);
// False when no template fits the rider.
bool put_out_rider(PeopleState& people, std::string_view name,
                   std::optional<std::uint32_t> model_key,
                   std::optional<std::vector<std::uint8_t>> look, const Vec3& position,
                   const Vec3& flee_from);

void put_person_at(PeopleState& people, std::uint32_t id, const Vec3& position);
void set_person_path(PeopleState& people, std::uint32_t id, const std::vector<Vec3>& points);
// With a near distance the person follows her; without, it stops at its place.
void set_follower(PeopleState& people, std::uint32_t id, std::optional<float> near);

}  // namespace kq::alpha::npc
