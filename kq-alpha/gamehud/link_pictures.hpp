#pragma once
// The HUD link's picture tables as the HUD layer's painter reads them.
#include <cstdint>
#include <optional>

#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"

namespace kq::alpha::gamehud {

// The link's picture tables for `paint_hud_layer`; the multiply batches share the link's pixels.
class LinkPictures final : public HudPictureTables {
 public:
  explicit LinkPictures(const HudLink& link) : link_(link) {}
  std::optional<GuiTextureId> picture_texture(std::uint32_t key) const override;
  SharedImage picture_pixels(std::uint32_t key) const override;

 private:
  const HudLink& link_;
};

}  // namespace kq::alpha::gamehud
