/*
 * Takes the overlay's pending GUI job and turns it into device calls: texture updates first, then
 * buffers, then the draw, then the frees. The device painter flattens the primitives into members
 * that last from update_buffers to render, so render draws what the latest update_buffers built
 * and does not look at the primitives it is given. The overlay's set of uploaded ids follows the
 * sets and frees, and the optional log reads it between the uploads and the draw.
 */
#include "kq-alpha/overlay/overlay_painter.hpp"

#include <algorithm>

#include "kq-alpha/overlay/paint_log.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-render/gpu/gui_painter.hpp"

namespace kq::alpha {
namespace {

// Points to pixels, in the order left, top, right, bottom: at a scale of 1.5 an x0 of 10 becomes
// 15.
std::array<float, 4> pixels(const GuiRect& r, float ppp) {
  return {r.x0 * ppp, r.y0 * ppp, r.x1 * ppp, r.y1 * ppp};
}

// The device painter: primitives flattened into one vertex and one index buffer, multiply
// batches turned into the pipeline's callbacks.
class DevicePainter final : public GuiPainter {
 public:
  explicit DevicePainter(const PaintTarget& target) : device_(target.device, target.format) {}

  void set_texture(const PaintTarget& target, const GuiTextureUpdate& u) override {
    // An update without a position is passed on as a whole image at 0, 0; one with a position is a
    // patch placed there.
    const bool whole = !u.position;
    const auto [x, y] = u.position.value_or(std::array<std::uint32_t, 2>{0, 0});
    device_.set_texture(target.queue, u.id, whole, x, y, u.image.width, u.image.height, u.image.pixels, u.options);
  }
  void free_texture(GuiTextureId id) override { device_.free_texture(id); }

  void update_buffers(const PaintTarget& target, std::span<const ClippedPrimitive> primitives,
                      const ScreenDescriptor& screen) override {
    // The lists describe one frame only, so all are emptied before the new primitives are added.
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    callbacks_.clear();
    std::size_t batches = 0;
    for (const auto& p : primitives) batches += std::holds_alternative<ClippedCallback>(p);
    // Commands point into the callback list, which must not move.
    callbacks_.reserve(batches);
    // A zero, negative or NaN scale becomes 1, because the scale is also a divisor for the screen
    // size below.
    const float ppp = screen.pixels_per_point > 0 ? screen.pixels_per_point : 1;
    for (const auto& p : primitives) {
      kq::render::GuiPaintCommand c;
      if (const auto* m = std::get_if<ClippedMesh>(&p)) {
        c.clip = pixels(m->clip, ppp);
        c.texture = m->mesh.texture;
        c.first_index = static_cast<std::uint32_t>(indices_.size());
        c.index_count = static_cast<std::uint32_t>(m->mesh.indices.size());
        // A mesh's indices count from its own first vertex, so they are shifted by the vertices
        // already stored: after a mesh of 4 vertices, index 0 of the next one becomes 4.
        const auto base = static_cast<std::uint32_t>(vertices_.size());
        for (const GuiVertex& v : m->mesh.vertices) vertices_.push_back({{v.x, v.y}, {v.u, v.v}, v.rgba});
        for (std::uint32_t i : m->mesh.indices) indices_.push_back(base + i);
      } else {
        const auto& cb = std::get<ClippedCallback>(p);
        const MultiplyBatch& b = *cb.batch;
        kq::render::MultiplyCallback mc;
        // The untextured flag sits in bit 32, so one key gives two image ids: key 5 is 5 textured
        // and 0x100000005 untextured.
        mc.image.id = b.key | (std::uint64_t{b.untextured} << 32);
        // A batch without an image does not mark its id as sent, so a later batch that has the
        // image still delivers the pixels.
        if (b.image) {
          mc.image.width = b.image->width;
          mc.image.height = b.image->height;
          // The pipeline keeps each image from its first batch on; later batches need no copy.
          if (sent_images_.insert(mc.image.id).second) mc.image.pixels = b.image->pixels;
        }
        mc.vertices = b.vertices;
        mc.key = b.sequence;
        mc.stamp = b.sequence;
        callbacks_.push_back(std::move(mc));
        c.clip = pixels(cb.clip, ppp);
        // This pointer holds until the next update_buffers clears the list, so the commands must
        // be rendered before then.
        c.callback = &callbacks_.back();
        c.callback_rect = pixels(cb.rect, ppp);
      }
      // One command for each primitive, mesh or callback, in the order given, which is the order
      // of drawing.
      commands_.push_back(c);
    }
    std::vector<const kq::render::MultiplyCallback*> prepared;
    for (const auto& m : callbacks_) prepared.push_back(&m);
    // The screen size goes in points because the vertices were left in points, while the clip
    // rectangles are in pixels: 1920 pixels at a scale of 1.5 are 1280 points.
    device_.update_buffers(target.queue, vertices_, indices_, static_cast<float>(screen.width) / ppp,
                           static_cast<float>(screen.height) / ppp, prepared);
  }

