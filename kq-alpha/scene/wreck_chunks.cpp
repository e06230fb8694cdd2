/*
 * Throws pieces from a wreck and moves them until they land or expire. All randomness is drawn at
 * the throw, from a seed fixed by the arguments, so equal input gives equal chunks. Stepping then
 * needs only the stored velocity, where exactly zero marks a chunk that has landed.
 */
#include "kq-alpha/scene/wreck_chunks.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/scene/model_loaders.hpp"
#include "kq-core/random.hpp"

namespace kq::alpha::scene {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kGravity = 9.81f;

// A chunk thrown at speed 0 counts as landed from the start.
bool resting(const WreckChunk& c) {
  return c.velocity[0] == 0.0f && c.velocity[1] == 0.0f && c.velocity[2] == 0.0f;
}

// The length must not be zero; the one caller passes a y of 0.5.
std::array<float, 3> unit(const std::array<float, 3>& v) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}

}  // namespace

std::vector<WreckChunk> throw_wreck_chunks(std::uint32_t vehicle_index, std::uint32_t class_key,
                                           std::span<const engine::ChunkTemplate> rows,
                                           const std::array<float, 3>& centre) {
  // The final | 1 keeps the seed from being zero, a state xorshift can never leave, and lets the
  // result below be dereferenced unchecked.
  const std::uint32_t seed =
      (((vehicle_index + 1u) * 0x9E3779B9u) ^ class_key ^ 0x2545F491u) * 0x9E3779B9u | 1u;
  Xorshift32 rng = *Xorshift32::from_state(seed);
  for (int i = 0; i < 4; ++i) rng.next();
  std::vector<WreckChunk> out;
  for (const engine::ChunkTemplate& row : rows) {
    if (!row.physics_model) continue;
    // Counts in 64 bits: a row whose maximum is below its minimum, or near 2^32, stays bounded.
    const std::int64_t lo = row.min_chunks, hi = row.max_chunks;
    // A minimum of 2, a maximum of 5 and a draw of 0.6 give floor(0.6 * 4) = 2, so 4 chunks.
    const double spread =
        std::floor(static_cast<double>(rng.draw()) * static_cast<double>(hi - lo + 1));
    const std::int64_t wanted = std::min<std::int64_t>(hi, lo + static_cast<std::int64_t>(spread));
    const auto n =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(wanted, 0, kMaxChunksPerRow));
    for (std::uint64_t k = 0; k < n; ++k) {
      // Six draws per chunk in a fixed order: adding or moving one changes every later chunk. The
      // heading is a full circle, the climb 0.5 to 1.1 radians.
      const float a = rng.draw() * kTwoPi;
      const float e = 0.5f + 0.6f * rng.draw();
      const float p = rng.draw(), q = rng.draw(), s = rng.draw(), t = rng.draw();
      WreckChunk c;
      c.model = *row.physics_model;
      c.position = centre;
      const float speed = row.min_chunk_vel + s * (row.max_chunk_vel - row.min_chunk_vel);
      c.velocity = {speed * (std::cos(a) * std::cos(e)), speed * std::sin(e),
                    speed * (std::sin(a) * std::cos(e))};
      c.spin_axis = unit({p - 0.5f, 0.5f, q - 0.5f});
      c.lifetime = row.min_chunk_time + t * (row.max_chunk_time - row.min_chunk_time);
      out.push_back(c);
    }
  }
  return out;
}

void step_chunks(std::vector<WreckChunk>& chunks, float dt, const GroundProbe& ground,
                 std::vector<WreckChunk> thrown) {
  for (WreckChunk& c : chunks) {
    // Landed chunks age too, so they still expire.
    c.age += dt;
    if (resting(c)) continue;
    c.velocity[1] -= kGravity * dt;
    const std::array<float, 3> step{c.velocity[0] * dt, c.velocity[1] * dt, c.velocity[2] * dt};
    std::optional<float> hit;
    // The reach is this step's fall plus 0.05, so a fall of 0.2 looks 0.25 down. Rising chunks are
    // not probed.
    if (step[1] < 0.0f) hit = ground(c.position, 0.05f - step[1]);
    if (hit) {
      c.position = {c.position[0] + step[0], c.position[1] - *hit, c.position[2] + step[2]};
      c.velocity = {0, 0, 0};
    } else {
      c.position = {c.position[0] + step[0], c.position[1] + step[1], c.position[2] + step[2]};
      c.spin_angle += c.spin_rate * dt;
    }
  }
  // Written as a negation so that a NaN lifetime is dropped as well.
  std::erase_if(chunks, [](const WreckChunk& c) { return !(c.lifetime > c.age); });
  // New chunks join after the movement and first move in the next step. Being at the end, they
  // outlast older ones when the limit cuts from the front: 70 chunks lose the first 6.
  chunks.insert(chunks.end(), thrown.begin(), thrown.end());
  if (chunks.size() > kMaxSceneChunks) chunks.erase(chunks.begin(), chunks.end() - kMaxSceneChunks);
}

void request_chunk_models(SceneState& scene) {
  for (const WreckChunk& c : scene.chunks) {
    // The entry made here marks the model as asked for, so chunks sharing a model start one load.
    if (!scene.chunk_models.try_emplace(c.model).second) continue;
    if (!scene.loader_context) continue;
    spawn_loader([job = ModelJob{scene.scene_tx, *scene.loader_context, c.model}]() mutable {
      load_chunk_model(std::move(job));
    });
  }
}

}  // namespace kq::alpha::scene
