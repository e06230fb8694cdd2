/*
 * Turns particles into camera-facing quads and at most two draw records, one for the plain
 * particles and one for the additive ones. The draws are gathered, ordered with the plain ones
 * first, cut to the quad limit and written to one vertex buffer, so each record is simply a range
 * of it. The push step works on whatever the system's draw vector holds, so that must be filled
 * first. The vectors are kept in the particle system and refilled by each call.
 */
#include "kq-alpha/scene/particle_draw.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "kq-core/numeric.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::alpha::scene {

namespace {

// Left squared because only the order of distances is needed, and the root would not change it.
float squared_distance(const std::array<float, 3>& a, const render::Vec3& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

render::Vec3 plus(const render::Vec3& a, const render::Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
render::Vec3 minus(const render::Vec3& a, const render::Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
render::Vec3 times(const render::Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

void write_quad(std::vector<float>& out, const engine::ParticleDraw& p, const render::Vec3& right,
                const render::Vec3& up) {
  const float c = std::cos(p.angle), s = std::sin(p.angle);
  // Turns the two camera axes by the particle's angle within their own plane: at 0 they stay right
  // and up, at a quarter turn they become up and minus right. The size is half a side, since the
  // corners lie at plus and minus both axes: 0.5 gives a quad 1 wide.
  const render::Vec3 r = times(plus(times(right, c), times(up, s)), p.size);
  const render::Vec3 u = times(minus(times(up, c), times(right, s)), p.size);
  const render::Vec3 at{p.position[0], p.position[1], p.position[2]};
  const float shade = p.additive ? 1.0f : kPlainParticleShade;
  const std::array<float, 4> colour{p.colour[0] * shade, p.colour[1] * shade, p.colour[2] * shade, p.alpha};
  const auto [u0, v0, u1, v1] = p.frame;
  // The corners go round the quad with v0 on the `u` side. The index buffer addresses them by
  // position, so another order here would change the triangles.
  const std::array<std::pair<render::Vec3, std::array<float, 2>>, 4> corners{{
      {plus(minus(at, r), u), {u0, v0}},
      {plus(plus(at, r), u), {u1, v0}},
      {minus(plus(at, r), u), {u1, v1}},
      {minus(minus(at, r), u), {u0, v1}},
  }};
  for (const auto& [pos, uv] : corners) {
    // Nine floats for a vertex: three of position, two of texture coordinates, four of colour. The
    // renderer's vertex layout and kParticleVertexFloats have to agree with this.
    out.insert(out.end(), {pos[0], pos[1], pos[2], uv[0], uv[1], colour[0], colour[1], colour[2], colour[3]});
  }
}

// The span must not be empty, as the sum is divided by its size; the caller tests the count first.
render::Vec3 mean_position(std::span<const engine::ParticleDraw> draws) {
  render::Vec3 sum{0, 0, 0};
  for (const auto& d : draws) sum = plus(sum, {d.position[0], d.position[1], d.position[2]});
  return times(sum, 1.0f / static_cast<float>(draws.size()));
}

render::DrawRecord particle_record(const ParticleSystem& p, render::MaterialId material, std::uint32_t first,
                                   std::uint32_t count, const render::Vec3& centre) {
  render::DrawRecord r;
  r.indexed = 1;
  r.first = first;
  r.count = count;
  r.index_buffer = p.index_buffer;
  r.vertex_buffer = p.vertex_buffer;
  r.material = material;
  // The whole group is sorted among the other draws as one point, so its centre stands for all its
  // quads.
  r.sort_position = centre;
  r.back_to_front = true;
  r.pass = engine::kModelPass;
  return r;
}

}  // namespace

void order_particle_draws(std::vector<engine::ParticleDraw>& draws, const render::Vec3& eye) {
  std::stable_sort(draws.begin(), draws.end(), [&](const engine::ParticleDraw& a, const engine::ParticleDraw& b) {
    if (a.additive != b.additive) return !a.additive;
    // The arguments are swapped to put the farthest first: squared distances of 4 and 9 come out
    // as 9, 4.
    return kq::total_cmp(squared_distance(b.position, eye), squared_distance(a.position, eye)) < 0;
  });
  // Cutting after the sort drops the tail: the nearest additive quads go first, and plain ones
  // only when no additive quad is left.
  if (draws.size() > kParticleQuads) draws.resize(kParticleQuads);
}

render::RenderResult<void> draw_particles(ParticleSystem& particles, render::Gpu& gpu, render::DrawList& list,
                                          const render::FrameDescription& camera) {
  particles.draws.clear();
  engine::particle_draws(particles.live, particles.library.effects, particles.draws);
  return push_particle_draws(particles, gpu, list, camera);
}

render::RenderResult<void> push_particle_draws(ParticleSystem& particles, render::Gpu& gpu, render::DrawList& list,
                                               const render::FrameDescription& camera) {
  // With nothing to draw, neither the vertex buffer nor the draw list is touched.
  if (particles.draws.empty()) return {};
  const render::Vec3 eye = render::eye_position(camera);
  order_particle_draws(particles.draws, eye);

  // The camera's right and up axes are the view matrix's first two rows.
  const auto& v = camera.view;
  // A row's elements lie four apart because the matrix is stored by columns.
  const render::Vec3 right{v[0], v[4], v[8]}, up{v[1], v[5], v[9]};
  particles.vertex_data.clear();
  particles.vertex_data.reserve(particles.draws.size() * 4 * kParticleVertexFloats);
  for (const auto& p : particles.draws) write_quad(particles.vertex_data, p, right, up);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(particles.vertex_data.data()),
                                            particles.vertex_data.size() * sizeof(float));
  // A failed write returns before any record is pushed, so the list gets no draw over vertices
  // that were not written.
  if (auto written = gpu.write_vertices(particles.vertex_buffer, 0, bytes); !written) return written;

  // Finding the first additive draw is enough to split the groups, because the ordering above put
  // every plain one before it.
  const auto split = std::find_if(particles.draws.begin(), particles.draws.end(),
                                  [](const engine::ParticleDraw& d) { return d.additive; });
  const auto n1 = static_cast<std::uint32_t>(split - particles.draws.begin());
  const auto n2 = static_cast<std::uint32_t>(particles.draws.end() - split);
  const std::span<const engine::ParticleDraw> all(particles.draws);
  const render::Vec3 c1 = n1 ? mean_position(all.first(n1)) : render::Vec3{0, 0, 0};
  render::Vec3 c2 = n2 ? mean_position(all.subspan(n1)) : render::Vec3{0, 0, 0};
  if (n1 && n2) {
    // The additive group sorts as if half a metre nearer than the plain one's centre, unless
    // its own centre lies nearer still.
    render::Vec3 c1_near = c1;
    const render::Vec3 to_eye = minus(eye, c1);
    // When the eye lies on the plain centre there is no direction to move in, and the point stays
    // at that centre.
    if (auto dir = render::normalize(to_eye)) c1_near = plus(c1, times(*dir, 0.5f));
    // With the plain centre 10 m straight ahead the moved point is at 9.5: an additive centre at
    // 12 is replaced by it, one at 8 is kept. The negated test also picks the moved point when the
    // depths are equal.
    if (!(render::view_depth01(camera, c1_near) > render::view_depth01(camera, c2))) c2 = c1_near;
  }
  // Six indices make a quad: 3 plain and 2 additive particles give the ranges 0 to 17 and 18 to
  // 29.
  if (n1) render::push_draw(list, particle_record(particles, particles.translucent, 0, 6 * n1, c1));
  if (n2) render::push_draw(list, particle_record(particles, particles.additive, 6 * n1, 6 * n2, c2));
  return {};
}

}  // namespace kq::alpha::scene
