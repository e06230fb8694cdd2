// MovieClip.prototype methods: point conversion between a clip's space and the stage.
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-assets/flash/utf8.hpp"

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/bounds.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// The matrix from the clip's space to the stage: each object's local matrix applied after the
// matrix built so far, up to the root.
SwfMatrix world_matrix(const Player& p, uint32_t index) {
  // Starts from the default matrix, which acts as the identity: the first pass leaves just the
  // clip's own local matrix in it.
  SwfMatrix m;
  uint32_t cur = index;
  // The step limit ends the walk even if the parent links were to form a loop.
  for (size_t steps = 0; steps <= p.objects.size(); ++steps) {
    if (cur >= p.objects.size()) break;
    const DisplayObject& o = p.objects[cur];
    // A freed slot ends the walk; the matrix built so far is what the caller gets.
    if (o.link == LinkKind::Free) break;
    const SwfMatrix& l = o.matrix;
    // Example: a clip at tx 10 inside a parent scaled by 2 and placed at tx 5 gets 2 * 10 + 5 =
    // 25. Swapping the two factors would give 15, so the parent's matrix must stay on the left.
    m = SwfMatrix{l.a * m.a + l.c * m.b,   l.b * m.a + l.d * m.b,
                  l.a * m.c + l.c * m.d,   l.b * m.c + l.d * m.d,
                  l.a * m.tx + l.c * m.ty + l.tx, l.b * m.tx + l.d * m.ty + l.ty};
    // Anything but a Child link is the top of the chain. Its own matrix has already been applied
    // by this point, and its parent field is not read.
    if (o.link != LinkKind::Child) break;
    cur = o.parent;
  }
  return m;
}

// Inverts the 2x2 part through the determinant, then derives the translation that undoes the old
// one. Example: scale 2 with tx 10 has determinant 4, so a is 0.5 and tx is -(0.5 * 10) = -5; a
// stage x of 30 maps to 0.5 * 30 - 5 = 10, and 2 * 10 + 10 leads back to 30.
SwfMatrix inverse(const SwfMatrix& m) {
  double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.c) * m.b;
  // A clip squashed flat, for example with a zero scale, has no inverse. The default matrix avoids
  // the division by almost zero and leaves points where they are.
  if (std::fabs(det) < 1e-12) return SwfMatrix{};
  double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  double tx = -(a * m.tx + c * m.ty), ty = -(b * m.tx + d * m.ty);
  return SwfMatrix{static_cast<float>(a),  static_cast<float>(b),  static_cast<float>(c),
                   static_cast<float>(d),  static_cast<float>(tx), static_cast<float>(ty)};
}

// Converts the point in place: x and y are read from the script object, mapped, and written back
// to the same members. If self is not a clip, the point is left untouched.
void convert_point_coords(Interpreter& in, Player& p, const ScriptValue& self, Args args,
                          bool inverse_map) {
  auto clip = value_as_clip(self);
  if (!clip) return;
  const ScriptValue& point = arg(args, 0);
  float x = static_cast<float>(value_to_number(in, p, value_get_member(in, p, point, "x")));
  float y = static_cast<float>(value_to_number(in, p, value_get_member(in, p, point, "y")));
  // The matrix is taken after both reads, which go through the interpreter, so it reflects the
  // clip as it is then. An index past the object table uses the default matrix instead of reading
  // out of range.
  SwfMatrix m = *clip < p.objects.size() ? world_matrix(p, *clip) : SwfMatrix{};
  if (inverse_map) m = inverse(m);
  float nx = m.a * x + m.c * y + m.tx;
  // Uses the old x as well as the old y, which is why the results go into new variables and are
  // stored only once both are known.
  float ny = m.b * x + m.d * y + m.ty;
  value_set_member(in, p, point, "x", ScriptValue(static_cast<double>(nx)));
  value_set_member(in, p, point, "y", ScriptValue(static_cast<double>(ny)));
}

