#pragma once
// The clip library the animation table lookups consult: the scene set-up's loaded clips, in its
// own order, and the clip hashes that must not be chosen. The scene set-up implements it; the
// lookups read nothing else of it.
#include <cstddef>
#include <cstdint>

#include "kq-assets/archive/hash.hpp"

namespace kq::assets {

class ClipLibrary {
 public:
  virtual ~ClipLibrary() = default;
  // The loaded clips, by position in the library's own order.
  virtual std::size_t clip_count() const = 0;
  virtual NameHash clip_hash(std::size_t index) const = 0;
  // Whether a clip hash is in the exclusion set.
  virtual bool is_excluded(NameHash clip) const = 0;
};

// Whether the library holds a clip with this hash and the hash is not excluded.
inline bool clip_available(const ClipLibrary& library, NameHash clip) {
  if (library.is_excluded(clip)) return false;
  const std::size_t n = library.clip_count();
  for (std::size_t i = 0; i < n; ++i) {
    if (library.clip_hash(i) == clip) return true;
  }
  return false;
}

}  // namespace kq::assets
