#pragma once
// The prefixes of kq-net's log lines.
#include <string_view>

namespace kq::net {

inline constexpr std::string_view kCoopLog = "coop: ";

}  // namespace kq::net
