/*
 * Keeps a player's display tree in one `objects` vector whose entries refer to each other by
 * index: a child stores its parent, a parent maps depths to children. Functions here add objects
 * at the end and free them in place, so indices keep their position, while pointers from `live`
 * may dangle after an append. Each level has a root, created by `new_player` or `load_into_level`,
 * which then run frame 0 through `run_frame_tags`. `place_object`, `attach_child` and
 * `remove_child` change the tree below a root, and the remaining functions search it or walk it up
 * or down.
 */
#include "kq-assets/flash/player.hpp"

#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash {

// Empty when the clip is gone, when nothing is at the depth, or when the entry points to an object
// that is no longer live.
std::optional<uint32_t> Player::child_at(uint32_t clip, int32_t depth) const {
  const DisplayObject* o = live(clip);
  if (!o) return std::nullopt;
  auto it = o->children.find(depth);
  if (it == o->children.end() || !live(it->second)) return std::nullopt;
  return it->second;
}

namespace {

// Marks the object and its subtree Free with an explicit stack, so deep trees cannot exhaust
// the call stack.
void release_subtree(Player& p, uint32_t index) {
  std::vector<uint32_t> stack{index};
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    DisplayObject* o = p.live(i);
    if (!o) continue;
    // Must come before the reset below, which also empties the child map.
    for (const auto& [depth, child] : o->children) stack.push_back(child);
    *o = DisplayObject{};
    // Set after the reset, which puts `link` back to its default. The parent's map still holds the
    // index; `remove_child` takes care of that.
    o->link = LinkKind::Free;
  }
}

uint32_t make_root(Player& p, int32_t level, MovieHandle movie, std::string name) {
  DisplayObject root;
  root.link = LinkKind::Root;
  root.kind = DisplayKind::MovieClip;
  // Read before `movie` is moved from on the next line. A null movie gives a root without a
  // timeline.
  root.timeline = movie ? movie->timeline : nullptr;
  root.movie = std::move(movie);
  root.depth = level;
  root.name = std::move(name);
  uint32_t index = static_cast<uint32_t>(p.objects.size());
  p.objects.push_back(std::move(root));
  return index;
}

}  // namespace

Player new_player(MovieHandle movie) {
  Player p;
  p.movie = movie;
  p.root = make_root(p, 0, std::move(movie), "");
  // The level is registered before frame 0 runs, so that code reached from there can already find
  // it.
  p.levels[0] = p.root;
  run_frame_tags(p, p.root, 0);
  return p;
}

std::optional<uint32_t> load_into_level(Player& p, int32_t level, MovieHandle movie) {
  // The old root's slot is freed but not reused. The new root gets an index of its own, so an old
  // index does not come to mean the new movie.
  if (auto it = p.levels.find(level); it != p.levels.end()) release_subtree(p, it->second);
  // `place_object` falls back on the player's movie, so it has to follow level 0.
  if (level == 0) p.movie = movie;
  uint32_t index = make_root(p, level, std::move(movie), "_level" + std::to_string(level));
  p.levels[level] = index;
  if (level == 0) p.root = index;
  run_frame_tags(p, index, 0);
  return index;
}

void load_into_clip(Player& p, uint32_t clip, MovieHandle movie) {
  DisplayObject* o = p.live(clip);
  if (!o) return;
  // Just the descendants are released. The clip itself keeps its index, parent, depth, name and
  // matrix, so references to it hold across the load.
  auto children = std::move(o->children);
  o->children.clear();
  for (const auto& [depth, child] : children) release_subtree(p, child);
  o = p.live(clip);
  o->kind = DisplayKind::MovieClip;
  o->text.clear();
  o->timeline = movie ? movie->timeline : nullptr;
  o->movie = std::move(movie);
  o->drawn_triangles.clear();
  o->current_frame = 0;
  o->playing = true;
  o->frame_applied = false;
  run_frame_tags(p, clip, 0);
}

// Looks the character up in the parent's movie, or the player's if the parent has none. An id that
// is no sprite, shape or text field is still placed, as `Unknown`, and takes up its depth. An
// earlier object's entry at that depth is overwritten without releasing that object, which is left
// to the caller.
std::optional<uint32_t> place_object(Player& p, uint32_t parent, int32_t depth,
                                     uint16_t character_id) {
  DisplayObject* par = p.live(parent);
  if (!par) return std::nullopt;
  DisplayObject o;
  o.link = LinkKind::Child;
  o.parent = parent;
  o.character_id = character_id;
  o.movie = par->movie ? par->movie : p.movie;
  o.depth = depth;
  if (o.movie) {
    if (auto it = o.movie->sprites.find(character_id); it != o.movie->sprites.end()) {
      o.kind = DisplayKind::MovieClip;
      o.timeline = it->second;
    } else if (o.movie->shape(character_id)) {
      o.kind = DisplayKind::Shape;
    } else if (const EditTextDefinition* def = o.movie->edit_text(character_id)) {
      o.kind = DisplayKind::EditText;
      o.text = def->initial_text;
    } else {
      o.kind = DisplayKind::Unknown;
    }
  } else {
    o.kind = DisplayKind::Unknown;
  }
  uint32_t index = static_cast<uint32_t>(p.objects.size());
  p.objects.push_back(std::move(o));
  // Goes through the index because the append may have moved the vector's storage, leaving `par`
  // dangling.
  p.objects[parent].children[depth] = index;
  return index;
}

