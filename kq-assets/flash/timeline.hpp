#pragma once
// Timelines: the frame-by-frame place, remove and action commands of a movie's main timeline
// or of one sprite, with the frame labels. Built once at load and shared by every clip.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/flash/swf_records.hpp"

namespace kq::assets::flash {

// A DoAction or DoInitAction body, copied once so that queued actions hold a cheap handle.
using ActionBlock = std::shared_ptr<const std::vector<uint8_t>>;

// Depths in tags count from 1; on the display list a stored depth becomes depth - 0x4000.
inline constexpr int32_t kTimelineDepthOffset = 16384;
inline int32_t display_depth(uint16_t stored) {
  return static_cast<int32_t>(stored) - kTimelineDepthOffset;
}

struct PlaceCommand {
  uint16_t depth = 0;  // as stored
  std::optional<uint16_t> character_id;
  std::optional<SwfMatrix> matrix;
  std::optional<ColorTransform> color_transform;
  std::optional<std::string> name;
  std::optional<uint16_t> clip_depth;  // as stored
  std::optional<uint8_t> blend_mode;
  bool move = false;
  friend bool operator==(const PlaceCommand&, const PlaceCommand&) = default;
};
struct RemoveCommand {
  uint16_t depth = 0;  // as stored
  friend bool operator==(const RemoveCommand&, const RemoveCommand&) = default;
};
struct ActionsCommand {
  ActionBlock block;
};
using FrameCommand = std::variant<PlaceCommand, RemoveCommand, ActionsCommand>;

struct Timeline {
  std::vector<std::vector<FrameCommand>> frames;  // at least one
  std::map<std::string, uint32_t> labels;         // ASCII lower-cased label to 0-based frame
};

struct TagBody {
  uint16_t code = 0;
  std::span<const uint8_t> body;
};

Timeline build_timeline(std::span<const TagBody> tags);

// The frame tags, one reader each.
PlaceCommand read_place_object(std::span<const uint8_t> body);
PlaceCommand read_place_object2(std::span<const uint8_t> body);
PlaceCommand read_place_object3(std::span<const uint8_t> body);

void debug_fmt(DebugFormatter& f, const PlaceCommand& v);
void debug_fmt(DebugFormatter& f, const RemoveCommand& v);
void debug_fmt(DebugFormatter& f, const FrameCommand& v);

}  // namespace kq::assets::flash
