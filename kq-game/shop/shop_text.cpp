/*
 * Takes the texts in order and copies out the first trimmed match whole, so " [a] b " yields "[a]
 * b".
 */
#include "kq-game/shop/shop_text.hpp"

#include "kq-game/host/lua_util.hpp"

namespace kq::game {

std::optional<std::string> first_bracketed_entry(std::span<const std::string> texts) {
  for (const auto& t : texts) {
    std::string_view s = trim_ascii(t);
    if (!s.empty() && s.front() == '[' && s.find(']') != std::string_view::npos) return std::string(s);
  }
  return std::nullopt;
}

}  // namespace kq::game
