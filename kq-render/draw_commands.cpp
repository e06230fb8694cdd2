/*
 * Turns draw records into checked draw commands and packs their per-draw data into the open frame.
 * Skin and instance matrices go into the frame's palette first, which yields ranges for records to
 * name; a range holds only for the frame number it was made in. Preparing a record checks it
 * against the frame and the looked-up resources, then fills a command with its pipeline key,
 * shadow key and shadow bounds. Appending that command also writes the record's uniform block, so
 * the two stay in step.
 */
#include "kq-render/draw_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-render/vertex_layout.hpp"

namespace kq::render {

std::size_t PipelineKeyHash::operator()(const PipelineKey& k) const {
  // Bit 2 marks that a strip format is present, so format 0 hashes differently from none.
  // Multiplying by a large odd constant spreads these few low bits over the word before they meet
  // the layout's hash.
  std::size_t h = layout_hash(k.layout);
  std::size_t bits = (k.double_sided ? 1u : 0u) | (k.depth_bias ? 2u : 0u) |
                     (k.strip_format ? 4u + (static_cast<unsigned>(*k.strip_format) << 3) : 0u) |
                     (static_cast<std::size_t>(k.blend) << 4) |
                     (static_cast<std::size_t>(k.topology) << 8);
  return h ^ (bits * 0x9E3779B97F4A7C15ull);
}
// Sidedness, depth bias and blend have no part here, so draws that differ only in those can share
// a shadow pipeline.
std::size_t PipelineKeyHash::operator()(const ShadowKey& k) const {
  std::size_t h = layout_hash(k.layout);
  std::size_t bits = (k.masked ? 1u : 0u) |
                     (k.strip_format ? 4u + (static_cast<unsigned>(*k.strip_format) << 3) : 0u) |
                     (static_cast<std::size_t>(k.topology) << 8);
  return h ^ (bits * 0x9E3779B97F4A7C15ull);
}

RenderResult<SkinRange> append_skin(OpenFrame* frame, std::uint64_t frame_number,
                                    std::span<const Mat4> matrices) {
  if (!frame) return std::unexpected(RenderError::NotInFrame{"set_skin"});
  // Taken before the insert, while the palette's size is still the index of the first new matrix:
  // with 10 matrices there, appending 4 gives first 10, count 4. An empty span gives a range of
  // count 0.
  SkinRange r{frame_number, static_cast<std::uint32_t>(frame->palette.size()),
              static_cast<std::uint32_t>(matrices.size())};
  frame->palette.insert(frame->palette.end(), matrices.begin(), matrices.end());
  return r;
}

namespace {
RenderResult<void> check_range(const SkinRange& r, std::uint64_t frame_number,
                               std::size_t palette) {
  // Checked before the bounds, because an old range may still fit the current palette and yet
  // point at another draw's matrices.
  if (r.frame != frame_number)
    return std::unexpected(RenderError::StaleSkin{r.frame, frame_number});
  // Summed in 64 bits so that it cannot wrap: first 4294967295 with count 2 would end at 1 in 32
  // bits and pass.
  std::uint64_t end = static_cast<std::uint64_t>(r.first) + r.count;
  if (end > palette) return std::unexpected(RenderError::DrawOutOfBounds{r.first, end, palette});
  return {};
}

bool is_strip(Topology t) { return t == Topology::LineStrip || t == Topology::TriangleStrip; }

// Measures the first three columns; scales of 1, 2 and 3 along the axes give 3, so a sphere grown
// by it still covers its unevenly scaled shape.
float largest_axis_scale(const Mat4& m) {
  float best = 0.0f;
  for (int c = 0; c < 3; ++c) {
    float l = length(Vec3{m[c * 4], m[c * 4 + 1], m[c * 4 + 2]});
    best = std::max(best, l);
  }
  return best;
}
}  // namespace

RenderResult<bool> casts_shadow(Topology topology, const MaterialDesc* material) {
  if (!material) return false;
  // Relies on the enum's order: values from 3 up are taken as the triangle topologies.
  bool triangles = static_cast<std::uint8_t>(topology) >= 3;
  bool solid = material->blend.kind == BlendMode::Kind::Opaque ||
               material->blend.kind == BlendMode::Kind::Masked;
  if (!(triangles && material->lit && solid)) return false;
  // Reached only by fans that would otherwise cast, so an unlit or blended fan gives false, not an
  // error.
  if (topology == Topology::TriangleFan)
    return std::unexpected(RenderError::Unsupported{"triangle fans"});
  return true;
}

// Gives nothing when the instance range runs past the palette; the caller then keeps the shadow
// unbounded.
std::optional<BoundingSphere> world_bounding_sphere(const Mat4& world,
                                                    const std::optional<SkinRange>& skin,
                                                    const std::optional<SkinRange>& instances,
                                                    std::span<const Mat4> palette,
                                                    const BoundingSphere& local) {
  float r = local.radius;
  // Skinning can move vertices outside the unskinned sphere, hence the allowance: a radius of 2
  // becomes 3.5.
  if (skin && skin->count > 0) r = 1.5f * r + 0.5f;
  Vec4 c{local.center[0], local.center[1], local.center[2], 1.0f};
  if (!instances || instances->count == 0) {
    Vec4 w = mul(world, c);
    return BoundingSphere{{w[0], w[1], w[2]}, r * largest_axis_scale(world)};
  }
  std::uint64_t end = static_cast<std::uint64_t>(instances->first) + instances->count;
  if (end > palette.size()) return std::nullopt;
  float lo[3], hi[3], biggest = 0.0f;
  for (std::uint32_t k = 0; k < instances->count; ++k) {
    // The instance's matrix applies first, then the record's world matrix.
    Mat4 model = mul(world, palette[instances->first + k]);
    Vec4 w = mul(model, c);
    for (int a = 0; a < 3; ++a) {
      lo[a] = k == 0 ? w[a] : std::min(lo[a], w[a]);
      hi[a] = k == 0 ? w[a] : std::max(hi[a], w[a]);
    }
    biggest = std::max(biggest, r * largest_axis_scale(model));
  }
  // Centred on the box around the instance centres, with half its diagonal plus the largest
  // instance radius. Centres (0,0,0) and (6,8,0) with radius 1 give centre (3,4,0) and radius 5 +
  // 1 = 6.
  BoundingSphere s;
  float d2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    s.center[a] = (lo[a] + hi[a]) * 0.5f;
    d2 += (hi[a] - lo[a]) * (hi[a] - lo[a]);
  }
  s.radius = std::sqrt(d2) * 0.5f + biggest;
  return s;
}