// The result is in the point object that was passed in; script gets no value back from the call.
ScriptValue local_to_global(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  convert_point_coords(in, p, self, args, false);
  return {};
}

// Same in-place contract as local_to_global, with the world matrix inverted first.
ScriptValue global_to_local(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  convert_point_coords(in, p, self, args, true);
  return {};
}

std::string text_arg(Interpreter& in, Player& p, Args args, size_t i) {
  return *value_to_string(in, p, arg(args, i));
}
int32_t int_arg(Interpreter& in, Player& p, Args args, size_t i) {
  return int32_argument(arg_number(in, p, args, i));
}
// Gives null both when the value is not a clip and when its object is no longer live. A non-null
// result therefore also proves that value_as_clip(self) holds an index, which callers rely on when
// they dereference it. Don't keep the pointer across calls that can run script or change the
// display list; look it up again by index.
DisplayObject* live_clip(Player& p, const ScriptValue& self) {
  auto clip = value_as_clip(self);
  return clip ? p.live(*clip) : nullptr;
}

// Shared by gotoAndStop and gotoAndPlay. A number is a frame counted from 1; anything else is
// converted to text and resolved against the clip's timeline.
ScriptValue clip_goto(Interpreter& in, Player& p, const ScriptValue& self, Args args, bool play) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  const ScriptValue& frame = arg(args, 0);
  if (in.trace) {
    const DisplayObject* o = p.live(*clip);
    in.messages.push_back((o ? o->name : std::string()) + ".goto " + display_value(frame));
  }
  if (frame.is_number()) {
    // Script frame 5 becomes index 4, while 0 and negative numbers all become index 0.
    int64_t n = kq::sat_cast<int64_t>(frame.as_number());
    int64_t f = n < 1 ? 0 : n - 1;  // n - 1 would overflow at the lowest saturated value
    run_frame_tags(p, *clip, static_cast<uint32_t>(static_cast<uint64_t>(f)));
  } else {
    std::string text = *value_to_string(in, p, frame);
    const DisplayObject* o = p.live(*clip);
    // A clip without a timeline has nothing to resolve a label against, so no frame runs.
    if (o && o->timeline) {
      TimelineHandle tl = o->timeline;
      if (auto f = resolve_frame(*tl, text)) run_frame_tags(p, *clip, *f);
    }
  }
  // Looked up again, because the frame's tags have run since the last lookup. Setting the flag
  // last makes it the final word, and it is set even when the label did not resolve.
  if (DisplayObject* o = p.live(*clip)) o->playing = play;
  return {};
}

ScriptValue mc_goto_and_stop(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  return clip_goto(in, p, self, args, false);
}
ScriptValue mc_goto_and_play(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  return clip_goto(in, p, self, args, true);
}
ScriptValue mc_play(Interpreter&, Player& p, const ScriptValue& self, Args) {
  if (DisplayObject* o = live_clip(p, self)) o->playing = true;
  return {};
}
ScriptValue mc_stop(Interpreter&, Player& p, const ScriptValue& self, Args) {
  if (DisplayObject* o = live_clip(p, self)) o->playing = false;
  return {};
}
// Moves one frame from the current one and leaves the clip stopped, as both nextFrame and
// prevFrame do.
ScriptValue mc_step(Player& p, const ScriptValue& self, bool forward) {
  DisplayObject* o = live_clip(p, self);
  if (!o) return {};
  uint32_t clip = *value_as_clip(self);
  // On frame 0 a step back stays at 0; the unsigned subtraction would otherwise wrap to
  // 4294967295.
  uint32_t f = forward ? o->current_frame + 1 : (o->current_frame == 0 ? 0 : o->current_frame - 1);
  run_frame_tags(p, clip, f);
  // The pointer from before the frame's tags ran is not reused; the clip may be gone by now.
  if (DisplayObject* live = p.live(clip)) live->playing = false;
  return {};
}
ScriptValue mc_next_frame(Interpreter&, Player& p, const ScriptValue& self, Args) { return mc_step(p, self, true); }
ScriptValue mc_prev_frame(Interpreter&, Player& p, const ScriptValue& self, Args) { return mc_step(p, self, false); }