  void render(const PaintTarget& target, std::span<const ClippedPrimitive>, const ScreenDescriptor& screen) override {
    device_.render(target.encoder, target.view, screen.width, screen.height, commands_, "hud");
  }

 private:
  kq::render::GuiDevicePainter device_;
  // Image ids whose pixels went to the pipeline; kept across frames, unlike the lists below.
  std::unordered_set<std::uint64_t> sent_images_;
  std::vector<kq::render::GuiPaintVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<kq::render::GuiPaintCommand> commands_;
  std::vector<kq::render::MultiplyCallback> callbacks_;
};

// Runs after the job's sets and before its frees, so a texture the job sets or is about to free
// still counts as uploaded.
void log_paint(const PendingPaint& job, const PaintTarget& target,
               const std::unordered_set<GuiTextureId>& uploaded) {
  const auto ids = set_texture_ids(job.textures);
  kq::log_line(paint_summary_line(job.primitives.size(), texture_format_name(target.format), target.width,
                                  target.height, ids));
  std::vector<PaintVertex> verts;
  for (const auto& p : job.primitives) {
    const auto* m = std::get_if<ClippedMesh>(&p);
    // Callbacks count in the summary's number of primitives but get no line of their own.
    if (!m) continue;
    verts.clear();
    for (const GuiVertex& v : m->mesh.vertices) verts.push_back({v.x, v.y, v.rgba});
    kq::log_line(paint_mesh_line(m->mesh.texture, uploaded.contains(m->mesh.texture), verts, m->mesh.indices.size(),
                                 {m->clip.x0, m->clip.y0, m->clip.x1, m->clip.y1}));
  }
}

}  // namespace

std::unique_ptr<GuiPainter> make_device_painter(const PaintTarget& target) {
  return std::make_unique<DevicePainter>(target);
}

// The linear search keeps the order of first meeting: sets for 7, 3, 7 give 7, 3.
std::vector<GuiTextureId> set_texture_ids(const GuiTextureChanges& changes) {
  std::vector<GuiTextureId> ids;
  for (const auto& u : changes.set)
    if (std::find(ids.begin(), ids.end(), u.id) == ids.end()) ids.push_back(u.id);
  return ids;
}

void paint_overlay(const OverlayPaintParts& overlay, const PaintTarget& target) {
  if (!overlay.pending_paint) return;
  PendingPaint job = std::move(*overlay.pending_paint);
  // A moved-from optional still holds a value, so without the reset the next paint would run the
  // emptied job again.
  overlay.pending_paint.reset();
  // Made once, for the first target's format, and kept for the overlay's life.
  if (!overlay.painter) overlay.painter = overlay.make_painter(target);
  GuiPainter& painter = *overlay.painter;
  // Updates are grouped by id but keep their list order within it, so a patch lands after the
  // image it was set upon: 7, 3, 7 is applied as both 7s, then 3.
  for (GuiTextureId id : set_texture_ids(job.textures)) {
    for (const auto& u : job.textures.set)
      if (u.id == id) painter.set_texture(target, u);
    overlay.uploaded_textures.insert(id);
  }
  if (kq::env_switch_now("KQ_PAINT_LOG")) log_paint(job, target, overlay.uploaded_textures);
  const ScreenDescriptor screen{target.width, target.height, job.pixels_per_point};
  painter.update_buffers(target, job.primitives, screen);
  painter.render(target, job.primitives, screen);
  // Freed only after the draw, since this job's primitives may still use these textures.
  for (GuiTextureId id : job.textures.free) {
    overlay.uploaded_textures.erase(id);
    painter.free_texture(id);
  }
}

std::string texture_format_name(std::uint32_t format) {
  switch (format) {
    case 0x12: return "Rgba8Unorm";
    case 0x13: return "Rgba8UnormSrgb";
    case 0x17: return "Bgra8Unorm";
    case 0x18: return "Bgra8UnormSrgb";
    case 0x1a: return "Rgb10a2Unorm";
    case 0x22: return "Rgba16Float";
    default: return kq::format("Format({:#x})", format);
  }
}

}  // namespace kq::alpha
