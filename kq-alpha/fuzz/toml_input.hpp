#pragma once
// The fuzz input as the text of a TOML file, and its document; a document that does not
// parse has its report built, as the program would show it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/settings/toml_read.hpp"

namespace kq::alpha::fuzz {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::optional<toml::table> input_document(std::string_view text) {
  auto doc = parse_toml_document(text);
  if (!doc) {
    (void)doc.error().report();
    return std::nullopt;
  }
  return std::move(*doc);
}

}  // namespace kq::alpha::fuzz
