#include "kq-render/gpu/gpu_library.hpp"

namespace kq::render {

bool has_gpu_library() {
#ifdef KQ_NO_GPU_LIBRARY
  return false;
#else
  return true;
#endif
}

}  // namespace kq::render