RenderResult<std::optional<DrawCommand>> prepare_draw(const ResourceLookup& lookup,
                                                      const OpenFrame* frame,
                                                      std::uint64_t frame_number,
                                                      const DrawRecord& rec,
                                                      const std::array<bool, 4>& skip) {
  DrawCommand cmd;
  auto queued = prepare_draw_into(lookup, frame, frame_number, rec, skip, cmd);
  if (!queued) return std::unexpected(queued.error());
  if (!*queued) return std::nullopt;
  return cmd;
}

// False means a valid record whose blend is skipped, not a failure. The range and resource checks
// come before the first write, so a record they refuse leaves `out` as it was.
RenderResult<bool> prepare_draw_into(const ResourceLookup& lookup, const OpenFrame* frame,
                                     std::uint64_t frame_number, const DrawRecord& rec,
                                     const std::array<bool, 4>& skip, DrawCommand& out) {
  if (!frame) return std::unexpected(RenderError::NotInFrame{"draw"});
  const VertexBufferInfo* vb = lookup.vertex_buffer(rec.vertex_buffer);
  if (!vb) return std::unexpected(RenderError::invalid(rec.vertex_buffer));
  std::uint64_t end = static_cast<std::uint64_t>(rec.first) + rec.count;
  const IndexBufferInfo* ib = nullptr;
  if (rec.indexed == 1) {
    ib = lookup.index_buffer(rec.index_buffer);
    if (!ib) return std::unexpected(RenderError::invalid(rec.index_buffer));
    if (end > ib->count) return std::unexpected(RenderError::DrawOutOfBounds{rec.first, end, ib->count});
  } else if (end > vb->vertex_count) {
    return std::unexpected(RenderError::DrawOutOfBounds{rec.first, end, vb->vertex_count});
  }
  if (rec.skin)
    if (auto ok = check_range(*rec.skin, frame_number, frame->palette.size()); !ok)
      return std::unexpected(ok.error());
  if (rec.instances)
    if (auto ok = check_range(*rec.instances, frame_number, frame->palette.size()); !ok)
      return std::unexpected(ok.error());
  // An unknown material is no error: the draw goes on single-sided, without bias, with blend 0 and
  // no shadow.
  const MaterialDesc* mat = lookup.material(rec.material);
  if (mat && mat->texture && !lookup.texture_live(*mat->texture))
    return std::unexpected(RenderError::invalid(*mat->texture));
  if (rec.topology == Topology::TriangleFan)
    return std::unexpected(RenderError::Unsupported{"triangle fans"});

  // Every field is written afresh, field by field (making a whole new command and assigning it
  // cost more than the rest of the checks); only the layouts' storage is kept, and copying a
  // layout into it allocates nothing once it has held one as long.
  DrawCommand& cmd = out;
  cmd.indexed = rec.indexed == 1;
  cmd.first = rec.first;
  cmd.count = rec.count;
  cmd.base_vertex = rec.base_vertex;
  cmd.index_buffer = rec.index_buffer;
  cmd.vertex_buffer = rec.vertex_buffer;
  cmd.material = rec.material;
  cmd.instance_count = rec.instances ? rec.instances->count : 1;
  cmd.key.layout = vb->layout;
  cmd.key.double_sided = mat ? mat->double_sided : false;
  cmd.key.depth_bias = mat ? mat->depth_bias : false;
  // `out` may still hold the last record's format. Only indexed strips set one, so other draws
  // share a pipeline whatever their index format.
  cmd.key.strip_format.reset();
  if (ib && is_strip(rec.topology)) cmd.key.strip_format = ib->format;
  cmd.key.blend = mat ? mat->blend.number() : 0;
  cmd.key.topology = rec.topology;
  cmd.shadow = NoShadow{};
  // The blend number indexes four entries, so it must stay below 4.
  if (skip[cmd.key.blend]) {
    cmd.shadow_key.reset();
    return false;
  }

  auto casts = casts_shadow(rec.topology, mat);
  if (!casts || !*casts) cmd.shadow_key.reset();
  if (!casts) return std::unexpected(casts.error());
  if (*casts) {
    // Reusing a key already there keeps its layout's storage.
    ShadowKey& key = cmd.shadow_key ? *cmd.shadow_key : cmd.shadow_key.emplace();
    key.layout = vb->layout;
    key.masked = mat->blend.kind == BlendMode::Kind::Masked;
    key.strip_format = cmd.key.strip_format;
    key.topology = rec.topology;
    cmd.shadow = ShadowUnbounded{};
    if (vb->sphere)
      if (auto s = world_bounding_sphere(rec.world, rec.skin, rec.instances, frame->palette,
                                         *vb->sphere))
        cmd.shadow = ShadowSphere{*s};
  }
  return true;
}

