/*
 * Reads a font member from an asset store and decodes it, turning a failure of either step into
 * text. Reporting is a separate call, so the caller decides whether a missing font is worth a
 * line.
 */
#include "kq-alpha/gamehud/hud_fonts.hpp"

#include <cstdio>

#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

std::expected<assets::Font, std::string> load_hud_font(engine::AssetStore& store, std::uint32_t name_hash) {
  auto bytes = engine::read_asset_bytes(store, name_hash, kFontType);
  if (!bytes) return std::unexpected(kq::display(bytes.error()));
  auto font = assets::read_font(*bytes);
  if (!font) return std::unexpected(kq::display(font.error()));
  return std::move(*font);
}

void report_font_failure(std::string_view name, std::string_view error) {
  std::string line = kq::format("game HUD: font {}: {}\n", name, error);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace kq::alpha::gamehud
