#include "kq-alpha/overlay/hud_request.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace kq::alpha {
namespace {

constexpr std::pair<std::string_view, uint32_t> kNamedKeys[] = {
    {"ArrowDown", 40}, {"ArrowLeft", 37}, {"ArrowRight", 39}, {"ArrowUp", 38}, {"Escape", 27},
    {"Tab", 9},        {"Backspace", 8},  {"Enter", 13},      {"Space", 32},   {"Insert", 45},
    {"Delete", 46},    {"Home", 36},      {"End", 35},        {"PageUp", 33},  {"PageDown", 34},
    {"OpenBracket", 219}, {"CloseBracket", 221},
};

std::optional<uint32_t> key_code(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c);
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
  }
  for (auto [n, code] : kNamedKeys)
    if (n == name) return code;
  return std::nullopt;
}

}  // namespace

std::vector<gamehud::HudKeyEvent> hud_key_codes(std::span<const ToolkitEvent> events) {
  std::vector<gamehud::HudKeyEvent> out;
  for (const auto& e : events) {
    const auto* k = std::get_if<ToolkitKeyEvent>(&e);
    if (!k || k->repeat) continue;
    if (auto code = key_code(k->key)) out.push_back({*code, static_cast<std::uint8_t>(k->pressed ? 1 : 0)});
  }
  return out;
}

}  // namespace kq::alpha
