#pragma once

#include <gtest/gtest.h>

#include "kq-render/gpu/gpu_library.hpp"

// Skips the rest of a test that paints on the device or opens a window in a build with no GPU
// library (the 32-bit one); what the test checked before it still counts.
#define KQ_SKIP_WITHOUT_GPU()                                                        \
  do {                                                                               \
    if (!::kq::render::has_gpu_library())                                            \
      GTEST_SKIP() << "this build has no GPU library: nothing paints on the device"; \
  } while (false)