// Finds an exported symbol in the movie the clip belongs to, attaches it as a child, and copies
// the properties of an optional fourth argument onto it. All three leading arguments are converted
// before the clip is looked up, since conversion goes through the interpreter.
ScriptValue mc_attach_movie(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  std::string id = text_arg(in, p, args, 0);
  std::string name = text_arg(in, p, args, 1);
  int32_t depth = int_arg(in, p, args, 2);
  const DisplayObject* o = p.live(*clip);
  std::optional<uint16_t> character;
  // The id is lower-cased before the lookup, so "Icon" and "ICON" ask for the same export.
  if (o && o->movie) character = o->movie->export_id(kq::ascii_lower(id));
  std::optional<uint32_t> index;
  if (character) index = attach_character(p, *clip, depth, *character, name);
  // Reached for an unknown export, for a clip without a movie and for an attach that failed; all
  // leave the same message.
  if (!index) {
    in.messages.push_back("attachMovie " + id + ": no such symbol");
    return {};
  }
  ScriptValue result(clip_object(in, *index));
  // Runs after the attach, as the properties need a clip to land on. They go through
  // value_set_member, the same path that writes point members above, and not straight into the
  // object's property table.
  if (args.size() > 3 && args[3].is_object()) {
    ObjectRef init = args[3].as_object();
    for (const std::string& key : object_property_names(*init))
      value_set_member(in, p, result, key, object_get_property(*init, key).value_or(ScriptValue{}));
  }
  return result;
}

// Gives the script object of the new child, or no value when attach_child could not create it.
ScriptValue mc_create_empty(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  std::string name = text_arg(in, p, args, 0);
  int32_t depth = int_arg(in, p, args, 1);
  auto index = attach_child(p, *clip, depth, name);
  if (!index) return {};
  return ScriptValue(clip_object(in, *index));
}

// Creates the child through attach_child, as createEmptyMovieClip does, then positions it from the
// third and fourth arguments.
ScriptValue mc_create_text_field(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  std::string name = text_arg(in, p, args, 0);
  int32_t depth = int_arg(in, p, args, 1);
  float x = static_cast<float>(arg_number(in, p, args, 2));
  float y = static_cast<float>(arg_number(in, p, args, 3));
  auto index = attach_child(p, *clip, depth, name);
  if (!index) return {};
  // Unit scale and no skew, so the child is only shifted: x 20 and y 30 put its origin at (20, 30)
  // in the parent.
  if (DisplayObject* o = p.live(*index)) o->matrix = SwfMatrix{1, 0, 0, 1, x, y};
  return ScriptValue(clip_object(in, *index));
}

// The name and depth are converted even when self is not a clip, so any effect of that conversion
// happens either way.
ScriptValue mc_duplicate(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  std::string name = text_arg(in, p, args, 0);
  int32_t depth = int_arg(in, p, args, 1);
  if (!clip) return {};
  auto index = duplicate_clip(in, p, *clip, name, depth);
  return index ? ScriptValue(clip_object(in, *index)) : ScriptValue{};
}

// Removes only children that were not placed by the timeline. swapDepths clears timeline_placed,
// so a timeline clip can be removed this way once it has been swapped.
ScriptValue mc_remove(Interpreter&, Player& p, const ScriptValue& self, Args) {
  const DisplayObject* o = live_clip(p, self);
  if (o && o->link == LinkKind::Child && !o->timeline_placed)
    remove_child(p, o->parent, o->depth, *value_as_clip(self));
  return {};
}

