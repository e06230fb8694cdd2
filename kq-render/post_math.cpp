/*
 * Computes exposure, bloom source, adaptation, grain and the two final composites for single
 * pixels, from the uniform record that plan_post_frame fills. The functions keep no state: the
 * adapted value and the blur are passed in. The same uniform slot can mean different things in the
 * fitted and the game mode, so a record must go to the functions of its own mode.
 */
#include "kq-render/post_math.hpp"

#include <algorithm>
#include <cmath>

namespace kq::render {

namespace {
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }
Rgb to_game(const Rgb& c) {
  Rgb o;
  for (int i = 0; i < 3; ++i) o[i] = std::pow(std::max(c[i], 0.0f), 1.0f / 2.2f);
  return o;
}
}  // namespace

float post_luminance(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
float post_luminance601(const Rgb& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

float packed_luminance(float l) {
  // Linear up to 1, then a very flat power curve: 1 gives 0.375 and 2 gives 0.375 + 1/255, about
  // 0.379.
  if (l <= 1.0f) return 0.375f * std::max(l, 0.0f);
  return std::min(0.375f + std::pow(l - 1.0f, 1.0f / 1.85f) / 255.0f, 1.0f);
}

float grain_hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 1664525u + y * 1013904223u + seed * 2654435761u;
  h = (h ^ (h >> 16)) * 2246822519u;
  h = (h ^ (h >> 13)) * 3266489917u;
  h = h ^ (h >> 16);
  return static_cast<float>(h) / 4294967295.0f;
}

float grain_at(float px, float py, float strength, float frame) {
  if (strength <= 0.0f) return 0.0f;
  auto u = [](float v) { return static_cast<std::uint32_t>(std::max(v, 0.0f)); };
  // Halving the position gives each 2 x 2 block of pixels one grain value, and the frame number as
  // seed changes it over time.
  float h = grain_hash(u(std::floor(px / 2.0f)), u(std::floor(py / 2.0f)), u(frame));
  return (h - 0.5f) * 2.0f * strength;
}

Rgb display_to_linear(const Rgb& c) {
  Rgb o;
  for (int i = 0; i < 3; ++i)
    o[i] = c[i] <= 0.04045f ? c[i] / 12.92f : std::pow((c[i] + 0.055f) / 1.055f, 2.4f);
  return o;
}

float post_exposure(const PostUniforms& u, float adapted) {
  // In game mode adapt[1] holds a key rather than a strength, so this test must come before the
  // ratio.
  if (u.tone[3] > 0.5f || u.adapt[1] <= 0.0f) return u.params[0];
  float ratio = u.adapt[0] / std::max(std::exp(adapted), 0.0001f);
  return u.params[0] * std::clamp(std::pow(ratio, u.adapt[1]), u.limits[0], u.limits[1]);
}

Rgb bright_pass(const Rgb& mean, const PostUniforms& u, float adapted) {
  float e = post_exposure(u, adapted);
  Rgb c{mean[0] * e, mean[1] * e, mean[2] * e};
  float l = post_luminance(c);
  // The share of light above the threshold: a luminance of 2 with threshold 1.5 keeps 0.25 of
  // every channel.
  float keep = std::max(l - u.params[1], 0.0f) / std::max(l, 0.0001f);
  return {c[0] * keep, c[1] * keep, c[2] * keep};
}

float local_tone_map(float ls, float lb) {
  // Below 1 the blurred luminance itself is the smaller term, above 1 its power is, and 10 caps
  // both. With ls and lb at 1 the result is 0.8 / 1.7, about 0.47.
  return 0.8f * ls / (0.7f + std::min(std::min(lb, std::pow(lb, 0.7f)), 10.0f));
}

float adaptation_key(float l, float low, float high, float min_key, float max_key) {
  float lo = std::max(low, 0.0001f);
  float hi = std::max(high, lo * 1.001f);
  // Position on a logarithmic scale: 0.1 between 0.01 and 1 gives 0.5, midway between the keys.
  // Keeping hi above lo avoids dividing by log(1), which is 0.
  float t = std::clamp(std::log(std::max(l, lo) / lo) / std::log(hi / lo), 0.0f, 1.0f);
  return mixf(min_key, max_key, t);
}

float game_adapt(float before, float l, const PostUniforms& u) {
  float low = u.limits[0];
  float high = std::max(u.limits[1], low * 1.001f);
  l = std::clamp(l, low, high);
  float k = adaptation_key(l, low, high, u.adapt[1], u.adapt[3]);
  // adapt[2] is the share of the way moved in this run; 1 takes the new value whole.
  return std::clamp(mixf(before, l * k, u.adapt[2]), 0.0f, 1.0f);
}

Rgb fitted_composite(const Rgb& source, const PostUniforms& u) {
  Rgb c{source[0] * u.params[0], source[1] * u.params[0], source[2] * u.params[0]};
  // The raw switch returns the source untouched, without even the exposure.
  if (u.grade[3] < 0.5f) return source;
  float y = post_luminance(c);
  // A power curve that leaves luminance tone[2] fixed whatever the contrast: with 0.18 and
  // contrast 2, 0.36 becomes 0.18 * 4 = 0.72.
  float toned = u.tone[2] * std::pow(std::max(y, 0.0f) / u.tone[2], u.tone[0]);
  for (int i = 0; i < 3; ++i) {
    float v = c[i] * toned / std::max(y, 0.00001f);
    // Saturation 0 gives grey; above 1 a channel can fall below 0, hence the floor.
    v = std::max(mixf(toned, v, u.tone[1]), 0.0f);
    c[i] = std::max(v * u.grade[i], 0.0f);
  }
  return c;
}

Rgb game_composite(const Rgb& source, float a, const Vec4& blur, const PostUniforms& u) {
  if (u.grade[3] < 0.5f) return source;
  Rgb c{source[0] * u.params[0], source[1] * u.params[0], source[2] * u.params[0]};
  c = to_game(c);
  float lb = 0.0f;
  bool have_blur = u.blur[0] > 0.5f;
  if (have_blur) {
    for (int i = 0; i < 3; ++i) c[i] = mixf(c[i], blur[i] * 1.2f, u.blur[1]);
    lb = blur[3] * u.adapt[0] / (a + 0.001f);
  }
  float y = post_luminance(c);
  float ls = y * u.adapt[0] / (a + 0.001f);
  // Without a blur the pixel serves as its own surroundings.
  if (!have_blur) lb = ls;
  float lout = local_tone_map(ls, lb);
  Rgb d;
  for (int i = 0; i < 3; ++i) {
    d[i] = c[i] * (lout / std::max(y, 0.00001f)) * u.grade[i];
    // Contrast scales the distance from limits[2]: pivot 0.5, contrast 1.5 and input 0.7 give 0.8.
    d[i] = std::clamp(mixf(u.limits[2], d[i], u.limits[3]), 0.0f, 1.0f);
  }
  float m = post_luminance601(d);
  for (int i = 0; i < 3; ++i) {
    // The ramp runs from black through the mono colour at 0.5 to white; mono[3] is how much of it
    // replaces the picture.
    float ramp = m < 0.5f ? mixf(0.0f, u.mono[i], 2.0f * m) : mixf(u.mono[i], 1.0f, 2.0f * (m - 0.5f));
    d[i] = std::clamp(mixf(d[i], ramp, u.mono[3]), 0.0f, 1.0f);
  }
  return display_to_linear(d);
}

}  // namespace kq::render
