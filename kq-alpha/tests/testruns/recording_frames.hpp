/*
 * Lets scenario runs draw without a display: each frame end goes to a recording GPU, whose frame
 * list is what tests count, and reading the picture back gives a constant image of the set size.
 */
#pragma once
// Frames of the scenario tests go to the recording renderer; the read-back is one grey.
#include <cstdint>
#include <vector>

#include "kq-alpha/app/frame_draw.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::testruns::testing {

class RecordingFrames final : public FrameRenderer {
 public:
  RecordingFrames(std::uint32_t w = 8, std::uint32_t h = 6) : w_(w), h_(h) {}
  render::Gpu& gpu() override { return gpu_; }
  // The painter is dropped uncalled, so no overlay code runs in these tests.
  render::RenderResult<void> end_frame_with_overlay(const render::OverlayPainter&) override {
    return gpu_.end_frame();
  }
  render::RenderResult<std::vector<std::uint8_t>> read_back_frame() override {
    // Four bytes a pixel, so the default 8 by 6 gives 192. Widening w_ first does the product in
    // std::size_t.
    return std::vector<std::uint8_t>(std::size_t{w_} * h_ * 4, 0x80);
  }
  std::uint32_t width() const override { return w_; }
  std::uint32_t height() const override { return h_; }
  render::AdapterSummary adapter_info() const override { return {"recording", "none", "cpu"}; }
  std::size_t frames() const { return gpu_.frames().size(); }

 private:
  render::RecordingGpu gpu_;
  std::uint32_t w_, h_;
};

}  // namespace kq::alpha::testruns::testing
