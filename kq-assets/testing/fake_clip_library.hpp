#pragma once
// A clip library over a plain list of clip hashes and an exclusion set, for tests of the
// animation table lookups.
#include <cstdint>
#include <set>
#include <vector>

#include "kq-assets/table/clip_library.hpp"

namespace kq::assets::testing {

class FakeClipLibrary final : public ClipLibrary {
 public:
  FakeClipLibrary() = default;
  FakeClipLibrary(std::vector<NameHash> clips, std::set<NameHash> excluded = {})
      : clips_(std::move(clips)), excluded_(std::move(excluded)) {}

  std::size_t clip_count() const override { return clips_.size(); }
  NameHash clip_hash(std::size_t index) const override { return clips_.at(index); }
  bool is_excluded(NameHash clip) const override { return excluded_.contains(clip); }

  void add(NameHash clip) { clips_.push_back(clip); }
  void exclude(NameHash clip) { excluded_.insert(clip); }

 private:
  std::vector<NameHash> clips_;
  std::set<NameHash> excluded_;
};

}  // namespace kq::assets::testing
