#pragma once
// Developer switches (KQ_*) from the environment, each read once per process; later reads
// return the first answer. A value that is not valid UTF-8 counts as unset.
#include <optional>
#include <string>
#include <string_view>

namespace kq {

std::optional<std::string> env_switch(std::string_view name);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace kq
