#pragma once
// What the fuzz targets and their seed writers share: the input as bytes, the use of a
// reader's error (its texts are built, as a log line would), and the writing of seed files.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::testing {

inline std::span<const std::uint8_t> fuzz_bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// Builds the error's texts when the read failed; gives the value when it did not.
template <class T, class E>
const T* value_or_texts(const std::expected<T, E>& r) {
  if (r) return &*r;
  (void)kq::display(r.error());
  (void)kq::debug(r.error());
  return nullptr;
}
// A result read and dropped: whether it held a value.
template <class T, class E>
bool value_or_texts(std::expected<T, E>&& r) {
  return value_or_texts(static_cast<const std::expected<T, E>&>(r)) != nullptr;
}

// Writes seed files under root/<format>/ (the folder a fuzz target is started on).
class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}

  void add(std::string_view format, std::span<const std::uint8_t> bytes) {
    const auto dir = root_ / format;
    // A folder is written whole each time, so seeds of an older fixture do not stay.
    if (!counts_.contains(std::string(format))) std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto& n = counts_[std::string(format)];
    const auto path = dir / ("seed-" + std::to_string(n++));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void add(std::string_view format, std::string_view text) {
    add(format, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, int> counts_;
};

}  // namespace kq::testing
