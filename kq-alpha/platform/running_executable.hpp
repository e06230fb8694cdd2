#pragma once
// The running program's own executable, as the system gives it: the restarts start it again,
// and the settings file may sit beside it.
#include <filesystem>

#include "kq-core/error.hpp"

namespace kq::alpha::platform {

Result<std::filesystem::path> running_executable();

}  // namespace kq::alpha::platform
