// The animation player's tick: advance and pose of 100 figures of 60 bones, each cross-fading
// between two looping clips with an upper-body overlay.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kq-engine/anim/anim_player.hpp"

namespace {

using namespace kq::engine;

constexpr std::uint32_t kBones = 60;
constexpr std::uint32_t kFigures = 100;
constexpr std::uint32_t kFrames = 30;

Skeleton chain_skeleton() {
  Skeleton s;
  for (std::uint32_t i = 0; i < kBones; ++i) {
    s.bone_ids.push_back(0x1000 + i);
    s.parents.push_back(i == 0 ? std::nullopt : std::optional<std::uint32_t>((i - 1) / 2));
    BoneTransform t;
    t.translation = {0.05f * static_cast<float>(i % 3), 0.1f, 0.0f};
    s.rest.push_back(t);
    s.inverse_bind.push_back(Mat4(1.0f));
  }
  return s;
}

AnimClip clip(const Skeleton& s, float phase, std::uint32_t id) {
  DecodedClip d;
  d.track_names = s.bone_ids;
  d.track_count = kBones;
  d.frame_count = kFrames;
  d.duration = 1.0f;
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    for (std::uint32_t b = 0; b < kBones; ++b) {
      BoneTransform t = s.rest[b];
      const float a = 0.3f * std::sin(phase + 0.2f * static_cast<float>(f + b));
      t.rotation = {std::sin(a / 2), 0, 0, std::cos(a / 2)};
      d.transforms.push_back(t);
    }
  }
  return *bind_clip(std::move(d), s, id);
}

// blended: two clips cross-fading and an overlay; otherwise one clip alone, for the ratio.
void run_ticks(benchmark::State& state, bool blended) {
  const Skeleton s = chain_skeleton();
  const std::vector<AnimClip> clips{clip(s, 0.0f, 0), clip(s, 1.0f, 1), clip(s, 2.0f, 2)};
  std::vector<std::uint8_t> upper(kBones, 0);
  for (std::uint32_t i = kBones / 2; i < kBones; ++i) upper[i] = 1;
  const BoneMask mask = std::make_shared<const std::vector<std::uint8_t>>(upper);
  std::vector<AnimPlayer> players(kFigures);
  for (std::uint32_t i = 0; i < kFigures; ++i) {
    anim_play_loop(players[i], 0);
    anim_advance(players[i], 0.01f * static_cast<float>(i));
    if (!blended) continue;
    anim_play_loop(players[i], 1);
    anim_set_overlay(players[i], 2, mask);
  }
  std::size_t bones = 0;
  for (auto _ : state) {
    for (AnimPlayer& p : players) {
      anim_advance(p, 1.0f / 60.0f);
      if (blended) {
        // Held half way so that every tick blends two clips.
        p.weight = 0.5f;
        if (!p.fading) p.fading = ClipSlot{std::nullopt, 0, 0.0f, false};
      }
      bones += anim_player_pose(p, s, clips).size();
    }
  }
  benchmark::DoNotOptimize(bones);
  // items per second = figure ticks per second; microseconds per figure = 1e6 / that.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFigures);
}

void BM_AnimPlayerTickBlended(benchmark::State& state) { run_ticks(state, true); }
void BM_AnimPlayerTickSingleClip(benchmark::State& state) { run_ticks(state, false); }
BENCHMARK(BM_AnimPlayerTickBlended)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimPlayerTickSingleClip)->Unit(benchmark::kMicrosecond);

}  // namespace
