/*
 * Turns the tags of a SWF timeline into frames of place, remove and action commands, and prints
 * those commands for debugging. build_timeline walks the tags in order and appends each command to
 * the last frame, which a ShowFrame tag closes by opening the next. The three place readers fill
 * the same PlaceCommand, whose optional fields stay empty where the tag leaves them out. Fields
 * are read in stored order, so an unwanted one must still be read past.
 */
#include "kq-assets/flash/timeline.hpp"

#include "kq-assets/flash/tag_walk.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"

namespace kq::assets::flash {

namespace {

// The PlaceObject2 fields after the depth, by the flags byte.
void read_place_fields(SwfBitReader& r, uint8_t flags, PlaceCommand& c) {
  c.move = flags & 0x01;
  if (flags & 0x02) c.character_id = r.u16();
  if (flags & 0x04) c.matrix = read_swf_matrix(r);
  if (flags & 0x08) c.color_transform = read_color_transform(r, true);
  // Read only to move past it; without this the name and clip depth would start two bytes early.
  if (flags & 0x10) r.u16();  // ratio
  if (flags & 0x20) c.name = read_swf_string(r);
  if (flags & 0x40) c.clip_depth = r.u16();
}

// Skips a PlaceObject3 filter list; a type the list does not know ends the skipping.
void skip_filters(SwfBitReader& r) {
  uint32_t count = r.u8();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t type = r.u8();
    uint64_t size;
    switch (type) {
      case 0: size = 23; break;
      case 1: size = 9; break;
      case 2: size = 15; break;
      case 3: size = 27; break;
      case 6: size = 80; break;
      case 4:
      case 7: {
        // The count is read through a copy, so r stays just after the type byte and size includes
        // the count byte: n = 4 gives 1 + 20 + 19 = 40.
        SwfBitReader peek = r;
        uint64_t n = peek.u8();
        size = 1 + 5 * n + 19;
        break;
      }
      case 5: {
        SwfBitReader peek = r;
        uint64_t x = peek.u8();
        uint64_t y = peek.u8();
        size = 2 + 4 * x * y + 13;
        break;
      }
      default:
        return;
    }
    r.skip_bytes(size);
  }
}

}  // namespace

PlaceCommand read_place_object(std::span<const uint8_t> body) {
  SwfBitReader r(body);
  PlaceCommand c;
  c.character_id = r.u16();
  c.depth = r.u16();
  c.matrix = read_swf_matrix(r);
  // The color transform may be absent at the end of the body.
  if (r.byte_pos() < body.size()) c.color_transform = read_color_transform(r, false);
  return c;
}

PlaceCommand read_place_object2(std::span<const uint8_t> body) {
  SwfBitReader r(body);
  PlaceCommand c;
  uint8_t flags = r.u8();
  c.depth = r.u16();
  read_place_fields(r, flags, c);
  return c;
}

PlaceCommand read_place_object3(std::span<const uint8_t> body) {
  SwfBitReader r(body);
  PlaceCommand c;
  uint8_t flags1 = r.u8();
  uint8_t flags2 = r.u8();
  c.depth = r.u16();
  bool has_class = (flags2 & 0x08) || ((flags2 & 0x10) && (flags1 & 0x02));
  // The class name is dropped, but it lies before the fields that flags1 announces.
  if (has_class) read_swf_string(r);
  read_place_fields(r, flags1, c);
  if (flags2 & 0x01) skip_filters(r);
  if (flags2 & 0x02) c.blend_mode = r.u8();
  return c;
}

Timeline build_timeline(std::span<const TagBody> tags) {
  Timeline t;
  // A frame is open from the start, so back() is valid before any ShowFrame.
  t.frames.emplace_back();
  for (const TagBody& tb : tags) {
    auto& frame = t.frames.back();
    switch (tb.code) {
      case tag::kShowFrame:
        t.frames.emplace_back();
        break;
      case tag::kPlaceObject:
        frame.emplace_back(read_place_object(tb.body));
        break;
      case tag::kPlaceObject2:
        frame.emplace_back(read_place_object2(tb.body));
        break;
      case tag::kPlaceObject3:
        frame.emplace_back(read_place_object3(tb.body));
        break;
      case tag::kRemoveObject: {
        // Starts 16 bits in, past the character id that RemoveObject stores before the depth.
        SwfBitReader r(tb.body, 16);
        frame.emplace_back(RemoveCommand{r.u16()});
        break;
      }
      case tag::kRemoveObject2: {
        SwfBitReader r(tb.body);
        frame.emplace_back(RemoveCommand{r.u16()});
        break;
      }
      case tag::kDoAction:
        // Copies the body, so the command does not depend on the tag's bytes staying alive.
        frame.emplace_back(ActionsCommand{std::make_shared<const std::vector<uint8_t>>(
            tb.body.begin(), tb.body.end())});
        break;
      case tag::kFrameLabel: {
        SwfBitReader r(tb.body);
        // A label belongs to the frame still open: after two ShowFrames there are three frames and
        // the index is 2. A repeated label keeps the later frame.
        t.labels[kq::ascii_lower(read_swf_string(r))] = static_cast<uint32_t>(t.frames.size() - 1);
        break;
      }
      default:
        break;
    }
  }
  // The last ShowFrame opens a frame that nothing may fill: one place and one ShowFrame give two
  // frames, and the empty second is dropped. Commands after the last ShowFrame keep theirs, and
  // one frame remains even without tags.
  if (t.frames.size() >= 2 && t.frames.back().empty()) t.frames.pop_back();
  return t;
}

void debug_fmt(DebugFormatter& f, const PlaceCommand& v) {
  f.record("Place")
      .field("depth", v.depth)
      .field("character_id", v.character_id)
      .field("matrix", v.matrix)
      .field("color_transform", v.color_transform)
      .field("name", v.name)
      .field("clip_depth", v.clip_depth)
      .field("blend_mode", v.blend_mode)
      .field("move", v.move)
      .finish();
}
void debug_fmt(DebugFormatter& f, const RemoveCommand& v) {
  f.record("Remove").field("depth", v.depth).finish();
}
void debug_fmt(DebugFormatter& f, const FrameCommand& v) {
  if (auto* p = std::get_if<PlaceCommand>(&v)) debug_fmt(f, *p);
  else if (auto* r = std::get_if<RemoveCommand>(&v)) debug_fmt(f, *r);
  else {
    // The other two kinds are ruled out by now, so get cannot throw for them.
    const auto& a = std::get<ActionsCommand>(v);
    f.record("Actions").field("length", a.block ? a.block->size() : 0).finish();
  }
}

}  // namespace kq::assets::flash
