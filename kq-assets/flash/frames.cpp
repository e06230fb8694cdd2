// Bringing clips to frames: one frame forward by replaying, a jump backward (or a first
// application) by rebuilding the display list with the children that still match kept.
#include <map>

#include "kq-assets/flash/player.hpp"

namespace kq::assets::flash {

namespace {

// Depth to the frame where the kept child was placed.
using KeptSet = std::map<int32_t, uint32_t>;

// Counts the Child links above an object. The walk stops one past the limit, which is enough for
// the caller's test and ends even if parents form a loop.
uint32_t nesting_of(const Player& p, uint32_t index) {
  uint32_t n = 0;
  const DisplayObject* o = p.live(index);
  while (o && o->link == LinkKind::Child && n <= kMaxFrameNesting) {
    ++n;
    o = p.live(o->parent);
  }
  return n;
}

void replay_frame(Player& p, uint32_t clip, const Timeline& tl, uint32_t f, uint32_t target,
                  const KeptSet& kept) {
  for (const FrameCommand& cmd : tl.frames[f]) {
    if (const auto* place = std::get_if<PlaceCommand>(&cmd)) {
      auto k = kept.find(display_depth(place->depth));
      // Commands from before the kept child's placing frame belong to earlier occupants of the
      // depth and must not touch it. If one object leaves depth 5 in frame 2 and the kept one
      // arrives in frame 3, frames 0 to 2 are passed over at that depth.
      if (k != kept.end() && f < k->second) continue;
      if (k != kept.end() && f == k->second) {
        // The kept object gets its placing properties back.
        PlaceCommand move = *place;
        // Without a character id apply_place changes the object where it is, so its index stays
        // and its own timeline does not restart.
        move.character_id.reset();
        move.move = true;
        apply_place(p, clip, move);
        continue;
      }
      apply_place(p, clip, *place);
    } else if (const auto* remove = std::get_if<RemoveCommand>(&cmd)) {
      int32_t d = display_depth(remove->depth);
      auto k = kept.find(d);
      if (k != kept.end() && f < k->second) continue;
      if (auto child = p.child_at(clip, d)) remove_child(p, clip, d, *child);
    } else if (f == target) {
      p.actions.push_back(QueuedAction{clip, std::get<ActionsCommand>(cmd).block});
    }
  }
}

}  // namespace

void apply_place(Player& p, uint32_t clip, const PlaceCommand& c) {
  if (!p.live(clip)) return;
  const int32_t d = display_depth(c.depth);
  std::optional<uint32_t> x = p.child_at(clip, d);
  // Without a character this is a change to whatever stands at the depth, and fields the command
  // omits keep their values.
  if (!c.character_id) {
    if (!x) return;
    DisplayObject& o = p.objects[*x];
    if (c.matrix) o.matrix = *c.matrix;
    if (c.color_transform) o.color_transform = *c.color_transform;
    if (c.clip_depth) o.clip_depth = display_depth(*c.clip_depth);
    if (c.blend_mode) o.blend_mode = *c.blend_mode;
    if (c.name) o.name = *c.name;
    return;
  }
  // A plain placement never displaces an occupant; only one with the move flag replaces it.
  if (x && !c.move) return;
  std::optional<SwfMatrix> old_matrix;
  std::optional<ColorTransform> old_cx;
  std::optional<int32_t> old_clip;
  std::optional<uint8_t> old_blend;
  std::optional<std::string> old_name;
  // The old values are copied before the object goes, since the replacement inherits what the
  // command leaves out: a command with a matrix but no name gives the new matrix and the old name.
  if (x) {
    const DisplayObject& o = p.objects[*x];
    old_matrix = o.matrix;
    old_cx = o.color_transform;
    old_clip = o.clip_depth;
    old_blend = o.blend_mode;
    old_name = o.name;
    remove_child(p, clip, d, *x);
  }
  auto n = place_object(p, clip, d, *c.character_id);
  if (!n) return;
  DisplayObject& o = p.objects[*n];
  // Marks the child as one that a rebuild may remove; children without the mark are left alone.
  o.timeline_placed = true;
  o.matrix = c.matrix ? *c.matrix : old_matrix.value_or(SwfMatrix{});
  o.color_transform = c.color_transform ? *c.color_transform : old_cx.value_or(ColorTransform{});
  o.clip_depth = c.clip_depth ? std::optional<int32_t>(display_depth(*c.clip_depth)) : old_clip;
  o.blend_mode = c.blend_mode ? *c.blend_mode : old_blend.value_or(0);
  o.name = c.name ? *c.name : old_name.value_or(std::string());
  // Comes last, so the child has its properties before its first frame runs. That frame may place
  // further clips, and the nesting limit in run_frame_tags ends the descent.
  if (o.timeline) run_frame_tags(p, *n, 0);
}

void run_frame_tags(Player& p, uint32_t clip, uint32_t requested) {
  DisplayObject* o = p.live(clip);
  if (!o || !o->timeline || o->timeline->frames.empty()) return;
  if (nesting_of(p, clip) > kMaxFrameNesting) return;
  // Held for the whole application: the clip's own handle may change while frames replay.
  TimelineHandle hold = o->timeline;
  const Timeline& tl = *hold;
  const uint32_t count = static_cast<uint32_t>(tl.frames.size());
  // A request past the end stops at the last frame: 12 of 10 frames becomes 9.
  const uint32_t t = std::min(requested, count - 1);
  const bool applied = o->frame_applied;
  const uint32_t current = o->current_frame;
  // Already there, so nothing is replayed and no actions are queued twice.
  if (applied && current == t) return;

  if (applied && t > current) {
    for (uint32_t f = current + 1; f <= t; ++f) replay_frame(p, clip, tl, f, t, {});
  } else {
    // A dry run of the frames, under the same occupancy rule as apply_place, finds which character
    // should stand at each depth and which frame put it there. Placing 7 in frame 0, removing it
    // in frame 2 and placing 9 in frame 4 leaves {9, 4}.
    std::map<int32_t, std::pair<uint16_t, uint32_t>> expected;
    for (uint32_t f = 0; f <= t; ++f) {
      for (const FrameCommand& cmd : tl.frames[f]) {
        if (const auto* place = std::get_if<PlaceCommand>(&cmd)) {
          if (!place->character_id) continue;
          int32_t d = display_depth(place->depth);
          if (!place->move && expected.contains(d)) continue;
          expected[d] = {*place->character_id, f};
        } else if (const auto* remove = std::get_if<RemoveCommand>(&cmd)) {
          expected.erase(display_depth(remove->depth));
        }
      }
    }
    KeptSet kept;
    // A copy, because remove_child changes the clip's children during the walk.
    auto children = p.objects[clip].children;
    for (const auto& [depth, child] : children) {
      const DisplayObject* c = p.live(child);
      if (!c || !c->timeline_placed) continue;
      auto e = expected.find(depth);
      if (applied && e != expected.end() && e->second.first == c->character_id) {
        kept[depth] = e->second.second;
      } else {
        remove_child(p, clip, depth, child);
      }
    }
    for (uint32_t f = 0; f <= t; ++f) replay_frame(p, clip, tl, f, t, kept);
  }
  // Looked up afresh, since the replay may have added or removed objects.
  if (DisplayObject* done = p.live(clip)) {
    done->current_frame = t;
    done->frame_applied = true;
  }
}

void step_clips(Player& p) {
  for (uint32_t index : all_display_objects(p)) {
    // An earlier clip's step may have removed this one, so each index is checked again.
    const DisplayObject* o = p.live(index);
    if (!o || !o->playing || !o->timeline || o->timeline->frames.size() <= 1) continue;
    uint32_t count = static_cast<uint32_t>(o->timeline->frames.size());
    // After the last frame this wraps to 0, which is a backward jump and takes the rebuilding
    // path.
    run_frame_tags(p, index, (o->current_frame + 1) % count);
  }
}

}  // namespace kq::assets::flash
