/*
 * Runs one Dear ImGui context per GuiContext and turns each frame's draw data into the program's
 * own primitives with premultiplied colours. Layers add their own meshes and multiply batches
 * through DrawListPainter, which places marker callbacks in the draw list so that
 * convert_draw_data can emit those shapes in draw order. The shapes live in `shapes_` from the
 * painter's call until the conversion ends. Texture changes collect in `changes_` between frames
 * and leave with the next one, starting with the font atlas queued by the constructor.
 */
#include "kq-alpha/gui/gui_context.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <utility>

#include "kq-alpha/gui/hud_colour.hpp"

namespace kq::alpha {
namespace {

// Draw-list callbacks that only mark where a layer's own shape sits in the draw order; the
// painter never calls them.
void mesh_marker(const ImDrawList*, const ImDrawCmd*) {}
// The callback's address tells convert_draw_data what the user data points to: a GuiMesh for
// mesh_marker, a CallbackShape for this one.
void multiply_marker(const ImDrawList*, const ImDrawCmd*) {}

struct CallbackShape {
  GuiRect rect;
  std::shared_ptr<const MultiplyBatch> batch;
};

// Works in place on RGBA bytes; a trailing group of fewer than four bytes is left untouched.
void premultiply_pixels(std::vector<std::uint8_t>& px) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    const std::uint32_t a = px[i + 3];
    for (int c = 0; c < 3; ++c) px[i + c] = gamehud::premultiply_byte(px[i + c], a);
  }
}

// Unpacks the toolkit's default colour packing, red in the lowest byte and alpha in the highest.
std::array<std::uint8_t, 4> premultiplied(ImU32 col) {
  const std::uint32_t r = col & 0xFF, g = (col >> 8) & 0xFF, b = (col >> 16) & 0xFF, a = col >> 24;
  return {gamehud::premultiply_byte(r, a), gamehud::premultiply_byte(g, a), gamehud::premultiply_byte(b, a),
          static_cast<std::uint8_t>(a)};
}

// The keys the toolkit's widgets and text fields read, by the window input's key names.
std::optional<ImGuiKey> toolkit_key(std::string_view name) {
  static constexpr std::pair<std::string_view, ImGuiKey> kKeys[] = {
      {"Tab", ImGuiKey_Tab},         {"ArrowLeft", ImGuiKey_LeftArrow}, {"ArrowRight", ImGuiKey_RightArrow},
      {"ArrowUp", ImGuiKey_UpArrow}, {"ArrowDown", ImGuiKey_DownArrow}, {"PageUp", ImGuiKey_PageUp},
      {"PageDown", ImGuiKey_PageDown}, {"Home", ImGuiKey_Home},         {"End", ImGuiKey_End},
      {"Insert", ImGuiKey_Insert},   {"Delete", ImGuiKey_Delete},       {"Backspace", ImGuiKey_Backspace},
      {"Space", ImGuiKey_Space},     {"Enter", ImGuiKey_Enter},         {"Escape", ImGuiKey_Escape},
      {"A", ImGuiKey_A},             {"C", ImGuiKey_C},                 {"V", ImGuiKey_V},
      {"X", ImGuiKey_X},             {"Y", ImGuiKey_Y},                 {"Z", ImGuiKey_Z},
  };
  // Only a single lowercase letter is raised, so "a" finds A; longer names must match the table's
  // case exactly.
  std::string upper(name);
  if (upper.size() == 1 && upper[0] >= 'a' && upper[0] <= 'z') upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
  for (auto [n, k] : kKeys)
    if (n == upper) return k;
  return std::nullopt;
}

// Makes a context current for one scope and restores the previous one on every way out, including
// an exception from a frame's body.
class ScopedContext {
 public:
  explicit ScopedContext(ImGuiContext* c) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
  ~ScopedContext() { ImGui::SetCurrentContext(previous_); }

 private:
  ImGuiContext* previous_;
};

}  // namespace

// The later entries go after the existing ones, which keeps the order for a texture set more than
// once.
void GuiTextureChanges::append(GuiTextureChanges later) {
  for (auto& s : later.set) set.push_back(std::move(s));
  free.insert(free.end(), later.free.begin(), later.free.end());
}

