#pragma once
// The name filter of the cheat window's lists.
#include <string_view>

namespace kq::alpha {

// The filter trimmed of white space; an empty one passes every text, else the text passes when
// it holds the filter, ASCII letters taken without case.
bool matches_filter_text(std::string_view text, std::string_view filter);

}  // namespace kq::alpha
