#pragma once
// A monitor's current refresh rate as the operating system reports it (Windows' display
// settings); none where the system has no such call or cannot answer.
#include <cstdint>
#include <optional>

namespace kq::alpha::platform {

// The display frequency in hertz of the monitor the window library lists under `index`.
std::optional<std::uint32_t> display_refresh_hz(int index);

}  // namespace kq::alpha::platform