// One above the highest occupied depth, but never below 0; a clip with no children gives 0.
ScriptValue mc_next_highest_depth(Interpreter&, Player& p, const ScriptValue& self, Args) {
  const DisplayObject* o = live_clip(p, self);
  if (!o || o->children.empty()) return ScriptValue(0.0);
  // The sum is done unsigned because adding 1 to 2147483647 as a signed value is undefined. That
  // case wraps to a negative number and so returns 0. A highest depth of 7 gives 8, and one of -5
  // gives -4, which also becomes 0.
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(o->children.rbegin()->first) + 1u);
  return ScriptValue(d > 0 ? static_cast<double>(d) : 0.0);
}

ScriptValue mc_get_depth(Interpreter&, Player& p, const ScriptValue& self, Args) {
  const DisplayObject* o = live_clip(p, self);
  return ScriptValue(o ? static_cast<double>(o->depth) : 0.0);
}

// Both the clip and the child found at that depth must be live; otherwise script gets no value
// instead of a reference to a dead object.
ScriptValue mc_instance_at_depth(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  int32_t depth = int_arg(in, p, args, 0);
  auto clip = value_as_clip(self);
  if (!clip || !p.live(*clip)) return {};
  auto c = p.child_at(*clip, depth);
  if (!c || !p.live(*c)) return {};
  return ScriptValue(clip_object(in, *c));
}

// Moves the clip to a depth given as a number or taken from another clip, and sends any child
// already there to the clip's old depth. Only clips with a parent can move.
ScriptValue mc_swap_depths(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  DisplayObject* o = live_clip(p, self);
  if (!o || o->link != LinkKind::Child) return {};
  uint32_t clip = *value_as_clip(self);
  const ScriptValue& target = arg(args, 0);
  int32_t d;
  if (target.is_object()) {
    auto other = value_as_clip(target);
    const DisplayObject* t = other ? p.live(*other) : nullptr;
    if (!t) return {};
    d = t->depth;
  } else {
    double n = value_to_number(in, p, target);
    // A target that is not a number leaves the display list as it was.
    if (std::isnan(n)) return {};
    d = int32_argument(n);
  }
  // Converting the target may have run script, so the object is looked up again before its parent
  // and depth are trusted.
  o = p.live(clip);
  if (!o) return {};
  uint32_t parent = o->parent;
  int32_t old_depth = o->depth;
  DisplayObject& par = p.objects[parent];
  std::optional<uint32_t> other;
  // The occupant must be found before the map changes, as the writes below overwrite its entry.
  if (auto it = par.children.find(d); it != par.children.end()) other = it->second;
  // Example: clip A at depth 1 moves to 5, where B sits. Key 1 is erased and then given to B, and
  // key 5 is given to A. With 5 vacant, key 1 simply disappears. Moving to the clip's own depth
  // finds the clip itself as occupant and puts it back under the same key.
  par.children.erase(old_depth);
  if (other) par.children[old_depth] = *other;
  par.children[d] = clip;
  if (other)
    if (DisplayObject* t = p.live(*other)) {
      // The depth stored in each object must match its key in the parent's map; removeMovieClip
      // passes the stored depth on to remove_child.
      t->depth = old_depth;
      t->timeline_placed = false;
    }
  DisplayObject& me = p.objects[clip];
  me.depth = d;
  // The clip now counts as placed by script, which also makes it removable by removeMovieClip.
  me.timeline_placed = false;
  return {};
}

