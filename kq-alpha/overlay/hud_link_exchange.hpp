#pragma once
// The HUD link behind the overlay pass's exchange: the pass's request carried into the HUD
// thread's record, the link's pictures made textures of the overlay's GUI context, and the
// link's picture tables as the HUD layer reads them.
#include <memory>
#include <unordered_map>

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"

namespace kq::alpha {

// The overlay's GUI context as the link's picture context: linear both ways, repeating.
class GuiPictureContext final : public gamehud::HudPictureContext {
 public:
  explicit GuiPictureContext(GuiContext& gui) : gui_(gui) {}
  gamehud::HudTextureId load_texture(std::string_view name, const gamehud::RgbaImage& image) override;
  void release_texture(gamehud::HudTextureId texture) override;

 private:
  GuiContext& gui_;
};

// The HUD thread's record of a frame: the view's input record with the pass's screen, step,
// settings, keys and typed text. The record has no place for the prompt and the messages.
gamehud::HudRequest hud_thread_request(OverlayHudRequest request);

class HudLinkExchange final : public HudExchange {
 public:
  explicit HudLinkExchange(gamehud::HudLink link) : link_(std::move(link)) {}
  HudLinkStatus status() const override;
  void pump(GuiContext& gui, OverlayHudRequest request) override;
  void pump_until(GuiContext& gui, OverlayHudRequest request, double seconds) override;
  std::optional<gamehud::HudPrompt> changed_prompt(const std::optional<gamehud::HudPrompt>& prompt) override;
  void forget_prompt() override { link_.last_prompt.reset(); }
  gamehud::HudLink& link() { return link_; }

 private:
  gamehud::HudLink link_;
};

// The link's picture tables for `paint_hud_layer`; each picture's pixels are shared with the
// multiply batches from their first use.
class LinkPictures final : public gamehud::HudPictureTables {
 public:
  explicit LinkPictures(const gamehud::HudLink& link) : link_(link) {}
  std::optional<GuiTextureId> picture_texture(std::uint32_t key) const override;
  SharedImage picture_pixels(std::uint32_t key) const override;

 private:
  const gamehud::HudLink& link_;
  // By key: the link's pixels the copy was made from, and the copy.
  mutable std::unordered_map<std::uint32_t, std::pair<const void*, SharedImage>> images_;
};

}  // namespace kq::alpha
