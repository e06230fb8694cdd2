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
  // The records stay where they were pushed: the sort moves (key, place) pairs, whose places
  // tell equal keys apart in push order, so the result is the stable sort of the records.
  // Submitted in that order, then cleared: the list keeps its storage for the next frame.
  std::vector<DrawList::Entry>& entries = list.entries;
  std::vector<std::pair<std::uint64_t, std::uint32_t>>& order = list.order;
  list.stage = 0;
  order.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].key = draw_sort_key(entries[i].record, frame);
    order[i] = {entries[i].key, static_cast<std::uint32_t>(i)};
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  DrawListStats stats;
  const DrawRecord* previous = nullptr;
  for (const auto& [key, at] : order) {
    const DrawRecord& record = entries[at].record;
    if (auto ok = gpu.draw(record); !ok) {
      entries.clear();
      return std::unexpected(ok.error());
    }
    ++stats.records;
    if (!previous || record.material != previous->material) ++stats.material_runs;
    previous = &record;
  }
  entries.clear();
  return stats;
}

}  // namespace kq::render
