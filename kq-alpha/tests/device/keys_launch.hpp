#pragma once
// A window launch on the small island typing the test's keys and clicks (KQ_TEST_KEYS), on an
// X server of its own, in a folder of its own that holds its island, settings, saves and logs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace kq::alpha::testing {

using KeysRun = WindowRun;

// Whether any process still holds `path` open (a program started again from the launch writes
// to the same log, and is not the test's child).
inline bool someone_writes(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return false;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = proc.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fd_ec)) {
      std::error_code link_ec;
      if (std::filesystem::read_symlink(fd.path(), link_ec) == target) return true;
    }
  }
  return false;
}

// A window launch's island, written into its folder, and the program's arguments to play it.
inline std::vector<std::string> keys_launch_arguments(const std::filesystem::path& dir, const std::vector<std::string>& options,
                                               const std::string& size,
                                               const kq::assets::testing::SmallIslandOptions& island) {
  std::filesystem::create_directories(dir);
  kq::assets::testing::write_small_island(dir / "island", island);
  std::vector<std::string> args{alpha_exe(), "--install", (dir / "island").string(), "--size", size};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// One window launch on its own island, display and folder, typing `keys`.
class KeysLaunch {
 public:
  KeysLaunch(const std::filesystem::path& dir, const std::vector<std::string>& options, const std::string& keys,
             std::uint32_t ticks, const std::string& size = "160x120",
             const kq::assets::testing::SmallIslandOptions& island = {})
      : window_(dir, dir, keys_launch_arguments(dir, options, size, island),
                {"KQ_TEST_TICKS=" + std::to_string(ticks), "KQ_TEST_KEYS=" + keys}) {}

  const std::filesystem::path& dir() const { return window_.dir(); }

  // The run's log once the program, and any program it started again, have ended.
  KeysRun finish() {
    // The keys come by frames; these waits only end a window that hangs (`kHungAfter`).
    KeysRun run = window_.finish();
    const std::filesystem::path log = dir() / "game.log";
    const auto until = std::chrono::steady_clock::now() + kHungAfter;
    while (someone_writes(log) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::filesystem::exists(log)) run.log = read_file(log);
    return run;
  }

 private:
  TestWindow window_;
};

}  // namespace kq::alpha::testing
