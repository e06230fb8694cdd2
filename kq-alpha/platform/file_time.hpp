#pragma once
// A file's last write time, in the standard library's own type. The C runtime's reading on
// Windows keeps whole seconds only and cannot place a time before 1970, where the file system
// itself keeps 100 ns steps from 1601: a quick save and an autosave written within one second
// would tie, and an old file would read as now. On Windows it is read from the file system.
#include <filesystem>
#include <optional>

namespace kq::alpha::platform {

// None when the file cannot be looked at (missing, say).
std::optional<std::filesystem::file_time_type> file_write_time(const std::filesystem::path& path);

}  // namespace kq::alpha::platform
