#pragma once
// The front end of the whole-game launch over an install: the flow with the decoder's movies,
// the game's Flash menus on a HUD thread of their own over "shell.wad", the subtitle font, and
// the screen drawn in a toolkit pass of its own.
#include <filesystem>
#include <memory>

#include "kq-alpha/frontend/movie_screen.hpp"
#include "kq-alpha/frontend/shell_flow.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/hud_thread.hpp"
#include "kq-alpha/gui/gui_context.hpp"

struct ImDrawList;

namespace kq::alpha::frontend {

// The flow's view of a front-end HUD link.
class HudFrontEndLink final : public FrontEndLink {
 public:
  explicit HudFrontEndLink(gamehud::HudLink link) : link_(std::move(link)) {}
  // Starting until the menus' first frame comes back; failed once the HUD thread ended.
  MenuStatus status() const override;
  gamehud::HudUpdate take_update() override;
  std::optional<std::string> take_new_game_choice() override;
  std::optional<MenuMovieRequest> movie_request() const override;
  void pump(gamehud::HudRequest request, ScreenPainter& painter) override;
  std::size_t item_count() const override { return link_.frame_quads.size(); }
  std::size_t movie_depth() const override;
  void paint_items(ScreenPainter& painter, std::size_t from, std::size_t to) override;
  gamehud::HudLink& link() { return link_; }
  // The picture probe steps a clock of its own, so it waits up to `seconds` for the menus'
  // answer to each request; the window never waits (0).
  void wait_for_replies(double seconds) { reply_wait_ = seconds; }

 private:
  gamehud::HudLink link_;
  double reply_wait_ = 0;
};

// The front end's HUD thread inputs for the data folder: the archive's scripts through the
// scene loader's reader, the shell's stand-ins, the real Flash pass and bridges.
gamehud::HudThreadInputs front_end_thread_inputs(const std::filesystem::path& data_folder);
// Starts the front end's HUD thread, logging to "kq-alpha-shell.log".
std::unique_ptr<FrontEndLink> start_front_end_menus(const std::filesystem::path& data_folder);

// The flow over an install's data folder: movies from its "Movies" through the decoder found
// now, the menus started by `start_front_end_menus`, the subtitle font from its "vz.wad".
ShellFlow new_front_end(const std::filesystem::path& data_folder, bool front_end, bool boot_movies,
                        Hero hero, bool subtitles);

// The screen over the toolkit: one frame's draw list, input and textures.
class ToolkitScreen final : public ScreenPainter {
 public:
  // `pointer_down` carries the pointer's state from frame to frame.
  ToolkitScreen(GuiContext& gui, ImDrawList* list, const GuiInput& input, bool& pointer_down);
  ~ToolkitScreen() override;
  GuiRect screen() const override;
  double time() const override { return input_.time.value_or(0); }
  gamehud::HudMouseInput mouse() override;
  void fill(const Rgba& rgba) override;
  GuiTextureId create_texture(std::string_view name, const RgbaImage& image) override;
  void update_texture(GuiTextureId texture, const RgbaImage& image) override;
  void image(GuiTextureId texture, const GuiRect& rect) override;
  void centred_text(std::array<float, 2> at, float size, const Rgba& rgba,
                    std::string_view text) override;
  void subtitles(subtitles::SubtitleFont& font, std::optional<std::string_view> plain,
                 std::optional<std::string_view> flagged) override;
  LayerPainter* layer() override { return painter_.get(); }
  gamehud::HudPictureContext* pictures() override { return pictures_.get(); }

 private:
  GuiContext& gui_;
  ImDrawList* list_;
  const GuiInput& input_;
  bool& pointer_down_;
  std::unique_ptr<LayerPainter> painter_;
  std::unique_ptr<gamehud::HudPictureContext> pictures_;
};

// One frame of the front-end screen in a full-window toolkit pass of its own; the frame's
// primitives and texture changes for the painter.
GuiContext::Frame draw_front_end_frame(ShellFlow& flow, GuiContext& gui, const GuiInput& input);

}  // namespace kq::alpha::frontend
