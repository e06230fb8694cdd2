#pragma once
// The two faults every section reader carries beside its own: its container's error and a
// read past the data, printed the same way by each.
#include <string>
#include <type_traits>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-core/text.hpp"

namespace kq::assets {

template <class T>
inline constexpr bool kIsSharedFault = std::is_same_v<T, UcfxError> || std::is_same_v<T, Truncated>;

template <class T>
void display_shared_fault(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, UcfxError>) out += kq::format("container: {}", v);
  else out += kq::format("truncated: needed {} bytes at {:#x}", v.len, v.offset);
}

template <class T>
void debug_shared_fault(kq::DebugFormatter& f, const T& v) {
  if constexpr (std::is_same_v<T, UcfxError>) f.tuple("Ucfx").field(v).finish();
  else debug_fmt(f, v);
}

}  // namespace kq::assets
