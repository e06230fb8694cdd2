#pragma once
// The HUD's fonts: read by name hash from an archive's font members.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kq-assets/table/font.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::gamehud {

inline constexpr std::uint32_t kFontType = 0x99e77ace;

// The font member under the hash, decoded; the error is the reader's or the asset layer's text.
std::expected<assets::Font, std::string> load_hud_font(engine::AssetStore& store, std::uint32_t name_hash);
// "game HUD: font " + name + ": " + error, on standard error.
void report_font_failure(std::string_view name, std::string_view error);

}  // namespace kq::alpha::gamehud
