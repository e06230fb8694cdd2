#pragma once
// Removes a test's folder and everything in it, visiting each entry once: files first, then
// the folders from the deepest up. std::filesystem::remove_all of a folder it could not empty
// lists it again and again, and under Wine a file deleted while a handle shares its deletion
// stays listed (and deletes again without an error) until that handle closes: a test whose
// folder went while the same test still held an archive in it never finished. A folder left
// behind is reported, not retried.
#include <filesystem>
#include <system_error>
#include <vector>

namespace kq::testing {

inline void remove_tree(const std::filesystem::path& root, std::error_code& ec) {
  namespace fs = std::filesystem;
  ec.clear();
  std::error_code first;
  const auto keep = [&first](const std::error_code& e) {
    if (e && !first) first = e;
  };
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code walk;
  for (fs::recursive_directory_iterator it(root, walk), end; !walk && it != end; it.increment(walk)) {
    std::error_code type;
    // A link is removed itself, never followed.
    if (it->symlink_status(type).type() == fs::file_type::directory) {
      folders.push_back(it->path());
    } else {
      files.push_back(it->path());
    }
    keep(type);
  }
  if (walk && walk != std::errc::no_such_file_or_directory) keep(walk);
  for (const fs::path& f : files) {
    std::error_code e;
    fs::remove(f, e);
    keep(e);
  }
  // The walk lists a folder before what it holds.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code e;
    fs::remove(*it, e);
    keep(e);
  }
  std::error_code e;
  fs::remove(root, e);
  keep(e);
  ec = first;
}

}  // namespace kq::testing
