#pragma once
// The HUD link behind the overlay pass's exchange: the pass's request carried into the HUD
// thread's record, the link's pictures made textures of the overlay's GUI context, and the
// link's picture tables as the HUD layer reads them.
#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/link_pictures.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"

namespace kq::alpha {

// The overlay's GUI context as the link's picture context: linear both ways, repeating.
class GuiPictureContext final : public gamehud::HudPictureContext {
 public:
  explicit GuiPictureContext(GuiContext& gui) : gui_(gui) {}
  GuiTextureId load_texture(std::string_view name, const RgbaImage& image) override;
  void release_texture(GuiTextureId texture) override;

 private:
  GuiContext& gui_;
};

// The HUD thread's record of a frame: the view's input record with the pass's screen, step,
// settings, keys, typed text, marked point as the reticle, the new messages after the record's
// own, and the prompt as its (name, label) pair when it changed (an empty list when it went).
gamehud::HudRequest hud_thread_request(OverlayHudRequest request);

class HudLinkExchange final : public HudExchange {
 public:
  explicit HudLinkExchange(gamehud::HudLink link) : link_(std::move(link)) {}
  gamehud::HudLinkState status() const override { return link_.state; }
  void pump(GuiContext& gui, OverlayHudRequest request) override;
  bool pump_until(GuiContext& gui, OverlayHudRequest request, double seconds) override;
  bool pump_after_last(GuiContext& gui, OverlayHudRequest request, double seconds) override;
  std::optional<gamehud::HudPrompt> changed_prompt(const std::optional<gamehud::HudPrompt>& prompt) override;
  void forget_prompt() override { gamehud::changed_hud_prompt(link_, std::nullopt); }
  const gamehud::HudLink* hud_link() const override { return &link_; }
  bool pause_menu_shown() const override { return link_.pause_layout; }
  gamehud::HudLink& link() { return link_; }

  // The HUD's cover (the large plain fills over it) left out when its frame is painted.
  bool cover_off = false;

 private:
  gamehud::HudLink link_;
};

}  // namespace kq::alpha
