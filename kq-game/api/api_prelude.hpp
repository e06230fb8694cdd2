#pragma once
// The API prelude's four chunks, run once by the registration.
#include <string_view>

namespace kq::game::api {

extern const std::string_view kMathPrelude;          // "=kq-math"
extern const std::string_view kTablePrelude;         // "=kq-table"
extern const std::string_view kGuiPrelude;           // "=kq-gui"
extern const std::string_view kObjectFilterPrelude;  // "=kq-objectfilter"

}  // namespace kq::game::api
