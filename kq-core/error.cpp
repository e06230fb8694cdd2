#include "kq-core/error.hpp"

namespace kq {

std::string Error::report() const {
  std::string out = message();
  auto c = causes();
  if (c.empty()) return out;
  out += "\n\nCaused by:";
  if (c.size() == 1) {
    out += "\n    " + c[0];
  } else {
    for (size_t i = 0; i < c.size(); ++i) out += kq::format("\n{:>5}: {}", i, c[i]);
  }
  return out;
}

std::string error_report(const Error& e) { return "Error: " + e.report(); }

}  // namespace kq