std::optional<uint32_t> attach_child(Player& p, uint32_t parent, int32_t depth, std::string name) {
  if (!p.live(parent)) return std::nullopt;
  // Frees whatever is at the depth first, with its subtree, so that it does not stay live without
  // a parent entry.
  if (auto old = p.child_at(parent, depth)) remove_child(p, parent, depth, *old);
  DisplayObject o;
  o.link = LinkKind::Child;
  o.parent = parent;
  o.kind = DisplayKind::MovieClip;
  o.movie = p.objects[parent].movie;
  o.depth = depth;
  o.name = std::move(name);
  // The new clip has no timeline, so there is no first frame left to apply.
  o.frame_applied = true;
  uint32_t index = static_cast<uint32_t>(p.objects.size());
  p.objects.push_back(std::move(o));
  p.objects[parent].children[depth] = index;
  return index;
}

void remove_child(Player& p, uint32_t parent, int32_t depth, uint32_t index) {
  if (DisplayObject* par = p.live(parent)) {
    auto it = par->children.find(depth);
    // Erases the entry only if it still names this object, so a newer one placed at the same depth
    // stays linked.
    if (it != par->children.end() && it->second == index) par->children.erase(it);
  }
  release_subtree(p, index);
}

std::optional<uint32_t> find_child_by_name(const Player& p, uint32_t clip, std::string_view name) {
  const DisplayObject* o = p.live(clip);
  if (!o) return std::nullopt;
  // Looks at direct children only and ignores ASCII case. Among equal names the first in the map's
  // order wins.
  for (const auto& [depth, child] : o->children) {
    const DisplayObject* c = p.live(child);
    if (c && kq::ascii_iequals(c->name, name)) return child;
  }
  return std::nullopt;
}

std::vector<uint32_t> all_display_objects(const Player& p) {
  std::vector<uint32_t> out;
  std::vector<uint32_t> stack;
  for (const auto& [level, index] : p.levels) stack.push_back(index);
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    const DisplayObject* o = p.live(i);
    if (!o) continue;
    out.push_back(i);
    // Children are stacked after their parent is listed, so a parent comes before its descendants
    // in the result.
    for (const auto& [depth, child] : o->children) stack.push_back(child);
  }
  return out;
}

uint32_t level_of_clip(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  uint32_t at = index;
  while (o && o->link == LinkKind::Child) {
    at = o->parent;
    o = p.live(at);
  }
  if (o && o->link == LinkKind::Root) {
    // A root counts only while a level still refers to it. Otherwise, as for an index that is not
    // live, the answer is the player's main root.
    for (const auto& [level, root] : p.levels) {
      if (root == at) return at;
    }
  }
  return p.root;
}

SwfMatrix clip_world_matrix(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  if (!o) return {};
  SwfMatrix m = o->matrix;
  while (o->link == LinkKind::Child) {
    o = p.live(o->parent);
    if (!o) break;
    // Each ancestor goes on the left, up to and including the root's own matrix. If a parent is
    // gone, the product so far is returned.
    m = compose(o->matrix, m);
  }
  return m;
}

uint32_t clip_frame_count(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  // At least 1, even for a clip that is gone or has no timeline.
  if (!o || !o->timeline || o->timeline->frames.empty()) return 1;
  return static_cast<uint32_t>(o->timeline->frames.size());
}

std::optional<uint32_t> resolve_frame(const Timeline& timeline, std::string_view text) {
  // Labels come first, so a label "5" wins over frame number 5. The lookup uses lower-case text
  // with its spaces kept; trimming applies to numbers only.
  if (auto it = timeline.labels.find(kq::ascii_lower(text)); it != timeline.labels.end()) {
    return it->second;
  }
  text = kq::trim_ascii_space(text);
  if (!text.empty() && text[0] == '-') return std::nullopt;
  auto n = kq::parse_int<uint32_t>(text);
  if (!n) return std::nullopt;
  // Numbers count from 1 and the result from 0: "5" gives 4, while "1" and "0" both give 0. The
  // result is not checked against the timeline's length.
  return *n == 0 ? 0 : *n - 1;
}

}  // namespace kq::assets::flash
