/*
 * Trims the filter, then looks for it anywhere in the text, so " tan " finds "Tank".
 */
#include "kq-alpha/overlay/cheat_filter.hpp"

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-core/ascii.hpp"

namespace kq::alpha {

bool matches_filter_text(std::string_view text, std::string_view filter) {
  const std::string_view f = assets::flash::avm1::trim_white_space(filter);
  return f.empty() || ascii_icontains(text, f);
}

}  // namespace kq::alpha
