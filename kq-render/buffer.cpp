#include "kq-render/buffer.hpp"

#include <algorithm>

#include "kq-core/numeric.hpp"

namespace kq::render {

std::uint32_t key_depth(const DrawRecord& record, const FrameDescription& frame) {
  float depth = view_depth(frame, record.sort_position);
  float d = (depth - frame.near) / (frame.far - frame.near);
  d = std::clamp(d, 0.0f, 1.0f);  // a NaN stays NaN and saturates to 0 below
  return kq::sat_cast<std::uint32_t>(d * 16777215.0f);
}

std::uint64_t draw_sort_key(const DrawRecord& record, const FrameDescription& frame) {
  std::uint64_t d = key_depth(record, frame) & 0xFFFFFFu;
  std::uint64_t m = record.material.value & 0xFFFFu;
  std::uint64_t t = record.tie & 0x7FFFu;
  std::uint64_t p = record.pass;
  if (!record.back_to_front) return (p << 56) | (m << 39) | (d << 15) | t;
  return (p << 56) | (1ull << 55) | ((16777215u - d) << 31) | (m << 15) | t;
}

void push_draw(DrawList& list, const DrawRecord& record) {
  list.entries.push_back({0, record});
  list.stage = 0;
}

RenderResult<DrawListStats> assign_draw_keys(DrawList& list, const FrameDescription& frame,
                                             Gpu& gpu) {
  // Sorted and submitted in place, then cleared: the list keeps its storage for the next frame.
  std::vector<DrawList::Entry>& entries = list.entries;
  list.stage = 0;
  for (auto& e : entries) e.key = draw_sort_key(e.record, frame);
  if (entries.size() > 1)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.key < b.key; });
  DrawListStats stats;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto ok = gpu.draw(entries[i].record); !ok) {
      entries.clear();
      return std::unexpected(ok.error());
    }
    ++stats.records;
    if (i == 0 || entries[i].record.material != entries[i - 1].record.material)
      ++stats.material_runs;
  }
  entries.clear();
  return stats;
}

}  // namespace kq::render
