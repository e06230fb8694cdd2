#pragma once
// The program's own path for the tests that run it: it is built beside the test executables,
// so the build names only its file and the folder is the running test's own. A path fixed at
// build time would make every test object differ between two checkouts of the same tree.
#include <filesystem>
#include <string>

#ifndef KQ_ALPHA_EXE
#error "the tests that run the program need its file name"
#endif

namespace kq::alpha::testing {

inline const std::string& alpha_exe() {
  static const std::string path =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / KQ_ALPHA_EXE).string();
  return path;
}

}  // namespace kq::alpha::testing
