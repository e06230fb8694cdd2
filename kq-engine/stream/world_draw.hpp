#pragma once
// The streamed island's draws of one frame: near terrain cells, far tiles not under a drawn
// cell, placed objects within their draw distance, loose pieces, far trees as instanced
// cards, scatter, the sea and the inland water. It only pushes records onto the frame's draw
// list and uploads instance matrices; sorting and drawing are the list's.
#include <array>

#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-render/buffer.hpp"

namespace kq::engine {

// Only `set_skin` can fail; its error ends the call, with what was pushed left in the list.
render::RenderResult<void> submit_world_draws(StreamWorld& world, render::Gpu& gpu, render::DrawList& list,
                                              const std::array<float, 3>& camera, const Frustum& frustum);

}  // namespace kq::engine
