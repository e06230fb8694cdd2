#include "kq-core/error.hpp"

namespace kq {

namespace {

// A cause's text with every line after the first indented like the first one's text.
void append_indented(std::string& out, std::string_view text, std::string_view first, std::string_view rest) {
  out += first;
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out += rest;
  }
}

}  // namespace

std::string Error::report() const {
  std::string out = message();
  auto c = causes();
  if (c.empty()) return out;
  out += "\n\nCaused by:";
  for (size_t i = 0; i < c.size(); ++i) {
    out += "\n";
    if (c.size() == 1) append_indented(out, c[i], "    ", "    ");
    else append_indented(out, c[i], kq::format("{:>5}: ", i), "       ");
  }
  return out;
}

std::string error_report(const Error& e) { return "Error: " + e.report(); }

}  // namespace kq