class DrawListPainter final : public LayerPainter {
 public:
  DrawListPainter(GuiContext& gui, ImDrawList* list) : gui_(gui), list_(list) {}
  GuiRect clip_rect() const override {
    const ImVec2 lo = list_->GetClipRectMin(), hi = list_->GetClipRectMax();
    return {lo.x, lo.y, hi.x, hi.y};
  }
  void add_mesh(GuiMesh mesh) override {
    // The draw list stores only a raw pointer, so `shapes_` has to own the mesh until
    // convert_draw_data has copied it. The const_cast merely fits the callback's void pointer; the
    // mesh is read as const again later.
    auto kept = std::make_shared<const GuiMesh>(std::move(mesh));
    list_->AddCallback(mesh_marker, const_cast<GuiMesh*>(kept.get()));
    gui_.shapes_.push_back(std::move(kept));
  }
  void add_callback(const GuiRect& rect, std::shared_ptr<const MultiplyBatch> batch) override {
    auto kept = std::make_shared<const CallbackShape>(CallbackShape{rect, std::move(batch)});
    list_->AddCallback(multiply_marker, const_cast<CallbackShape*>(kept.get()));
    gui_.shapes_.push_back(std::move(kept));
  }
  // Builds two triangles over four corners. The colour goes into the vertices as given, without
  // the premultiplying that toolkit colours get during conversion.
  void fill_rect(const GuiRect& r, const std::array<std::uint8_t, 4>& rgba) override {
    GuiMesh m;
    m.vertices = {{r.x0, r.y0, 0, 0, rgba}, {r.x1, r.y0, 0, 0, rgba}, {r.x1, r.y1, 0, 0, rgba}, {r.x0, r.y1, 0, 0, rgba}};
    m.indices = {0, 1, 2, 0, 2, 3};
    add_mesh(std::move(m));
  }

 private:
  GuiContext& gui_;
  ImDrawList* list_;
};

// Sets up the context while it is current and puts the caller's context back at the end, so
// several contexts can exist side by side.
GuiContext::GuiContext() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGui::StyleColorsDark();
  ImGuiIO& io = ImGui::GetIO();
  // The overlay keeps no window layout between runs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendRendererName = "kq-alpha overlay";
  // Lets the toolkit emit commands with a vertex offset, which convert_draw_data adds to each
  // index.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // The key states are kept under the toolkit's own key numbers.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  // Copied text goes to the window with the frame's platform output; the toolkit never reads
  // the system clipboard itself.
  io.ClipboardUserData = this;
  // The callbacks receive `this` as a raw pointer, so the object must stay at its address as long
  // as the context uses them.
  io.SetClipboardTextFn = [](void* self, const char* text) {
    static_cast<GuiContext*>(self)->copied_ = std::string(text ? text : "");
  };
  io.GetClipboardTextFn = [](void* self) -> const char* {
    const auto& c = static_cast<GuiContext*>(self)->copied_;
    return c ? c->c_str() : "";
  };
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The pixels belong to the font atlas, so they are copied before premultiplying changes them.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_gui_texture)));
  RgbaImage atlas;
  atlas.width = static_cast<std::uint32_t>(w);
  atlas.height = static_cast<std::uint32_t>(h);
  atlas.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  premultiply_pixels(atlas.pixels);
  // One opaque white pixel: sampling it leaves vertex colours unchanged, which is what plain fills
  // need.
  changes_.set.push_back({default_gui_texture, std::nullopt, RgbaImage{{255, 255, 255, 255}, 1, 1}, {}});
  changes_.set.push_back({font_gui_texture, std::nullopt, std::move(atlas), {}});
  names_ = {{default_gui_texture, "default"}, {font_gui_texture, "font"}};
  ImGui::SetCurrentContext(previous);
}

GuiContext::~GuiContext() { ImGui::DestroyContext(ctx_); }

// The change is queued without a position, whereas update_texture gives the position (0, 0). The
// caller's image stays as it was, because only the copy is premultiplied.
GuiTextureId GuiContext::load_texture(std::string_view name, const RgbaImage& image,
                                      const GuiTextureOptions& options) {
  const GuiTextureId id = next_id_++;
  RgbaImage copy = image;
  premultiply_pixels(copy.pixels);
  changes_.set.push_back({id, std::nullopt, std::move(copy), options});
  names_.emplace_back(id, std::string(name));
  return id;
}

void GuiContext::update_texture(GuiTextureId id, const RgbaImage& image) {
  RgbaImage copy = image;
  premultiply_pixels(copy.pixels);
  changes_.set.push_back({id, std::array<std::uint32_t, 2>{0, 0}, std::move(copy), {}});
}

// The id is not handed out again, since `next_id_` only counts up; its name goes at once, while
// the release itself waits for the next frame's changes.
void GuiContext::free_texture(GuiTextureId id) {
  changes_.free.push_back(id);
  std::erase_if(names_, [&](const auto& n) { return n.first == id; });
}

std::string GuiContext::texture_name(GuiTextureId id) const {
  for (const auto& [i, n] : names_)
    if (i == id) return n;
  return {};
}

// Use the painter only inside the body passed to run: it refers to this object and to the list
// directly, and shapes added before run are cleared before the frame starts.
std::unique_ptr<LayerPainter> GuiContext::painter_for(ImDrawList* list) {
  return std::make_unique<DrawListPainter>(*this, list);
}

