#pragma once
// CPU forms of the post chain's pass arithmetic, the same formulas its WGSL program computes:
// used by tools that need a frame's exposure or look without the device, and by the tests that
// check the device against them.
#include <array>
#include <cstdint>

#include "kq-render/frame_description.hpp"
#include "kq-render/post_plan.hpp"

namespace kq::render {

inline constexpr std::array<float, 5> kBloomBlurWeights{0.227027f, 0.1945946f, 0.1216216f,
                                                       0.054054f, 0.016216f};
inline constexpr std::array<float, 5> kGameBlurWeights{0.24f, 0.15f, 0.10f, 0.08f, 0.05f};

float post_luminance(const Rgb& c);     // Rec. 709
float post_luminance601(const Rgb& c);  // Rec. 601
// The inverse of the game's HDR luminance codec.
float packed_luminance(float l);
// The grain hash over wrapping 32-bit arithmetic, in 0..1.
float grain_hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// The grain added at pixel position (px, py) with strength and frame number as in `step`.zw.
float grain_at(float px, float py, float strength, float frame);
Rgb display_to_linear(const Rgb& c);

// The exposure the passes scale by: the plain setting with the game's tone map or without
// adaptation, else the setting times (key / the adapted mean) to the strength, held to the
// limits; `adapted` is the 1 x 1 adapted texture's value (a logarithm).
float post_exposure(const PostUniforms& u, float adapted);
// The bloom source of one pixel from the mean of its four samples: the light above the
// threshold, hue kept.
Rgb bright_pass(const Rgb& mean, const PostUniforms& u, float adapted);

// The local tone map's output luminance for the scaled pixel luminance ls and blurred lb.
float local_tone_map(float ls, float lb);
// The key the game's adaptation aims at for the frame luminance l (already clamped) between the
// tone map's limits; finite even for a lower limit of 0 or below.
float adaptation_key(float l, float low, float high, float min_key, float max_key);
// The game mode's adapt step: the frame luminance `l` (before clamping) moved into `before`.
float game_adapt(float before, float l, const PostUniforms& u);

// The fitted composite of one pixel (no glow texture, no grain), as the output target receives
// it before its own encoding.
Rgb fitted_composite(const Rgb& source, const PostUniforms& u);
// The game composite of one pixel with the adapted value `a` and the combined blur `blur`
// (rgb and luminance) when the game's blur runs; the linear value written (no grain).
Rgb game_composite(const Rgb& source, float a, const Vec4& blur, const PostUniforms& u);

}  // namespace kq::render
