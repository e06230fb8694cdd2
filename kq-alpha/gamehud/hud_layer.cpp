/*
 * Converts HUD quads into draw work for a layer painter: ordinary quads gather into textured
 * meshes, multiply quads into callback batches. Quads must appear in list order, so
 * paint_hud_layer keeps at most one kind pending and flushes it before the other begins.
 * Neighbours that share a texture or picture share one mesh or batch.
 */
#include "kq-alpha/gamehud/hud_layer.hpp"

#include <atomic>

#include "kq-alpha/gui/hud_colour.hpp"
#include "kq-core/env.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {
namespace {

// Shared by every painter that makes multiply batches, so that the pipeline's per-batch
// vertex buffers never meet a number twice. Starts at 1: no batch has 0.
std::atomic<std::uint64_t> multiply_sequence{1};

float unit(float c) { return kq::nan_max(0.0f, kq::nan_min(1.0f, c)); }

}  // namespace

// One shared white pixel stands in for the picture in untextured multiply batches.
SharedImage white_image() {
  static const SharedImage white =
      std::make_shared<const kq::alpha::RgbaImage>(kq::alpha::RgbaImage{{0xFF, 0xFF, 0xFF, 0xFF}, 1, 1});
  return white;
}

kq::render::MultiplyVertex multiply_vertex(const GuiRect& clip, float x, float y, float u,
                                           float v, const std::array<float, 4>& colour) {
  // Maps a point to clip space with y pointing up. For a clip from x 100 to 300, x = 150 gives
  // 0.25 and then -0.5; the top edge gives y = 1. The minimum size of 1 avoids dividing by zero.
  const float nx = (x - clip.x0) / std::max(clip.width(), 1.0f);
  const float ny = (y - clip.y0) / std::max(clip.height(), 1.0f);
  return {{2 * nx - 1, 1 - 2 * ny}, {u, v}, {unit(colour[0]), unit(colour[1]), unit(colour[2]), unit(colour[3])}};
}

void flush_mesh(LayerPainter& painter, GuiMesh& mesh) {
  if (mesh.empty()) return;
  painter.add_mesh(std::move(mesh));
  // The mesh was moved from, so it is replaced before anyone adds to it again.
  mesh = GuiMesh{};
}

void flush_multiply_batch(LayerPainter& painter, std::optional<OpenMultiplyBatch>& open) {
  if (!open) return;
  auto batch = std::make_shared<MultiplyBatch>();
  batch->key = open->key;
  batch->untextured = open->untextured;
  batch->image = open->image ? open->image : white_image();
  batch->sequence = multiply_sequence.fetch_add(1);
  batch->vertices = std::move(open->vertices);
  open.reset();
  painter.add_callback(painter.clip_rect(), std::move(batch));
}

void paint_hud_layer(LayerPainter& painter, const HudPictureTables& pictures,
                     std::span<const HudQuad> quads) {
  // When the switch is set, multiply quads are left out altogether, not drawn as ordinary ones.
  const bool no_multiply = kq::env_switch_now("KQ_NO_MULTIPLY").has_value();
  const GuiRect clip = painter.clip_rect();
  GuiMesh mesh;
  std::optional<OpenMultiplyBatch> batch;
  for (const HudQuad& q : quads) {
    const bool picture = q.textured == 1;
    if (q.multiply) {
      if (no_multiply) continue;
      SharedImage image;
      if (picture) {
        image = pictures.picture_pixels(q.picture);
        if (!image) continue;
      }
      const std::uint32_t key = picture ? q.picture : flat_multiply_key;
      // The key alone is not enough, since a picture id might equal the flat key; the second test
      // splits textured from untextured quads.
      if (batch && (batch->key != key || batch->untextured == picture)) flush_multiply_batch(painter, batch);
      flush_mesh(painter, mesh);
      if (!batch) batch = OpenMultiplyBatch{key, !picture, std::move(image), {}};
      // Multiply batches have no index list, so each quad is written as six vertices, two
      // triangles sharing the 0 to 2 diagonal.
      for (int i : {0, 1, 2, 0, 2, 3}) {
        const Corner uv = picture ? q.uv[i] : Corner{0.5f, 0.5f};
        batch->vertices.push_back(multiply_vertex(clip, q.corners[i][0], q.corners[i][1], uv[0], uv[1], q.colour));
      }
      continue;
    }
    flush_multiply_batch(painter, batch);
    GuiTextureId texture = default_gui_texture;
    if (picture) {
      const auto found = pictures.picture_texture(q.picture);
      if (!found) continue;
      texture = *found;
    }
    if (texture != mesh.texture) {
      // The flush must come before the new texture is set, or the gathered quads would be drawn
      // with the wrong one.
      flush_mesh(painter, mesh);
      mesh.texture = texture;
    }
    const auto rgba = hud_colour_bytes(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
    // Indices count from the quad's first vertex: the second quad in a mesh has k = 4 and adds 4,
    // 5, 6, 4, 6, 7.
    const auto k = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int i = 0; i < 4; ++i) {
      // A flat fill samples the default texture's white texel.
      const Corner uv = picture ? q.uv[i] : Corner{0, 0};
      mesh.vertices.push_back({q.corners[i][0], q.corners[i][1], uv[0], uv[1], rgba});
    }
    for (std::uint32_t d : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(k + d);
  }
  // At most one of the two still holds quads here, so the order of these calls does not affect the
  // picture.
  flush_multiply_batch(painter, batch);
  flush_mesh(painter, mesh);
}

}  // namespace kq::alpha::gamehud
