/*
 * Turns the body of a shape tag into style lists and a flat list of edges in pixels, each edge
 * carrying the styles selected when it was read. One bit reader runs through header, style arrays
 * and records in file order, so a field must be consumed even when its value is dropped. Pen
 * position, selected styles, index bases and index widths carry over from record to record. The
 * rest prints the shape types for debugging.
 */
#include "kq-assets/flash/shape.hpp"

namespace kq::assets::flash {

namespace {
Point pixels(int64_t x, int64_t y) {
  return {static_cast<float>(x) / 20.0f, static_cast<float>(y) / 20.0f};
}
}  // namespace

ShapeDefinition read_shape(std::span<const uint8_t> body, int version) {
  ShapeDefinition shape;
  SwfBitReader r(body);
  shape.id = r.u16();
  shape.bounds = read_swf_rect(r);
  if (version == 4) {
    read_swf_rect(r);  // edge bounds
    r.skip_bytes(1);   // winding rule and stroke flags
  }
  shape.fills.push_back(SolidFill{Rgba{0, 0, 0, 0}});
  shape.lines.push_back(LineStyle{Rgba{0, 0, 0, 0}, 0});
  uint32_t fill_base = 0, line_base = 0;
  read_style_arrays(r, version, shape.fills, shape.lines);
  // One byte gives both index widths, fills in the high half: 0x21 means 2 bits per fill index and
  // 1 bit per line index.
  uint8_t bits = r.u8();
  uint32_t fill_bits = bits >> 4, line_bits = bits & 15u;

  // The pen is kept in whole twips; 64 bits so that long runs of deltas cannot overflow.
  int64_t pen_x = 0, pen_y = 0;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  // Each pass takes at least one bit, so a body without an end record still ends the loop.
  while (!r.at_end()) {
    if (r.ub(1)) {
      bool straight = r.ub(1);
      uint32_t nbits = r.ub(4) + 2;
      ShapeEdge e;
      e.start = pixels(pen_x, pen_y);
      e.fill0 = fill0;
      e.fill1 = fill1;
      e.line = line;
      if (straight) {
        int64_t dx = 0, dy = 0;
        if (r.ub(1)) {
          dx = r.sb(nbits);
          dy = r.sb(nbits);
        } else if (r.ub(1)) {
          dy = r.sb(nbits);
        } else {
          dx = r.sb(nbits);
        }
        pen_x += dx;
        pen_y += dy;
      } else {
        // The control point is relative to the pen and the end point to the control point: from
        // (0, 0), deltas (20, 0) and (0, 20) give control (1, 0) and end (1, 1) in pixels.
        int64_t cx = pen_x + r.sb(nbits);
        int64_t cy = pen_y + r.sb(nbits);
        pen_x = cx + r.sb(nbits);
        pen_y = cy + r.sb(nbits);
        e.curve = true;
        e.control = pixels(cx, cy);
      }
      e.end = pixels(pen_x, pen_y);
      shape.edges.push_back(e);
      continue;
    }
    bool new_styles = r.ub(1);
    bool line_style = r.ub(1);
    bool fill_style1 = r.ub(1);
    bool fill_style0 = r.ub(1);
    bool move_to = r.ub(1);
    if (!new_styles && !line_style && !fill_style1 && !fill_style0 && !move_to) break;
    if (move_to) {
      uint32_t move_bits = r.ub(5);
      // A move is absolute, not a delta from the pen.
      pen_x = r.sb(move_bits);
      pen_y = r.sb(move_bits);
    }
    if (fill_style0) {
      fill0 = r.ub(fill_bits);
      // Zero means no fill in every style block, so the base is added only to real indices.
      if (fill0) fill0 += fill_base;
    }
    if (fill_style1) {
      fill1 = r.ub(fill_bits);
      if (fill1) fill1 += fill_base;
    }
    if (line_style) {
      line = r.ub(line_bits);
      if (line) line += line_base;
    }
    if (new_styles) {
      // Taken before the append, so that local index 1 lands on the first new entry: with 4 fills
      // in the list the base is 3 and index 1 becomes 4.
      fill_base = static_cast<uint32_t>(shape.fills.size() - 1);
      line_base = static_cast<uint32_t>(shape.lines.size() - 1);
      read_style_arrays(r, version, shape.fills, shape.lines);
      uint8_t b = r.u8();
      fill_bits = b >> 4;
      line_bits = b & 15u;
      fill0 = fill1 = line = 0;
    }
  }
  return shape;
}

void debug_fmt(DebugFormatter& f, const ShapeEdge& v) {
  f.record("ShapeEdge")
      .field("curve", v.curve)
      .field("control", v.control)
      .field("start", v.start)
      .field("end", v.end)
      .field("fill0", v.fill0)
      .field("fill1", v.fill1)
      .field("line", v.line)
      .finish();
}
void debug_fmt(DebugFormatter& f, const ShapeTriangle& v) {
  f.record("ShapeTriangle")
      .field("kind", v.kind)
      .field("style", v.style)
      .field("points", std::vector<Point>(v.points, v.points + 3))
      .finish();
}
void debug_fmt(DebugFormatter& f, const Triangle& v) {
  f.tuple("Triangle").field(v.p[0]).field(v.p[1]).field(v.p[2]).finish();
}
void debug_fmt(DebugFormatter& f, const ScanlineCrossing& v) {
  f.record("ScanlineCrossing")
      .field("xa", v.xa)
      .field("xb", v.xb)
      .field("winding", v.winding)
      .finish();
}

}  // namespace kq::assets::flash
