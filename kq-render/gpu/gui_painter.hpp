#pragma once
// The overlay's GUI painter on the device: textured meshes with premultiplied colour, drawn in
// one pass that loads and stores the finished frame, with the multiply callbacks painted in
// their place in the draw order. Device objects are the WebGPU handles passed as `void*`, as
// in `OverlayTarget`.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "kq-render/gpu/multiply.hpp"
#include "kq-render/multiply.hpp"

namespace kq::render {

// 20 bytes: position in points, texture coordinates, RGBA bytes with alpha premultiplied.
struct GuiPaintVertex {
  std::array<float, 2> position{};
  std::array<float, 2> uv{};
  std::array<std::uint8_t, 4> rgba{};
};
static_assert(sizeof(GuiPaintVertex) == 20);

// One draw of the pass: a mesh range, or a multiply callback painted inside `callback_rect`.
// Rectangles are in pixels of the target (x0, y0, x1, y1).
struct GuiPaintCommand {
  std::array<float, 4> clip{};
  std::uint64_t texture = 0;
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::int32_t base_vertex = 0;
  const MultiplyCallback* callback = nullptr;
  std::array<float, 4> callback_rect{};
};

struct GuiTextureOptions {
  bool linear_magnification = true;
  bool linear_minification = true;
  bool clamp = true;  // else repeat
};

class GuiDevicePainter {
 public:
  // Its own pipeline for `format`, then the "multiply" pipeline for the same device and format.
  GuiDevicePainter(void* device, std::uint32_t format);
  ~GuiDevicePainter();
  GuiDevicePainter(const GuiDevicePainter&) = delete;
  GuiDevicePainter& operator=(const GuiDevicePainter&) = delete;

  // A whole image (made anew, replacing any texture of the id) or, with `whole` false, a
  // rectangle written at (x, y) into the existing texture. RGBA8, premultiplied, rows top first.
  void set_texture(void* queue, std::uint64_t id, bool whole, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                   const GuiTextureOptions& options);
  void free_texture(std::uint64_t id);
  bool has_texture(std::uint64_t id) const;

  // Vertex, index and uniform buffers for the pass; the multiply callbacks prepared.
  void update_buffers(void* queue, std::span<const GuiPaintVertex> vertices,
                      std::span<const std::uint32_t> indices, float points_width,
                      float points_height, std::span<const MultiplyCallback* const> callbacks);
  // The pass labelled `label` over `view`: loads, draws the commands in order, stores.
  void render(void* encoder, void* view, std::uint32_t width, std::uint32_t height,
              std::span<const GuiPaintCommand> commands, std::string_view label);

  CallbackResources& callback_resources();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kq::render
