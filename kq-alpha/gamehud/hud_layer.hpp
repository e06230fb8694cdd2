#pragma once
// Painting the HUD's frame quads into a GUI layer on the main thread: ordinary quads become
// textured meshes, multiply quads become batches for the renderer's multiply pipeline, in list
// order.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-alpha/gui/gui_shapes.hpp"

namespace kq::alpha::gamehud {

// What the layer reads of the HUD link's picture tables.
class HudPictureTables {
 public:
  virtual ~HudPictureTables() = default;
  // The picture's GUI texture: none when not yet delivered, or delivered without pixels.
  virtual std::optional<GuiTextureId> picture_texture(std::uint32_t key) const = 0;
  // The picture's pixels, or none when the pixels table lacks the key.
  virtual SharedImage picture_pixels(std::uint32_t key) const = 0;
};

// The two tables as maps: picture key to its texture (none: the HUD has no pixels for it), and
// picture key to its pixels.
struct HudPictures final : HudPictureTables {
  std::unordered_map<std::uint32_t, std::optional<GuiTextureId>> textures;
  std::unordered_map<std::uint32_t, SharedImage> pixels;
  std::optional<GuiTextureId> picture_texture(std::uint32_t key) const override {
    auto found = textures.find(key);
    return found == textures.end() ? std::nullopt : found->second;
  }
  SharedImage picture_pixels(std::uint32_t key) const override {
    auto found = pixels.find(key);
    return found == pixels.end() ? nullptr : found->second;
  }
};

// A multiply batch being filled: consecutive multiply shapes of one key share it.
struct OpenMultiplyBatch {
  std::uint32_t key = 0;
  bool untextured = false;
  SharedImage image;  // none: the white texel
  std::vector<kq::render::MultiplyVertex> vertices;
};

// Paints a run of the link's quads into `painter`. Reads KQ_NO_MULTIPLY on each call: when
// present, multiply quads are left out.
void paint_hud_layer(LayerPainter& painter, const HudPictureTables& pictures,
                     std::span<const HudQuad> quads);

// Closes the open batch, if any, and adds it to the painter as a paint callback over the
// painter's clip rectangle, with the next process-wide sequence number.
void flush_multiply_batch(LayerPainter& painter, std::optional<OpenMultiplyBatch>& batch);

// The shared 1 x 1 opaque white picture of flat-colour batches.
SharedImage white_image();

// A point of the clip rectangle in its normalised device coordinates (y up); a rectangle
// narrower or lower than one point divides by 1.
kq::render::MultiplyVertex multiply_vertex(const GuiRect& clip, float x, float y, float u,
                                           float v, const std::array<float, 4>& colour);

// Adds `mesh` when it holds anything and starts it afresh with the default texture.
void flush_mesh(LayerPainter& painter, GuiMesh& mesh);

}  // namespace kq::alpha::gamehud
