#pragma once
// What the overlay's layers hand the GUI painter: textured meshes with premultiplied colour
// bytes, and multiply batches run as paint callbacks by the renderer's multiply pipeline.
// Plain data, so painters can be recorded in tests and converted for the device.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kq-render/multiply.hpp"

namespace kq::alpha {

// A texture of the overlay's GUI context. 0 is the managed default texture, one opaque white
// texel, so that flat fills need no texture of their own.
using GuiTextureId = std::uint64_t;
inline constexpr GuiTextureId default_gui_texture = 0;

struct GuiRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const GuiRect&, const GuiRect&) = default;
};

// Position in GUI points, texture coordinate, colour bytes red first with alpha premultiplied.
struct GuiVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  std::array<std::uint8_t, 4> rgba{};
  friend bool operator==(const GuiVertex&, const GuiVertex&) = default;
};
static_assert(sizeof(GuiVertex) == 20);

struct GuiMesh {
  std::vector<std::uint32_t> indices;
  std::vector<GuiVertex> vertices;
  GuiTextureId texture = default_gui_texture;
  bool empty() const { return indices.empty() && vertices.empty(); }
  friend bool operator==(const GuiMesh&, const GuiMesh&) = default;
};

// A shared, immutable RGBA8 picture, rows top down.
struct RgbaImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
using SharedImage = std::shared_ptr<const RgbaImage>;

// One paint callback of the multiply blend. Vertices are in normalised device coordinates of
// the callback's rectangle, colours clamped to 0..1 and not premultiplied.
struct MultiplyBatch {
  std::uint32_t key = 0;  // the picture key, or flat_multiply_key
  bool untextured = false;
  SharedImage image;
  std::uint64_t sequence = 0;  // unique to this batch in the process, never 0
  std::vector<kq::render::MultiplyVertex> vertices;
};
inline constexpr std::uint32_t flat_multiply_key = 0xFFFFFFFF;

// The painter of one GUI layer: its clip rectangle in GUI points and the shapes it takes.
class LayerPainter {
 public:
  virtual ~LayerPainter() = default;
  virtual GuiRect clip_rect() const = 0;
  virtual void add_mesh(GuiMesh mesh) = 0;
  virtual void add_callback(const GuiRect& rect, std::shared_ptr<const MultiplyBatch> batch) = 0;
  // A plain fill, no rounding and no stroke.
  virtual void fill_rect(const GuiRect& rect, const std::array<std::uint8_t, 4>& rgba) = 0;
};

}  // namespace kq::alpha
