#pragma once
// Reading a class field stored narrower than a word.
#include <cstdint>
#include <optional>

#include "kq-engine/templates/class_view.hpp"

namespace kq::engine {

// The field's value from only its first `bytes` bytes (at most 4, the rest read as 0) with the
// bit-field rule; absent when the row does not hold them all or `bytes` is 0.
std::optional<std::uint32_t> read_slot_bytes(Row row, const FieldSlot& slot, std::uint32_t bytes);

}  // namespace kq::engine
