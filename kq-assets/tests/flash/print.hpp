#pragma once
// Test failures print the movie records in their debug forms.
#include <ostream>

#include "kq-core/text.hpp"

namespace kq::assets::flash {
template <class T>
  requires kq::HasDebug<T>
void PrintTo(const T& v, std::ostream* os) {
  *os << kq::debug(v);
}
}  // namespace kq::assets::flash