// Feeds the input, runs the body between NewFrame and Render, then converts the result. The order
// is fixed: the conversion reads shapes through raw pointers, so `shapes_` may be cleared only
// after it.
GuiContext::Frame GuiContext::run(const GuiInput& input, const std::function<void()>& body) {
  ScopedContext scoped(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  const GuiRect screen = input.screen.value_or(GuiRect{0, 0, 0, 0});
  io.DisplaySize = ImVec2(std::max(screen.width(), 0.0f), std::max(screen.height(), 0.0f));
  io.DisplayFramebufferScale = ImVec2(input.pixels_per_point, input.pixels_per_point);
  // The toolkit needs a positive step; a frame without a new time counts as one of 60 Hz.
  double dt = 1.0 / 60.0;
  // A first, repeated or earlier time keeps the 1/60 step but is still remembered. After 10.00, a
  // time of 10.02 gives 0.02; a time of 9.50 gives 1/60, and the next step counts from 9.50.
  if (input.time) {
    if (last_time_ && *input.time > *last_time_) dt = *input.time - *last_time_;
    last_time_ = input.time;
  }
  io.DeltaTime = static_cast<float>(dt);
  // The toolkit's origin is the screen's corner, so a pointer at x = 110 on a screen starting at
  // 100 becomes 10. Without a pointer, -FLT_MAX is the toolkit's own mark for no mouse.
  io.MousePos = input.pointer ? ImVec2((*input.pointer)[0] - screen.x0, (*input.pointer)[1] - screen.y0)
                              : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = input.pointer_down;
  for (const ToolkitEvent& e : input.events) {
    if (const auto* k = std::get_if<ToolkitKeyEvent>(&e)) {
      if (auto key = toolkit_key(k->key)) io.KeysDown[*key] = k->pressed;
    } else if (const auto* t = std::get_if<ToolkitTextEvent>(&e)) {
      io.AddInputCharactersUTF8(t->text.c_str());
    }
  }
  shapes_.clear();
  ImGui::NewFrame();
  if (body) body();
  ImGui::Render();
  Frame f;
  f.paint.primitives = convert_draw_data(*ImGui::GetDrawData());
  f.paint.pixels_per_point = input.pixels_per_point;
  f.paint.textures = std::move(changes_);
  changes_ = {};
  f.platform.cursor = ImGui::GetMouseCursor();
  // Taking the text out empties `copied_`, so one copy is reported with one frame only.
  f.platform.copied_text = std::exchange(copied_, std::nullopt);
  shapes_.clear();
  return f;
}

// Walks the lists and commands in draw order and copies everything it emits, apart from the batch,
// which stays shared; the meshes no longer depend on the toolkit's buffers afterwards.
std::vector<ClippedPrimitive> convert_draw_data(const ImDrawData& data) {
  std::vector<ClippedPrimitive> out;
  const ImVec2 origin = data.DisplayPos;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const GuiRect clip{cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y, cmd.ClipRect.z - origin.x,
                         cmd.ClipRect.w - origin.y};
      if (cmd.UserCallback == mesh_marker) {
        out.push_back(ClippedMesh{clip, *static_cast<const GuiMesh*>(cmd.UserCallbackData)});
        continue;
      }
      if (cmd.UserCallback == multiply_marker) {
        const auto* shape = static_cast<const CallbackShape*>(cmd.UserCallbackData);
        out.push_back(ClippedCallback{clip, shape->rect, shape->batch});
        continue;
      }
      // Any other callback is passed over without being called, as is a command that draws
      // nothing.
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      // Only the vertices this command's indices reach.
      std::uint32_t lo = std::numeric_limits<std::uint32_t>::max(), hi = 0;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const std::uint32_t v = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      // Drops the whole command when an index points past the vertex buffer, before any vertex is
      // read.
      if (hi >= static_cast<std::uint32_t>(list.VtxBuffer.Size)) continue;
      ClippedMesh m;
      m.clip = clip;
      m.mesh.texture = static_cast<GuiTextureId>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      // Copies the range from `lo` to `hi` and rebases the indices on it. With a vertex offset of
      // 100 and indices 4, 5, 6, `lo` is 104 and `hi` 106, so three vertices are kept and the
      // indices become 0, 1, 2.
      m.mesh.vertices.reserve(hi - lo + 1);
      for (std::uint32_t v = lo; v <= hi; ++v) {
        const ImDrawVert& d = list.VtxBuffer[static_cast<int>(v)];
        m.mesh.vertices.push_back({d.pos.x - origin.x, d.pos.y - origin.y, d.uv.x, d.uv.y, premultiplied(d.col)});
      }
      m.mesh.indices.reserve(cmd.ElemCount);
      for (unsigned i = 0; i < cmd.ElemCount; ++i)
        m.mesh.indices.push_back(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] - lo);
      out.push_back(std::move(m));
    }
  }
  return out;
}

}  // namespace kq::alpha
