/*
 * Turns a loaded model into the source form that model preparation reads, walking the batches once
 * and then filling the model-wide fields. A geometry takes its layout from the batch's vertex
 * elements and copies of its vertices, indices and ranges. The materials, node masks and ids are
 * copied too, while the pieces and blend data are passed on through their shared pointers.
 */
#include "kq-engine/model/loaded_model_source.hpp"

#include <cstring>

#include "kq-assets/model/vertex.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::engine {

DrawModelSource draw_model_source(const LoadedModel& model, std::uint32_t key) {
  DrawModelSource out;
  for (std::size_t b = 0; b < model.batches.size(); ++b) {
    const LoadedBatch& batch = model.batches[b];
    auto layout = assets::stream_vertex_layout(batch.elements, 0, batch.stride);
    // The number logged is the batch's own. Later geometries move down by one, so with batch 1
    // left out, batch 2 becomes geometry 1, and a geometry's position must not be used as a batch
    // number.
    if (!layout) {
      log_line(kq::format("model {:08x}: batch {}: {}", key, b, layout.error()));
      continue;
    }
    DrawGeometry g;
    g.layout = std::move(*layout);
    g.vertices = batch.vertex_bytes;
    g.indices.resize(batch.indices.size() * 2);
    // Written low byte first whatever the host's order, which is how preparation reads 16-bit
    // indices back: index 0x0102 becomes the bytes 02 01.
    for (std::size_t i = 0; i < batch.indices.size(); ++i) {
      g.indices[2 * i] = static_cast<std::uint8_t>(batch.indices[i]);
      g.indices[2 * i + 1] = static_cast<std::uint8_t>(batch.indices[i] >> 8);
    }
    g.index_format = render::IndexFormat::U16;
    for (const LoadedDrawRange& r : batch.draw_ranges) g.groups.push_back({r.first_index, r.index_count, r.material});
    g.keys = batch.instance_numbers;
    g.bones = batch.triangles;  // a skinned batch's bone palette
    std::memcpy(g.node_transform.data(), &batch.node_transform[0][0], sizeof(float) * 16);
    g.centre = {batch.centre.x, batch.centre.y, batch.centre.z};
    g.node = batch.node;
    // The batch's code is its primitive topology: 3, a list (the instanced batches' triangles),
    // 4, the strips of every other batch (a range of n triangles covers n + 2 indices).
    g.topology = batch.code == kInstancedBatchCode ? render::Topology::Triangles
                                                   : render::Topology::TriangleStrip;
    out.geometries.push_back(std::move(g));
  }
  out.materials = model.materials;
  out.node_lists = {model.hidden_state0, model.hidden_state1, model.listed_nodes};
  out.ids = model.ids;
  out.key = key;
  out.bounds = {model.bounds.min.x, model.bounds.min.y, model.bounds.min.z,
                model.bounds.max.x, model.bounds.max.y, model.bounds.max.z};
  out.shared = {model.pieces, model.blend};
  return out;
}

}  // namespace kq::engine
