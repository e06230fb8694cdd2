#pragma once
// The two compressed clip encodings: per-track static masks choosing constant and varying
// transform components, varying ones quantised into bit streams in blocks of frames
// (delta-summed, or wavelet coefficients of eight frames). Decoded bit-exactly in f32.
#include <cstdint>
#include <expected>

#include "kq-assets/anim/animation.hpp"
#include "kq-assets/anim/havok.hpp"

namespace kq::assets {

std::expected<DecodedFrames, AnimationError> decode_delta_clip(const PackfileSection& section,
                                                               uint32_t object, uint32_t tracks);
std::expected<DecodedFrames, AnimationError> decode_wavelet_clip(const PackfileSection& section,
                                                                 uint32_t object,
                                                                 uint32_t tracks);

// The inverse transform of one wavelet block: eight coefficients to eight samples.
std::array<float, 8> inverse_wavelet(const std::array<float, 8>& c);

}  // namespace kq::assets