void append_draw(OpenFrame& frame, const DrawRecord& rec, DrawCommand command) {
  std::size_t at = frame.uniform_bytes.size();
  // Zero-fills the block, so bytes past the 96 written below stay zero; the stride must be at
  // least 96. The pointer is taken afterwards because growing may move the storage.
  frame.uniform_bytes.resize(at + kDrawUniformStride, 0);
  std::uint8_t* p = frame.uniform_bytes.data() + at;
  std::memcpy(p, rec.world.data(), 64);
  // A count of 0 stands for no skin or no instances.
  std::uint32_t skin[4] = {rec.skin ? rec.skin->first : 0, rec.skin ? rec.skin->count : 0,
                           rec.instances ? rec.instances->first : 0,
                           rec.instances ? rec.instances->count : 0};
  std::memcpy(p + 64, skin, 16);
  float uv[4] = {rec.uv_offset[0], rec.uv_offset[1], 0.0f, 0.0f};
  std::memcpy(p + 80, uv, 16);
  frame.commands.push_back(std::move(command));
}

std::array<std::optional<TextureHandle>, 8> material_textures(const MaterialDesc& m) {
  std::array<std::optional<TextureHandle>, 8> t;
  t[0] = m.texture;
  if (m.detail) t[1] = m.detail->texture;
  // Specular and emissive maps share slot 2 and specular wins; a specular entry without a map
  // leaves the slot to emissive.
  if (m.specular && m.specular->map) t[2] = m.specular->map;
  else if (m.emissive && m.emissive->map) t[2] = m.emissive->map;
  if (m.normal_map) t[3] = m.normal_map->texture;
  for (int i = 0; i < 4; ++i)
    if (m.layers[i]) t[4 + i] = m.layers[i]->texture;
  return t;
}

void debug_fmt(DebugFormatter& f, const ResourceCounts& c) {
  f.record("ResourceCounts").field("vertex_buffers", c.vertex_buffers).field("index_buffers", c.index_buffers).field("textures", c.textures).finish();
}

}  // namespace kq::render
