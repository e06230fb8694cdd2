#pragma once
// Painting the overlay's GUI output over the finished frame: the texture changes uploaded, the
// primitives drawn in one "hud" pass that keeps the frame beneath, the freed textures dropped.
// The device work sits behind `GuiPainter`, so that the order can be checked with a recording
// painter and the device painter stays ours.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "kq-alpha/gui/gui_context.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::alpha {

// What the renderer hands the paint hook: format, device, queue, encoder, view and size.
using PaintTarget = kq::render::OverlayTarget;

// The screen the primitives were tessellated for.
struct ScreenDescriptor {
  std::uint32_t width = 0, height = 0;  // pixels
  float pixels_per_point = 1;
};

class GuiPainter {
 public:
  virtual ~GuiPainter() = default;
  virtual void set_texture(const PaintTarget& target, const GuiTextureUpdate& update) = 0;
  virtual void free_texture(GuiTextureId id) = 0;
  // Vertex, index and uniform buffers for the primitives; paint callbacks prepared.
  virtual void update_buffers(const PaintTarget& target, std::span<const ClippedPrimitive> primitives,
                              const ScreenDescriptor& screen) = 0;
  // The "hud" pass on the target's encoder: loads the frame, draws the primitives in order,
  // each clipped to its rectangle, stores.
  virtual void render(const PaintTarget& target, std::span<const ClippedPrimitive> primitives,
                      const ScreenDescriptor& screen) = 0;
};

// Made on the first paint for that target's device and format, with the multiply pipeline.
using GuiPainterFactory = std::function<std::unique_ptr<GuiPainter>(const PaintTarget&)>;
std::unique_ptr<GuiPainter> make_device_painter(const PaintTarget& target);

// The overlay's fields the painter uses.
struct OverlayPaintParts {
  std::unique_ptr<GuiPainter>& painter;
  std::optional<PendingPaint>& pending_paint;
  std::unordered_set<GuiTextureId>& uploaded_textures;
  const GuiPainterFactory& make_painter;
};

// Paints the pending job, if any, into the target. KQ_PAINT_LOG is looked up on every paint.
void paint_overlay(const OverlayPaintParts& overlay, const PaintTarget& target);

// The ids of a job's set list, each once, in the order first met.
std::vector<GuiTextureId> set_texture_ids(const GuiTextureChanges& changes);

// The GPU interface's name of a texture format code ("Bgra8UnormSrgb").
std::string texture_format_name(std::uint32_t format);

}  // namespace kq::alpha