// Two or more arguments test a point, with an optional third choosing the shape test; exactly one
// argument tests against another clip's bounding box.
ScriptValue mc_hit_test(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return ScriptValue(false);
  if (args.size() >= 2) {
    float x = static_cast<float>(arg_number(in, p, args, 0));
    float y = static_cast<float>(arg_number(in, p, args, 1));
    bool shape = args.size() > 2 && to_boolean(args[2]);
    return ScriptValue(hit_test_point(p, *clip, x, y, shape));
  }
  if (args.size() == 1) {
    auto target = value_as_clip(args[0]);
    if (!target) return ScriptValue(false);
    auto a = clip_bounds(p, *clip), b = clip_bounds(p, *target);
    // A clip without bounds touches nothing.
    if (!a || !b) return ScriptValue(false);
    // The comparisons include the edges: a box ending at x 10 and one starting at x 10 count as a
    // hit if their y ranges also meet.
    return ScriptValue(a->xmax >= b->xmin && b->ymin <= a->ymax && a->xmin <= b->xmax &&
                       b->ymax >= a->ymin);
  }
  return ScriptValue(false);
}

// Measures the clip in its own space by swapping in the default matrix while clip_parent_bounds
// runs, then putting the real one back.
ScriptValue mc_get_bounds(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  ScriptValue r = new_object(in);
  std::optional<ClipBox> b;
  if (DisplayObject* o = live_clip(p, self)) {
    uint32_t clip = *value_as_clip(self);
    SwfMatrix saved = o->matrix;
    o->matrix = SwfMatrix{};
    b = clip_parent_bounds(p, clip);
    // The restore must happen before anything else reads the matrix; without it the clip would
    // lose its position and scale. No return may come between the swap and this line.
    p.objects[clip].matrix = saved;
  }
  // A dead clip, or one without bounds, reports the default box, so script always finds all four
  // members.
  ClipBox box = b.value_or(ClipBox{});
  ScriptObject& obj = *r.as_object();
  object_set_property(obj, "xMin", ScriptValue(static_cast<double>(box.xmin)));
  object_set_property(obj, "yMin", ScriptValue(static_cast<double>(box.ymin)));
  object_set_property(obj, "xMax", ScriptValue(static_cast<double>(box.xmax)));
  object_set_property(obj, "yMax", ScriptValue(static_cast<double>(box.ymax)));
  return r;
}

// Only queues the address together with the clip that should receive it; nothing is loaded during
// the call.
ScriptValue mc_load_movie(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  std::string url = *value_to_string(in, p, arg(args, 0));
  in.url_requests.push_back({url, "", *clip});
  return {};
}

// The fallback applies only to an undefined member. Any other value, even text, goes through
// number conversion.
float member_f32(Interpreter& in, Player& p, const ScriptValue& v, const char* name, float fallback) {
  ScriptValue m = value_get_member(in, p, v, name);
  if (m.is_undefined()) return fallback;
  return static_cast<float>(value_to_number(in, p, m));
}

// Replaces the clip's whole list of text images. An array gives one descriptor per element, a
// single object counts as a list of one, and any other argument leaves the list empty.
ScriptValue mc_set_image_substitutions(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  std::vector<ScriptValue> descriptors;
  const ScriptValue& list = arg(args, 0);
  // The elements are copied, so script run by the member reads below cannot change the list during
  // the loop.
  if (list.is_object() && list.as_object()->kind == ObjectKind::Array) descriptors = list.as_object()->elements;
  else if (list.is_object()) descriptors.push_back(list);
  std::vector<TextImage> images;
  for (const ScriptValue& e : descriptors) {
    std::string match = *value_to_string(in, p, value_get_member(in, p, e, "subString"));
    ScriptValue image = value_get_member(in, p, e, "image");
    ScriptValue texture = value_get_member(in, p, image, "texture");
    if (!texture.is_string()) continue;
    TextImage t;
    t.match = match;
    t.texture = texture.as_string();
    // Missing texture coordinates default to the full image, from (0, 0) to (1, 1).
    t.uv = {member_f32(in, p, image, "u0", 0), member_f32(in, p, image, "v0", 0),
            member_f32(in, p, image, "u1", 1), member_f32(in, p, image, "v1", 1)};
    // The descriptor's own size wins over the image's, and 0 is used when neither gives one.
    t.width = member_f32(in, p, e, "width", member_f32(in, p, image, "width", 0));
    t.height = member_f32(in, p, e, "height", member_f32(in, p, image, "height", 0));
    // Must follow the height, which is its default: an image height of 16 with no other values
    // gives a height and a baseline offset of 16.
    t.baseline_offset = member_f32(in, p, e, "baseLineY", t.height);
    ScriptValue id = value_get_member(in, p, e, "id");
    if (!id.is_undefined()) t.id = *value_to_string(in, p, id);
    // A descriptor with an empty subString names no text to replace and is dropped.
    if (match.empty()) continue;
    images.push_back(std::move(t));
  }
  // The object is looked up only after every member has been read, as those reads may run script.
  if (DisplayObject* o = p.live(*clip)) o->text_images = std::move(images);
  return {};
}

