#pragma once
// What the window shows while the front-end flow holds the picture: the boot movies, the front
// end and the scripts' movies. Each frame it keeps the front end's HUD thread fed with a
// request and composes the menus' own drawing in two runs with the movie between them, the
// movie's subtitles, or the fallback front end's hero prompt.
#include <array>
#include <optional>
#include <string_view>

#include "kq-alpha/frontend/shell_flow.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gui/gui_shapes.hpp"
#include "kq-alpha/pause/overlay_hud_data.hpp"

namespace kq::alpha::frontend {

using pause::Rgba;

// The GUI toolkit as the screen draws with it, with the frame's input.
class ScreenPainter {
 public:
  virtual ~ScreenPainter() = default;
  virtual GuiRect screen() const = 0;
  // The toolkit's input time in seconds.
  virtual double time() const = 0;
  // The pointer and its presses and releases since the last frame.
  virtual gamehud::HudMouseInput mouse() = 0;
  // A full-window layer filled with one colour.
  virtual void fill(const Rgba& rgba) = 0;
  // A texture from RGBA pixels, sampled linearly with its edges clamped.
  virtual GuiTextureId create_texture(std::string_view name, const RgbaImage& image) = 0;
  // New pixels of the same size for a texture made here.
  virtual void update_texture(GuiTextureId texture, const RgbaImage& image) = 0;
  // The whole texture over the rectangle, white tint.
  virtual void image(GuiTextureId texture, const GuiRect& rect) = 0;
  virtual void centred_text(std::array<float, 2> at, float size, const Rgba& rgba,
                            std::string_view text) = 0;
  virtual void subtitles(subtitles::SubtitleFont& font, std::optional<std::string_view> plain,
                         std::optional<std::string_view> flagged) = 0;
  // What the HUD link paints with and hands its pictures to; none where nothing is drawn.
  virtual LayerPainter* layer() = 0;
  virtual gamehud::HudPictureContext* pictures() = 0;
};

// Whether the frame draws the screen: while a movie plays or the flow is not yet in the game.
bool front_end_screen_shown(const ShellFlow& flow);
// One frame of the screen.
void run_movie_screen(ShellFlow& flow, ScreenPainter& painter);

// The movie's frame fitted to the window without changing its aspect, centred.
GuiRect fit_movie_rect(const GuiRect& window, std::uint32_t width, std::uint32_t height);

}  // namespace kq::alpha::frontend
