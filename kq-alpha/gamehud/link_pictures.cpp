/*
 * Looks a key up in the link's tables and answers a missing key with an empty result; nothing is
 * loaded or added here.
 */
#include "kq-alpha/gamehud/link_pictures.hpp"

namespace kq::alpha::gamehud {

std::optional<GuiTextureId> LinkPictures::picture_texture(std::uint32_t key) const {
  auto found = link_.picture_textures.find(key);
  return found == link_.picture_textures.end() ? std::nullopt : found->second;
}

SharedImage LinkPictures::picture_pixels(std::uint32_t key) const {
  auto found = link_.picture_pixels.find(key);
  return found == link_.picture_pixels.end() ? nullptr : found->second;
}

}  // namespace kq::alpha::gamehud
