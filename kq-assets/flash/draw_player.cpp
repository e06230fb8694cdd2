/*
 * Flattens a player's display tree into one list of triangles in paint order, later ones over
 * earlier ones. A recursive walk carries the combined matrix, colour transform and clip rectangle
 * down from parent to child, and each object adds its own content before its children. Children
 * under a mask are drawn into a scratch list, cut to the mask's triangles and only then added to
 * the output. The same walk serves whole players, single objects and a text report of what covers
 * a point.
 */
#include "kq-assets/flash/draw_player.hpp"

#include <algorithm>

#include "kq-assets/flash/text_field.hpp"

namespace kq::assets::flash {

namespace {

struct Mask {
  Bounds bounds;
  int32_t clip_depth;
  std::vector<MaskTriangle> triangles;
};

// The minimum lies above the maximum, so intersecting with it always leaves an empty box: a mask
// that draws nothing hides all it covers.
constexpr Bounds kEmptyBounds{0, 0, -1, -1};

void draw_subtree(const Player& p, uint32_t index, const SwfMatrix& w, const ColorTransform& k,
                  const ClipRect& clip, uint32_t nesting, const FontStore* store,
                  std::vector<DrawTriangle>& out) {
  const DisplayObject* o = p.live(index);
  // Returning here drops the children too, and the nesting limit bounds the recursion.
  if (!o || nesting > kMaxDrawNesting || !o->visible) return;
  const SwfMatrix m = compose(w, o->matrix);
  const ColorTransform c = compose(k, o->color_transform);
  const size_t start = out.size();

  if (o->kind == DisplayKind::Shape && o->movie) {
    if (const ShapeMesh* mesh = o->movie->shape(o->character_id)) {
      draw_shape_triangles(out, mesh->triangles, mesh->definition.fills, mesh->definition.lines,
                           o->movie->images, m, c, clip);
    }
  } else if (o->kind == DisplayKind::EditText) {
    draw_text_field_object(p, *o, m, c, clip, store, out);
  }

  // These are stored in the object's own space, and land above its shape or text but below its
  // children.
  for (const DrawTriangle& t : o->drawn_triangles) {
    std::array<Point, 3> pos{m.apply(t.positions[0]), m.apply(t.positions[1]), m.apply(t.positions[2])};
    push_clipped_triangle(out, pos, t.uvs, c.apply(t.colour), t.texture, clip);
  }

  std::vector<Mask> masks;
  std::vector<DrawTriangle> scratch;
  for (const auto& [depth, child] : o->children) {
    const DisplayObject* ch = p.live(child);
    if (!ch) continue;
    // A mask with clip depth 8 still covers a sibling at depth 8 and ends before depth 9. This
    // relies on children coming in rising depth.
    std::erase_if(masks, [&](const Mask& mk) { return mk.clip_depth < depth; });
    if (ch->clip_depth) {
      scratch.clear();
      // The mask is drawn without the clip rectangle, since only its outline matters here; the
      // children it covers are clipped on their own.
      draw_subtree(p, child, m, c, std::nullopt, nesting + 1, store, scratch);
      Mask mk{kEmptyBounds, *ch->clip_depth, {}};
      if (!scratch.empty()) {
        const auto& f = scratch[0].positions;
        // Starts from a real vertex, because growing kEmptyBounds would leave a mask spanning x 10
        // to 20 with a minimum of 0.
        Bounds first{f[0].x, f[0].y, f[0].x, f[0].y};
        mk.bounds = extend_bounds(first, scratch);
      }
      mk.triangles.reserve(scratch.size());
      for (const DrawTriangle& t : scratch) mk.triangles.push_back(t.positions);
      masks.push_back(std::move(mk));
      continue;
    }
    if (masks.empty()) {
      draw_subtree(p, child, m, c, clip, nesting + 1, store, out);
      continue;
    }
    // Narrows the box to what the clip and every active mask share: masks spanning x 0 to 100 and
    // 50 to 150 leave 50 to 100. With no clip, the first mask's bounds are the start.
    Bounds r = clip ? Bounds{clip->xmin, clip->ymin, clip->xmax, clip->ymax} : masks[0].bounds;
    for (const Mask& mk : masks) {
      r = {std::max(r[0], mk.bounds[0]), std::max(r[1], mk.bounds[1]),
           std::min(r[2], mk.bounds[2]), std::min(r[3], mk.bounds[3])};
    }
    if (r[0] > r[2] || r[3] < r[1]) continue;
    scratch.clear();
    draw_subtree(p, child, m, c, ClipBox{r[0], r[1], r[2], r[3]}, nesting + 1, store, scratch);
    // Each pass cuts what the last one left, so the remaining triangles lie inside all the masks,
    // not just one.
    for (const Mask& mk : masks) scratch = clip_to_mask(scratch, mk.triangles);
    out.insert(out.end(), std::make_move_iterator(scratch.begin()),
               std::make_move_iterator(scratch.end()));
  }

  // Reaches everything added since start, so the descendants' triangles are flagged along with the
  // object's own.
  if (o->blend_mode == 3) {
    for (size_t i = start; i < out.size(); ++i) out[i].flag = 1;
  }
}

}  // namespace

void draw_player(const Player& player, const SwfMatrix& base, const FontStore* store,
                 std::vector<DrawTriangle>& out) {
  for (const auto& [level, root] : player.levels) {
    draw_subtree(player, root, base, ColorTransform{}, std::nullopt, 0, store, out);
  }
}

void draw_display_object(const Player& player, uint32_t index, const SwfMatrix& base,
                         const FontStore* store, std::vector<DrawTriangle>& out) {
  const DisplayObject* o = player.live(index);
  if (!o) return;
  // Ancestors contribute their matrices only: their colour transforms, masks and visibility are
  // not applied to an object drawn this way.
  SwfMatrix w = base;
  if (o->link == LinkKind::Child && player.live(o->parent)) {
    w = compose(base, clip_world_matrix(player, o->parent));
  }
  draw_subtree(player, index, w, ColorTransform{}, std::nullopt, 0, store, out);
}

std::vector<std::string> clip_draw_rects(const Player& player, Point point, uint32_t depth_limit) {
  struct Entry {
    std::string path;
    uint32_t index;
    uint32_t level;
  };
  std::vector<std::string> lines;
  // Objects come off the end, so a parent is reported before its children, and siblings in the
  // reverse of their stored order.
  std::vector<Entry> stack{{"_root", player.root, 0}};
  std::vector<DrawTriangle> scratch;
  const FontStore* store = player.font_library.get();
  while (!stack.empty()) {
    Entry e = std::move(stack.back());
    stack.pop_back();
    const DisplayObject* o = player.live(e.index);
    if (!o) continue;
    scratch.clear();
    draw_display_object(player, e.index, SwfMatrix{}, store, scratch);
    size_t covering = 0;
    // Ends as the topmost covering triangle, since later triangles paint over earlier ones.
    // Descendants' triangles count too, so a parent can be listed for what a child draws.
    const DrawTriangle* last = nullptr;
    for (const DrawTriangle& t : scratch) {
      if (!triangle_contains(t.positions, point)) continue;
      ++covering;
      last = &t;
    }
    if (covering > 0) {
      lines.push_back(kq::format(
          "{} #{} frame {} visible {} alpha {} blend {} mask {} covers with {} of {}, last Some({}, {})",
          e.path, o->character_id, o->current_frame + 1, o->visible, o->color_transform.multiply.a,
          o->blend_mode, kq::debug(o->clip_depth), covering, scratch.size(), kq::debug(last->colour),
          kq::debug(last->texture)));
    }
    // The root is level 0, so a limit of 0 reports on the root alone.
    if (e.level < depth_limit) {
      for (const auto& [depth, child] : o->children) {
        const DisplayObject* ch = player.live(child);
        if (!ch) continue;
        stack.push_back({e.path + "." + ch->name, child, e.level + 1});
      }
    }
  }
  return lines;
}

}  // namespace kq::assets::flash
