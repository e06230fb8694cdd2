#pragma once
// What combat, destruction and the world step change and ask about the island's placed
// objects, each named by its index in the World's placed-object list: taking an object out,
// dropping its fixed body, knocking it loose into dynamic pieces, and the objects near a point.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::engine {

// None when the object is loose, removed, wrecked, past the list or without shared collider
// parts; else the parts' total share.
std::optional<float> placed_object_attachment(const StreamWorld& world, std::uint32_t index);
// (index, distance from the point to the object's bounding sphere), in tile walk order.
std::vector<std::pair<std::uint32_t, float>> objects_in_radius(const StreamWorld& world, const std::array<float, 3>& point,
                                                               float radius);
std::vector<std::pair<std::uint32_t, float>> live_objects_in_radius(const StreamWorld& world,
                                                                    const std::array<float, 3>& point, float radius);
std::optional<HitTarget> object_body_handle(const StreamWorld& world, std::uint32_t index);
void remove_object(StreamWorld& world, std::uint32_t index);
void mark_removed(StreamWorld& world, std::uint32_t index);
// A wreck prop took the object's place: it joins the wrecked set, its physics dropped the first
// time.
void restore_object(StreamWorld& world, std::uint32_t index);
const RenderModel* placed_object_stream_record(const StreamWorld& world, std::uint32_t index);
// 2 for an object never knocked loose (or past the list); else its parts' switched-groups byte.
std::uint8_t object_collision_state(const StreamWorld& world, std::uint32_t index);
void drop_object_physics(StreamWorld& world, std::uint32_t index);
bool knock_object_loose(StreamWorld& world, std::uint32_t index, const std::array<float, 3>& linear,
                        const std::array<float, 3>& angular);

}  // namespace kq::engine
