#pragma once
// The post chain's shape as pure data: its targets, its 24 passes and the order they run in,
// the per-pass uniform record and how the frame description and the post switches fill it.
// The device side (kq-render/gpu/post.cpp) only follows this plan.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-render/frame_description.hpp"
#include "kq-render/settings.hpp"

namespace kq::render {

// The post chain's own switches, read afresh every frame.
struct PostSettings {
  bool raw = false;               // KQ_POST_RAW exactly "1"
  bool night_contrast = false;    // KQ_CONTRAST exactly "night"
  std::optional<float> contrast_limit;  // KQ_TONE_CONTRAST before the first "/"
  std::optional<float> contrast;        // KQ_TONE_CONTRAST after it
  bool grade_blur_off = false;    // KQ_GRADE_BLUR exactly "off"
  float blur_step = 1.0f;         // KQ_BLUR_STEP
  friend bool operator==(const PostSettings&, const PostSettings&) = default;
};
PostSettings parse_post_settings(const std::function<EnvValue(std::string_view)>& get);
PostSettings read_post_settings();

// The `Post` uniform record: eight vectors of four f32.
struct PostUniforms {
  Vec4 params{};
  Vec4 grade{};
  Vec4 step{};
  Vec4 tone{};
  Vec4 adapt{};
  Vec4 limits{};
  Vec4 mono{};
  Vec4 blur{};
};
static_assert(sizeof(PostUniforms) == 128);

enum class PostTarget : std::uint8_t {
  World,
  Glow1,
  Glow2,
  BlurHalf,
  Level4A, Level4B,
  Level8A, Level8B,
  Level16A, Level16B,
  Level32A, Level32B,
  Blur,
  Lum256, Lum64, Lum16, Lum4, Lum1,
  Adapted,  // the one the pass reads (pass 9) or the current one
  AdaptedNext,  // the one pass 9 writes
  Output,
  None,
};
inline constexpr std::size_t kPostTargetTextures = 18;  // World .. Lum1

struct PostTargetSize {
  std::uint32_t width = 1, height = 1;
  friend bool operator==(const PostTargetSize&, const PostTargetSize&) = default;
};
// The size of a chain texture for an output of w x h (every division at least 1).
PostTargetSize post_target_size(PostTarget t, std::uint32_t w, std::uint32_t h);
std::string_view post_target_label(PostTarget t);

struct PostPass {
  std::string_view entry;
  PostTarget source = PostTarget::None;
  PostTarget glow = PostTarget::None;
  PostTarget extra = PostTarget::None;
  PostTarget extra2 = PostTarget::None;
  PostTarget writes = PostTarget::None;
};
inline constexpr std::size_t kPostPasses = 24;
const std::array<PostPass, kPostPasses>& post_passes();
// The pass's sampling step for an output of w x h with the blur step scale s.
std::array<float, 2> post_pass_step(std::size_t pass, std::uint32_t w, std::uint32_t h, float s);

// What one run of the chain does.
struct PostFrame {
  PostUniforms common;
  bool luminance = false;
  bool simple_bloom = false;
  bool game_blur = false;
  std::vector<std::size_t> passes;  // in recording order
  std::array<PostUniforms, kPostPasses> records{};
};

// dt: seconds since the previous run (at most 1), none on the first run. frame: the counter's
// value before this run's increment.
PostFrame plan_post_frame(const FrameDescription& d, const PostSettings& s, std::optional<float> dt,
                          std::uint16_t frame, std::uint32_t w, std::uint32_t h);

}  // namespace kq::render
