#pragma once
// The props' share of the frame's draw: intact props with their model (posed, switched, partly
// hidden or whole), broken props as their pieces or debris where the bodies carry them, and
// collapsing props' walls sinking and leaning into the ground.
#include <array>
#include <cstdint>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/stream/visibility.hpp"

namespace kq::alpha::props {

void draw_props(const PropsState& props, engine::DrawList& queue,
                const engine::StreamWorld& stream_world, const Vec3& camera,
                const engine::Frustum& frustum, float draw_limit);
void draw_collapsing_prop(engine::DrawList& queue, const PropsState& props, std::uint32_t id,
                          const BuiltTemplate& built, const Mat4& prop_transform);

// An intact prop is drawn out to min(80 x its box diagonal, the draw limit).
float intact_draw_limit(const BuiltTemplate& built, float draw_limit);

}  // namespace kq::alpha::props
