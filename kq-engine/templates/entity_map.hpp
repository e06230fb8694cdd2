#pragma once
// The template tables are keyed by layer entity id.
#include <cstdint>
#include <unordered_map>

namespace kq::engine {

template <class T>
using EntityMap = std::unordered_map<std::uint32_t, T>;

}  // namespace kq::engine
