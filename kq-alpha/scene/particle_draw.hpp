#pragma once
// The frame's particles as two draws: the live emitters' particles ordered (plain before
// additive, farthest first within each), at most 12,000 kept, written as camera-facing quads
// into the particle vertex buffer and drawn with the translucent and additive materials.
#include <expected>

#include "kq-alpha/scene/particle_setup.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::alpha::scene {

inline constexpr float kPlainParticleShade = 0.85f;  // r, g and b of the non-additive ones
inline constexpr std::uint32_t kParticleVertexFloats = 9;

// Orders the frame's entries in place, plain before additive, each group farthest from the
// eye first (a stable order), and keeps at most 12,000.
void order_particle_draws(std::vector<engine::ParticleDraw>& draws, const render::Vec3& eye);

// The frame's entries already in `particles.draws`, ordered, written and pushed. A vertex
// write error is returned; nothing is pushed then.
render::RenderResult<void> push_particle_draws(ParticleSystem& particles, render::Gpu& gpu, render::DrawList& list,
                                               const render::FrameDescription& camera);
// The live emitters' entries built into `particles.draws`, then pushed as above.
render::RenderResult<void> draw_particles(ParticleSystem& particles, render::Gpu& gpu, render::DrawList& list,
                                          const render::FrameDescription& camera);

}  // namespace kq::alpha::scene
