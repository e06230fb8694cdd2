#pragma once
// The overlay's GUI context: the immediate-mode toolkit's context with the dark theme, the
// textures the overlay and the HUD give it (kept as a list of changes for the painter), and
// one frame run turned into clipped primitives the painter can draw without the toolkit.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-alpha/gui/gui_shapes.hpp"
#include "kq-alpha/gui/toolkit_events.hpp"
#include "kq-render/gpu/gui_painter.hpp"

struct ImGuiContext;
struct ImDrawList;
struct ImDrawData;

namespace kq::alpha {

using GuiTextureOptions = kq::render::GuiTextureOptions;

// One image update of a texture: the whole image, or a rectangle at `position`. Pixels are
// premultiplied.
struct GuiTextureUpdate {
  GuiTextureId id = 0;
  std::optional<std::array<std::uint32_t, 2>> position;
  RgbaImage image;
  GuiTextureOptions options;
};

// The texture changes of one or more frames: images to set, in order, then textures to free.
struct GuiTextureChanges {
  std::vector<GuiTextureUpdate> set;
  std::vector<GuiTextureId> free;
  // Appends the changes of a later frame: sets after sets, frees after frees.
  void append(GuiTextureChanges later);
};

struct ClippedMesh {
  GuiRect clip;  // GUI points
  GuiMesh mesh;
};
struct ClippedCallback {
  GuiRect clip;
  GuiRect rect;  // the callback's own rectangle, GUI points
  std::shared_ptr<const MultiplyBatch> batch;
};
using ClippedPrimitive = std::variant<ClippedMesh, ClippedCallback>;

// What a frame leaves for the painter.
struct PendingPaint {
  GuiTextureChanges textures;
  std::vector<ClippedPrimitive> primitives;
  float pixels_per_point = 1;
};

// The window input as the toolkit reads it.
struct GuiInput {
  std::optional<GuiRect> screen;  // GUI points
  std::optional<double> time;     // seconds
  float pixels_per_point = 1;
  std::optional<std::array<float, 2>> pointer;
  bool pointer_down = false;
  std::vector<ToolkitEvent> events;  // keys and typed text, in order
};

struct GuiPlatformOutput {
  int cursor = 0;  // the toolkit's cursor shape
  std::optional<std::string> copied_text;  // what the frame put on the clipboard
  friend bool operator==(const GuiPlatformOutput&, const GuiPlatformOutput&) = default;
};

// The toolkit's default texture (0, one white texel) and the font atlas.
inline constexpr GuiTextureId font_gui_texture = 1;

class GuiContext {
 public:
  GuiContext();
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // A texture made from an RGBA8 image taken as unpremultiplied; the name is kept for the
  // developer's eyes only. The first frame run after this carries its upload.
  GuiTextureId load_texture(std::string_view name, const RgbaImage& image, const GuiTextureOptions& options);
  // New pixels of the same size for a texture made by `load_texture`, taken as unpremultiplied.
  void update_texture(GuiTextureId id, const RgbaImage& image);
  void free_texture(GuiTextureId id);
  std::string texture_name(GuiTextureId id) const;

  // One frame: the body runs between the toolkit's frame start and end; then the frame's
  // shapes are tessellated and turned into primitives, with the texture changes since the
  // last run.
  struct Frame {
    PendingPaint paint;
    GuiPlatformOutput platform;
  };
  Frame run(const GuiInput& input, const std::function<void()>& body);

  // A painter over one of the frame's draw lists, for the layers that paint meshes and multiply
  // batches of their own. Valid while the frame's body runs.
  std::unique_ptr<LayerPainter> painter_for(ImDrawList* list);

  ImGuiContext* imgui() const { return ctx_; }

 private:
  ImGuiContext* ctx_ = nullptr;
  GuiTextureChanges changes_;
  GuiTextureId next_id_ = font_gui_texture + 1;
  std::vector<std::pair<GuiTextureId, std::string>> names_;
  // Shapes the frame's draw lists point to, kept until the frame is converted.
  std::vector<std::shared_ptr<const void>> shapes_;
  std::optional<double> last_time_;
  std::optional<std::string> copied_;

  friend class DrawListPainter;
};

// The frame's draw data as primitives: the toolkit's own commands premultiplied, the layers'
// meshes and callbacks as they were given.
std::vector<ClippedPrimitive> convert_draw_data(const ImDrawData& data);

}  // namespace kq::alpha
