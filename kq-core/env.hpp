#pragma once
// Developer switches (KQ_*) from the environment, each read once per process; later reads
// return the first answer. A value that is not valid UTF-8 counts as unset.
#include <optional>
#include <string>
#include <string_view>

#include "kq-core/utf8.hpp"

namespace kq {

std::optional<std::string> env_switch(std::string_view name);
// The same rule for the few switches looked up on every use instead of once.
std::optional<std::string> env_switch_now(std::string_view name);

}  // namespace kq
