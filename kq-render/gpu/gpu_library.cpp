/*
 * Settles at compile time, through one macro, whether GPU support exists, and picks the failure
 * message to match.
 */
#include "kq-render/gpu/gpu_library.hpp"

namespace kq::render {

bool has_gpu_library() {
#ifdef KQ_NO_GPU_LIBRARY
  return false;
#else
  return true;
#endif
}

const char* no_instance_reason() {
  return has_gpu_library()
             ? "no GPU instance"
             : "no GPU instance: this build has no GPU library (there is none for 32-bit x86)";
}

}  // namespace kq::render