// Changes the texture of every entry with the given id. An image without a texture string clears
// the texture but keeps the entry, so a later call with the same id can fill it again.
ScriptValue mc_update_image_substitution(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::string id = *value_to_string(in, p, arg(args, 0));
  auto clip = value_as_clip(self);
  if (!clip) return {};
  const ScriptValue& image = arg(args, 1);
  ScriptValue texture = value_get_member(in, p, image, "texture");
  const float nan = std::nanf("");
  std::array<float, 4> uv = {member_f32(in, p, image, "u0", nan), member_f32(in, p, image, "v0", nan),
                             member_f32(in, p, image, "u1", nan), member_f32(in, p, image, "v1", nan)};
  DisplayObject* o = p.live(*clip);
  if (!o) return {};
  for (TextImage& t : o->text_images) {
    if (t.id != id) continue;
    if (texture.is_string()) {
      t.texture = texture.as_string();
      t.uv = uv;
    } else {
      t.texture.clear();
    }
  }
  return {};
}

// Loaded and total both report 1, so a script comparing the two sees a finished load.
ScriptValue mc_bytes(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(1.0); }

constexpr LibraryEntry kMovieClipMethods[] = {
    {"gotoAndStop", mc_goto_and_stop},
    {"gotoAndPlay", mc_goto_and_play},
    {"play", mc_play},
    {"stop", mc_stop},
    {"nextFrame", mc_next_frame},
    {"prevFrame", mc_prev_frame},
    {"attachMovie", mc_attach_movie},
    {"createEmptyMovieClip", mc_create_empty},
    {"createTextField", mc_create_text_field},
    {"duplicateMovieClip", mc_duplicate},
    {"removeMovieClip", mc_remove},
    {"getNextHighestDepth", mc_next_highest_depth},
    {"getDepth", mc_get_depth},
    {"getInstanceAtDepth", mc_instance_at_depth},
    {"swapDepths", mc_swap_depths},
    {"hitTest", mc_hit_test},
    {"getBounds", mc_get_bounds},
    {"localToGlobal", local_to_global},
    {"globalToLocal", global_to_local},
};

constexpr LibraryEntry kMovieClipLoading[] = {
    {"loadMovie", mc_load_movie},
    {"setMask", native_undefined},
    {"startDrag", native_undefined},
    {"stopDrag", native_undefined},
    {"setTextFormat", native_undefined},
    {"setNewTextFormat", native_undefined},
    {"unloadMovie", native_undefined},
    {"setImageSubstitutions", mc_set_image_substitutions},
    {"updateImageSubstitution", mc_update_image_substitution},
    {"getTextFormat", native_new_object},
    {"getBytesLoaded", mc_bytes},
    {"getBytesTotal", mc_bytes},
};

}  // namespace

// All three tables go into the same prototype object, which must exist before this is called
// because it is dereferenced here.
void install_movie_clip_prototype(Interpreter& in) {
  install_natives(in, *in.movieclip_prototype, kMovieClipMethods);
  install_natives(in, *in.movieclip_prototype, drawing_methods());
  install_natives(in, *in.movieclip_prototype, kMovieClipLoading);
}

}  // namespace kq::assets::flash::avm1
