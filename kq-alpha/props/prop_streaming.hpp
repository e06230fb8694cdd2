#pragma once
// The props' share of the per-frame streaming update: bodies for newly placed props, finished
// template builds taken in a little at a time (nearest first, about 4 ms a frame), templates no
// prop needs forgotten, and the nearest missing templates requested, at most 8 in flight.
#include <array>
#include <chrono>
#include <functional>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::props {

inline constexpr std::chrono::nanoseconds kTakeInBudget{4'000'000};
inline constexpr float kSnapshotDrift = 50.0f;

// Only an error of the device or of the frame's state ends the frame; an error of one
// template's data is that template's failure.
bool ends_frame(const render::RenderError& e);

// The render model cache is the streamed world's model map.
render::RenderResult<void> stream_props(PropsState& props, render::Gpu& gpu,
                                        engine::RenderCache& cache,
                                        engine::StreamWorld& stream_world, const Vec3& focus,
                                        float range,
                                        const engine::StreamClock& clock = engine::StreamClock{});

// The largest distance from a prop's origin its template's box reaches.
float template_radius(const Vec3& box_min, const Vec3& box_max);

}  // namespace kq::alpha::props
