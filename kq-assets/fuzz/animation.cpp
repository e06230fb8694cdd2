// Animation files: the UCFX sections, the packfile inside and its clip in any of the three
// encodings, the track names and events, then samples of the decoded clip.
#include "kq-assets/anim/animation.hpp"

#include "kq-assets/anim/animation_sample.hpp"
#include "kq-core/testing/fuzz_support.hpp"

using namespace kq::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto clip = read_animation_file(kq::testing::fuzz_bytes(data, size));
  const auto* c = kq::testing::value_or_texts(clip);
  if (!c) return 0;
  for (float t : {-1.0f, 0.0f, 0.3f, c->duration * 0.5f, c->duration, c->duration + 1.0f}) {
    (void)sample_decoded_clip(*c, t);
  }
  return 0;
}
