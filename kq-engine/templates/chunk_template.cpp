/*
 * Turns one debris row into a ChunkTemplate, giving none when the thrown entity, a chunk count, a
 * velocity or a time is missing, while the physics model and the hardpoint may stay empty.
 */
#include "kq-engine/templates/chunk_template.hpp"

#include <algorithm>

namespace kq::engine {

std::optional<ChunkTemplate> read_chunk_template(const ClassView& debris_effect,
                                                 const EntityMap<std::uint32_t>& models,
                                                 const ClassView& debris_physics, Row row) {
  using assets::hash_name;
  const ClassView& v = debris_effect;
  auto tmpl = view_read_u32(v, row, hash_name("Template"));
  if (!tmpl || *tmpl == 0) return std::nullopt;
  auto min_chunks = view_read_u32(v, row, hash_name("iMinChunks"));
  if (!min_chunks) return std::nullopt;
  auto max_chunks = view_read_u32(v, row, hash_name("iMaxChunks"));
  if (!max_chunks) return std::nullopt;

  ChunkTemplate c;
  c.template_id = *tmpl;
  // The template id is the key into both side tables. The model is kept only when it is nonzero
  // and the thrown entity has at least one row in `debris_physics`; otherwise the chunk is still
  // returned, without a model.
  if (auto m = models.find(*tmpl);
      m != models.end() && m->second != 0 && !view_rows(debris_physics, *tmpl).empty()) {
    c.physics_model = m->second;
  }
  if (auto hp = view_read_u32(v, row, hash_name("Hardpoint")); hp && *hp != 0) c.hardpoint = hp;

  // The float reader refuses NaN and infinity too, so one such bound drops the row.
  auto min_vel = view_read_row_f32(v, row, hash_name("MinChunkVel"));
  if (!min_vel) return std::nullopt;
  auto max_vel = view_read_row_f32(v, row, hash_name("MaxChunkVel"));
  if (!max_vel) return std::nullopt;
  auto min_time = view_read_row_f32(v, row, hash_name("MinChunkTime"));
  if (!min_time) return std::nullopt;
  auto max_time = view_read_row_f32(v, row, hash_name("MaxChunkTime"));
  if (!max_time) return std::nullopt;
  c.min_chunk_vel = *min_vel;
  c.max_chunk_vel = *max_vel;
  c.min_chunk_time = *min_time;
  c.max_chunk_time = *max_time;
  // Swapped bounds in the data still give an ordered pair.
  c.min_chunks = std::min(*min_chunks, *max_chunks);
  // Counts read as 5 and 2 come out as 2 and 5.
  c.max_chunks = std::max(*min_chunks, *max_chunks);
  return c;
}

}  // namespace kq::engine
