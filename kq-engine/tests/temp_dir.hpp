#pragma once
// A fresh folder for one test, removed with everything in it afterwards, and the file writer
// the tests fill it with.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq-core/testing/remove_tree.hpp"

namespace kq::engine::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id and a counter keep two folders of one test, or of two runs, apart.
    static std::atomic<unsigned> n{0};
    path = std::filesystem::temp_directory_path() /
           ("kq-engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    kq::testing::remove_tree(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Writes the bytes to `p`, making its folders first.
inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kq::engine::testing
