#include "kq-render/buffer.hpp"

#include <algorithm>
#include <array>
#include <utility>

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
  list.entries.emplace_back(0, record);
  list.stage = 0;
}

void sort_draw_order(std::vector<std::pair<std::uint64_t, std::uint32_t>>& order,
                     std::vector<std::pair<std::uint64_t, std::uint32_t>>& scratch) {
  // A stable radix sort, a byte of the key at a time from the lowest: linear in the number of
  // records, where a comparison sort of a frame's thousands of keys costs several times more.
  using Pair = std::pair<std::uint64_t, std::uint32_t>;
  const std::size_t n = order.size();
  if (n < 2) return;
  std::array<std::array<std::uint32_t, 256>, 8> counts{};
  for (const Pair& p : order)
    for (std::size_t b = 0; b < 8; ++b) ++counts[b][(p.first >> (8 * b)) & 0xFFu];
  scratch.resize(n);
  Pair* from = order.data();
  Pair* to = scratch.data();
  for (std::size_t b = 0; b < 8; ++b) {
    std::array<std::uint32_t, 256>& at = counts[b];
    // A byte every key shares leaves the order as it is.
    if (at[(from[0].first >> (8 * b)) & 0xFFu] == n) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& c : at) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) to[at[(from[i].first >> (8 * b)) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  if (from != order.data()) order.swap(scratch);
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
  sort_draw_order(order, list.sorting);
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
