#pragma once
// Draw lists: a frame's producers push draw records in any order; the list keys them from the
// camera, sorts them and hands them to the renderer's `draw` in key order.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-render/gpu.hpp"

namespace kq::render {

// The 64-bit sort key of a record: pass, then opaque-ordered draws by material and nearest
// first, then back-to-front draws farthest first; the caller's tie in the low bits.
std::uint64_t draw_sort_key(const DrawRecord& record, const FrameDescription& frame);
// The 24-bit normalised view depth of the key.
std::uint32_t key_depth(const DrawRecord& record, const FrameDescription& frame);

struct DrawList {
  struct Entry {
    std::uint64_t key = 0;
    DrawRecord record;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;  // the sort's keys and places
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorting;  // the sort's other half
  std::uint8_t stage = 0;  // cleared by every push and every submission
};

void push_draw(DrawList& list, const DrawRecord& record);

// Sorts (key, place) pairs by key, equal keys staying in the order they come in (so pairs
// whose places rise come out in (key, place) order), using `scratch` as the sort's second
// buffer; both keep their storage.
void sort_draw_order(std::vector<std::pair<std::uint64_t, std::uint32_t>>& order,
                     std::vector<std::pair<std::uint64_t, std::uint32_t>>& scratch);

struct DrawListStats {
  std::uint32_t records = 0;
  std::uint32_t material_runs = 0;
  friend bool operator==(const DrawListStats&, const DrawListStats&) = default;
};

// Keys, sorts (stable) and submits every record; the list is empty afterwards. The first draw
// error stops the submission and is returned.
RenderResult<DrawListStats> assign_draw_keys(DrawList& list, const FrameDescription& frame,
                                             Gpu& gpu);

}  // namespace kq::render
