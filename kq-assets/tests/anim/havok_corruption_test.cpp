// Damaged physics blobs and animation files: every single-byte change and every truncation
// of a valid file must give a value or an error, never a read past the buffer (the test
// build runs under the address sanitizer).
#include <gtest/gtest.h>

#include "kq-assets/anim/animation.hpp"
#include "kq-assets/anim/physics.hpp"
#include "kq-assets/anim/physics_geometry.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/physics_builder.hpp"

namespace kq::assets {
namespace {

// Makes n truncations and 4n one-byte changes of an n-byte file. The intact file must read first,
// since a sample that was already refused would let the damaged ones stop early and exercise
// little. A failed assertion returns from this function only, so the caller carries on.
template <class F>
void sweep(const std::vector<uint8_t>& good, F&& read) {
  ASSERT_TRUE(read(good));
  for (size_t len = 0; len < good.size(); ++len) {
    // A copy of exactly `len` bytes, so that the sanitizer sees any read past it.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
    (void)read(cut);
  }
  std::vector<uint8_t> bad = good;
  for (size_t i = 0; i < good.size(); ++i) {
    // Zero and 0xFF push counts and offsets to extremes, the flipped top bit is a large jump, and
    // plus one is a near miss. The cast wraps, so 0xFF + 1 gives 0.
    for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(good[i] ^ 0x80),
                      static_cast<uint8_t>(good[i] + 1)}) {
      bad[i] = v;
      (void)read(bad);
    }
    // Puts the byte back, so each trial differs from the good file in one place.
    bad[i] = good[i];
  }
}

TEST(HavokCorruption, PhysicsBlobs) {
  testing::PhysicsBlobBuilder b;
  b.add_box({1, 2, 3}, 0.05f);
  b.add_capsule({0, 0, 0}, {0, 2, 0}, 0.5f);
  b.add_convex({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}},
               {{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -1}}, 0.1f);
  b.add_mopp_mesh({{.triangles = {{0, 1, 2, 7}, {2, 1, 0, 8}}}},
                  {{{0, 65535, 1}}, {{2, 4, 6}}, {{10, 20, 30}}}, 0.25f);
  b.bodies.push_back({});
  // The first_part links form a ring, 0 to 1 to 2 to 3 and back to 0, so code that follows them
  // cannot rely on reaching an end.
  for (uint32_t t = 0; t < 4; ++t) {
    b.parts.push_back({.node = t, .body = 0, .shape = t, .first_part = (t + 1) % 4});
  }
  sweep(b.build().bytes, [](const std::vector<uint8_t>& bytes) {
    auto r = read_physics_shapes(bytes);
    // A damaged blob may still read, so its shapes are put to use as well. The loop goes by the
    // count just read, which damage may have changed.
    if (r) {
      for (uint32_t t = 0; t < r->shapes.size(); ++t) {
        (void)physics_shape_geometry(r->shapes[t], r->shapes[t].radius);
        (void)resolve_body_shape(*r, t);
      }
    }
    return r.has_value();
  });
}

TEST(HavokCorruption, AnimationFiles) {
  std::vector<testing::StoredTransform> frames(6);
  const auto interleaved = testing::build_ucfx(testing::animation_file_sections(
      {1, 2}, testing::interleaved_packfile({.tracks = 2}, frames), {{3, "a", "b"}}));

  testing::CompressedClip delta;
  delta.frames = 5;
  delta.block_size = 2;
  delta.preserved = 1;
  delta.masks = {0x0128 | 0x0080, 0x0022};
  delta.static_values = {0.5f, 0.6f, 2.0f, 0.0f, 0.8f};
  delta.values = {{4, 0, 1}, {3, -1, 2}};
  delta.blocks = testing::encode_delta_blocks(delta, {{1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}});
  const auto delta_file = testing::build_ucfx(testing::animation_file_sections(
      {1, 2}, testing::clip_packfile({.type = 2, .tracks = 2}, delta)));

  testing::CompressedClip wavelet;
  wavelet.wavelet = true;
  // Nine frames do not fit in one block of 8, so two blocks are encoded.
  wavelet.frames = 9;
  wavelet.block_size = 8;
  wavelet.masks = {0x0100 | 0x0028};
  wavelet.static_values = {1, 2};
  wavelet.values = {{5, -1, 2}};
  wavelet.blocks = testing::encode_wavelet_blocks(
      wavelet, {{{0x0F, {1, 2, 3, 4}}}, {{0x00, {1, 2, 3, 4, 5, 6, 7, 8}}}});
  const auto wavelet_file = testing::build_ucfx(testing::animation_file_sections(
      {1}, testing::clip_packfile({.type = 3, .tracks = 1}, wavelet)));

  for (const auto* file : {&interleaved, &delta_file, &wavelet_file}) {
    sweep(*file, [](const std::vector<uint8_t>& bytes) {
      auto r = read_animation_file(bytes);
      // Formatting visits the decoded transforms, or builds the message from the error's fields,
      // so bad values in either are exercised too.
      if (r) (void)kq::debug(r->transforms);
      else (void)kq::display(r.error());
      return r.has_value();
    });
  }
}

}  // namespace
}  // namespace kq::assets
