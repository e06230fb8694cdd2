#pragma once
// An in-memory archive file that counts its reads, for watching what the block cache does.
#include <cstdint>
#include <memory>
#include <vector>

#include "kq-assets/archive/wad.hpp"

namespace kq::engine::testing {

struct ReadCount {
  std::uint64_t reads = 0;
};

class CountingWadFile : public assets::WadFile {
 public:
  CountingWadFile(std::vector<std::uint8_t> bytes, std::shared_ptr<ReadCount> count)
      : inner_(assets::memory_wad_file(std::move(bytes))), count_(std::move(count)) {}
  std::expected<void, assets::IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++count_->reads;
    return inner_->read_at(offset, out);
  }
  std::expected<std::uint64_t, assets::IoError> length() override { return inner_->length(); }

 private:
  std::unique_ptr<assets::WadFile> inner_;
  std::shared_ptr<ReadCount> count_;
};

// The archive over a counting file; the count starts after the tables were read.
inline assets::WadArchive counting_archive(std::vector<std::uint8_t> bytes, std::shared_ptr<ReadCount> count) {
  auto archive = assets::open_wad_archive(std::make_unique<CountingWadFile>(std::move(bytes), count));
  if (!archive) std::abort();
  count->reads = 0;
  return std::move(*archive);
}

}  // namespace kq::engine::testing
