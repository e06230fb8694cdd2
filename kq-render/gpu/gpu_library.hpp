#pragma once

namespace kq::render {

// False in a build that has no GPU library to link (the 32-bit one, for which Dawn has no
// build): there every adapter request fails, so nothing can paint on the device or open a
// window's surface.
bool has_gpu_library();

// Why no instance came: in a build without a GPU library the player must hear that no driver
// or setting can mend it.
const char* no_instance_reason();

}  // namespace kq::render
