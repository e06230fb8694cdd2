#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

namespace {

class NullFlashPass final : public FlashPass {
 public:
  // No widget has a player, so the scripts' calls into the movies are taken and dropped, as the
  // real pass drops those for widgets without one; left queued they would pile up all run.
  void run(HudState& state, std::vector<std::string>&, double) override {
    state.key_queue.clear();
    if (!state.host) return;
    if (auto rt = game::gui::gui_runtime_of(state.host->L())) game::gui::drain_flash_calls(*rt);
  }
  void call_function(HudState&, std::uint32_t, std::string_view, const std::vector<FlashArg>&) override {}
  void mouse_to_movie(HudState&, std::string_view, const HudMouseInput&) override {}
  std::optional<std::uint8_t> read_variable(HudState&, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::vector<std::string> clip_draw_rects(HudState&, std::string_view, float, float) override { return {}; }
};

class NullPainter final : public ItemPainter {
 public:
  void paint(HudState&, const HudPaintItem&, std::vector<HudQuad>&, std::vector<std::uint32_t>&) override {}
  std::size_t flash_triangles(HudState&, const game::gui::PaintFlash&, const std::array<std::int32_t, 4>&) override {
    return 0;
  }
};

class NullPictures final : public PictureLoader {
 public:
  std::optional<HudPicture> load(HudState&, std::uint32_t, std::vector<std::string>&) override { return std::nullopt; }
};

}  // namespace

HudServices null_hud_services() {
  HudServices s;
  s.flash = std::make_unique<NullFlashPass>();
  s.painter = std::make_unique<NullPainter>();
  s.pictures = std::make_unique<NullPictures>();
  return s;
}

}  // namespace kq::alpha::gamehud
