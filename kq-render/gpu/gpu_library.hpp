#pragma once

namespace kq::render {

// False in a build that has no GPU library to link (the 32-bit one, for which Dawn has no
// build): there every adapter request fails, so nothing can paint on the device or open a
// window's surface.
bool has_gpu_library();

}  // namespace kq::render
