/*
 * Finds and stores what scripts name: variables, members of values, built-in clip and text field
 * properties, and target paths. find_variable passes path names to eval_target_path, which walks
 * the segments and comes back through get_variable for the first relative one and value_get_member
 * for later ones. Assignments enter through value_set_member, which tries array slots and clip
 * properties before ordinary object properties. Clips are held as indices into the player, and a
 * display object pointer is looked up again after value conversions and text layout instead of
 * being kept across them.
 */
#include "kq-assets/flash/avm1/members.hpp"

#include <cmath>

#include "kq-assets/flash/avm1/bounds.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Whether the name is a path (holds ':', '.' or '/'): one pass, asked on every variable read.
bool is_path_name(std::string_view s) {
  for (char c : s)
    if (c == ':' || c == '.' || c == '/') return true;
  return false;
}


}  // namespace

// Tells whether a name can skip path and special-name handling: "score" passes, while "_x", "a.b"
// and "This" do not. The empty test comes first so that name[0] is valid.
bool plain_variable_name(std::string_view name) {
  return !name.empty() && name[0] != '_' && !is_path_name(name) &&
         !property_detail::equal_ascii_fold(name, "this");
}

namespace {

// None when the object is not live, is not attached as a child, or has a parent that is not live.
// Script-facing callers turn that into undefined.
std::optional<uint32_t> live_parent(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  if (!o || o->link != LinkKind::Child || !p.live(o->parent)) return std::nullopt;
  return o->parent;
}

// The scale is the length of a matrix column, so it is never negative: a = -2, b = 0 reads as
// scale 2, and the sign shows up as a rotation of 180 degrees.
float scale_x(const SwfMatrix& m) { return std::sqrt(m.a * m.a + m.b * m.b); }
float scale_y(const SwfMatrix& m) { return std::sqrt(m.c * m.c + m.d * m.d); }

// Replaces the parts that are given and keeps the others as measured from the matrix. From the
// identity, a rotation of a quarter turn gives a = 0, b = 1, c = -1, d = 0. The y axis is placed
// at a right angle to the x axis, so shear is not kept, and tx and ty are not touched.
void rebuild(SwfMatrix& m, std::optional<float> sx, std::optional<float> sy,
             std::optional<float> r) {
  // These three are measured before the first write to m, since the writes below change what the
  // measurements would read.
  float x = sx.value_or(scale_x(m));
  float y = sy.value_or(scale_y(m));
  float rot = r.value_or(std::atan2(m.b, m.a));
  m.a = x * std::cos(rot);
  m.b = x * std::sin(rot);
  m.c = -y * std::sin(rot);
  m.d = y * std::cos(rot);
}

// The rectangle is in the field's local space. An override, set by autosizing or by assigning
// _width or _height, wins over the bounds in the definition.
std::optional<std::array<float, 4>> field_rect(const DisplayObject& o) {
  if (o.kind != DisplayKind::EditText) return std::nullopt;
  if (o.bounds_override) return *o.bounds_override;
  // Only the bounds are wanted: the definition is read in place, not copied.
  const EditTextDefinition* def = o.movie ? o.movie->edit_text(o.character_id) : nullptr;
  if (!def) return std::nullopt;
  return std::array<float, 4>{def->bounds.xmin, def->bounds.ymin, def->bounds.xmax, def->bounds.ymax};
}

// The pointer in the clip's local space.
std::optional<Point> local_pointer(const Interpreter& in, const Player& p, uint32_t index) {
  SwfMatrix m = clip_world_matrix(p, index);
  double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  // A matrix that flattens the clip, such as one with zero scale, has no inverse to divide by. The
  // property getter reports 0 for the pointer in that case.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  double x = in.pointer[0] - m.tx, y = in.pointer[1] - m.ty;
  // This applies the inverse of the 2x2 part after the translation is removed. With a = d = 2, b =
  // c = 0 and tx = 10, a pointer at x = 30 gives (2 * 20) / 4 = 10.
  return Point{static_cast<float>((m.d * x - m.c * y) / det),
               static_cast<float>((-m.b * x + m.a * y) / det)};
}

// Numbers for numeric properties, narrowed to f32; none for NaN.
std::optional<float> number_arg(Interpreter& in, Player& p, const ScriptValue& v) {
  double n = value_to_number(in, p, v);
  if (std::isnan(n)) return std::nullopt;
  return static_cast<float>(n);
}

}  // namespace

// Accepts decimal digits with one optional leading plus: "7", "+7" and "007" give 7 or 7 again,
// while "", "+", "-1" and "1.5" give none and are treated as ordinary names.
std::optional<uint32_t> array_index(std::string_view name) {
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow. 4294967295 is accepted and 4294967296 is not.
    if (v > 4294967295ull) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Growing fills the new slots with undefined and shrinking drops the tail. A length over the limit
// changes nothing and returns false, so the caller must not write to the slot it wanted.
bool set_array_length(Interpreter& in, ScriptObject& array, uint64_t length) {
  if (length > kMaxArrayLength) {
    in.messages.push_back("array length " + std::to_string(length) + " over the limit of " +
                          std::to_string(kMaxArrayLength) + ", left unchanged");
    return false;
  }
  array.elements.resize(length);
  return true;
}

std::string clip_path(const Player& p, uint32_t index) {
  // Names are gathered from the clip upwards and then written in reverse. The topmost object is
  // not linked as a child, so its own name is left out: clip b inside a gives "_level0.a.b".
  std::vector<const std::string*> names;
  uint32_t cur = index;
  while (const DisplayObject* o = p.live(cur)) {
    if (o->link != LinkKind::Child || o->parent >= p.objects.size()) break;
    names.push_back(&o->name);
    cur = o->parent;
    // A parent chain cannot be longer than the number of objects unless it loops, so this ends the
    // walk on a cycle.
    if (names.size() > p.objects.size()) break;
  }
  std::string out = "_level0";
  for (auto it = names.rbegin(); it != names.rend(); ++it) out += "." + **it;
  return out;
}

// The last colon wins, and the last dot counts only when there is no colon: "/a/b:c" gives "/a/b"
// and "c", "a.b.c" gives "a.b" and "c". A slash alone does not split, so "a/b" gives none.
std::optional<std::pair<std::string, std::string>> split_variable_path(std::string_view text) {
  size_t at = text.rfind(':');
  if (at == std::string_view::npos) at = text.rfind('.');
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

// The local top-left corner of a text field. Other objects get (0, 0), which reduces _x and _y to
// plain tx and ty.
std::pair<float, float> text_field_origin(const Player&, const DisplayObject& o) {
  auto r = field_rect(o);
  if (!r) return {0.f, 0.f};
  return {(*r)[0], (*r)[1]};
}

// Resizes a field around its text. The factor says where the spare width goes: 0 keeps the left
// edge, 1 keeps the right edge and 0.5 keeps the centre.
void fit_text_field(Player& p, uint32_t index, float factor) {
  DisplayObject* o = p.live(index);
  if (!o || o->kind != DisplayKind::EditText) return;
  auto format = text_field_format(*o);
  if (!format) return;
  auto r = *field_rect(*o);
  // Without word wrap the field is made very wide before layout, so that its old width does not
  // limit the measured line. The final bounds below are computed from r, the rectangle saved
  // beforehand.
  if (!format->word_wrap) o->bounds_override = std::array<float, 4>{r[0], r[1], r[0] + 100000, r[3]};
  auto size = layout_text_field(p, index);
  o = p.live(index);
  if (!size) return;
  float left = r[0], right = r[2];
  if (!format->word_wrap) {
    // For a field from 0 to 100 with text 56 wide, the new width is 60 and the spare width 40.
    // Factor 0.5 then gives left 20 and right 80, and factor 1 gives 40 and 100.
    left = r[0] + factor * (r[2] - r[0] - (size->x + 4));
    right = left + size->x + 4;
  }
  // The top edge stays put and the bottom follows the text height. With word wrap the old left and
  // right are kept too.
  o->bounds_override = std::array<float, 4>{left, r[1], right, r[1] + size->y + 4};
}

// None means the name is not a built-in here, and the caller goes on to own properties and
// children. An undefined value, as for _parent without a live parent, is an answer and ends the
// search.
OptValue get_clip_property(Interpreter& in, Player& p, uint32_t index, std::string_view name) {
  const DisplayObject* o = p.live(index);
  if (!o || name.empty()) return std::nullopt;
  // Only "_" names and a text field's own four name properties: others need no lower-casing.
  if (name[0] != '_' && o->kind != DisplayKind::EditText) return std::nullopt;
  std::string n = kq::ascii_lower(name);
  const SwfMatrix& m = o->matrix;
  if (n[0] == '_') {
    if (n == "_x" || n == "_y") {
      // The position is the field's local corner mapped through the matrix, not the bare
      // translation. With an identity scale, tx = 50 and a corner at x = -2, _x reads 48.
      auto [ox, oy] = text_field_origin(p, *o);
      if (n == "_x") return ScriptValue(static_cast<double>(m.tx + m.a * ox + m.c * oy));
      return ScriptValue(static_cast<double>(m.ty + m.b * ox + m.d * oy));
    }
    if (n == "_xscale") return ScriptValue(static_cast<double>(scale_x(m) * 100));
    if (n == "_yscale") return ScriptValue(static_cast<double>(scale_y(m) * 100));
    if (n == "_rotation")
      return ScriptValue(static_cast<double>(std::atan2(m.b, m.a) * kq::kDegreesPerRadian));
    if (n == "_alpha") return ScriptValue(static_cast<double>(o->color_transform.multiply.a * 100));
    if (n == "_visible") return ScriptValue(o->visible);
    if (n == "_width" || n == "_height") {
      auto b = clip_parent_bounds(p, index);
      if (!b) return ScriptValue(0.0);
      return ScriptValue(static_cast<double>(n == "_width" ? b->xmax - b->xmin : b->ymax - b->ymin));
    }
    if (n == "_name") return ScriptValue::text(o->name);
    if (n == "_target") return ScriptValue::text(clip_path(p, index));
    if (n == "_parent") {
      if (auto parent = live_parent(p, index)) return ScriptValue(clip_object(in, *parent));
      return ScriptValue{};
    }
    if (n == "_root") return ScriptValue(clip_object(in, level_of_clip(p, index)));
    if (n == "_level0") {
      // When no level 0 is registered, the player's root clip stands in for it.
      auto it = p.levels.find(0);
      return ScriptValue(clip_object(in, it == p.levels.end() ? p.root : it->second));
    }
    // Frames are stored counting from 0 and shown to scripts counting from 1.
    if (n == "_currentframe") return ScriptValue(static_cast<double>(o->current_frame) + 1);
    if (n == "_totalframes" || n == "_framesloaded")
      return ScriptValue(static_cast<double>(clip_frame_count(p, index)));
    if (n == "_xmouse" || n == "_ymouse") {
      auto lp = local_pointer(in, p, index);
      if (!lp) return ScriptValue(0.0);
      return ScriptValue(static_cast<double>(n == "_xmouse" ? lp->x : lp->y));
    }
    return std::nullopt;
  }
  if (o->kind != DisplayKind::EditText) return std::nullopt;
  if (n == "text" || n == "htmltext") return ScriptValue::text(o->text);
  if (n == "textwidth" || n == "textheight") {
    auto size = layout_text_field(p, index);
    if (!size) return std::nullopt;
    return ScriptValue(static_cast<double>(n == "textwidth" ? size->x : size->y));
  }
  return std::nullopt;
}

namespace {

// The value of a special name ("this", "_root", "_global", "_parent", "_levelN"), or none when
// the name is not one. Apart from the scope walk, whose reads need none of this.
[[gnu::noinline]] std::optional<ScriptValue> special_variable(Interpreter& in, Player& p,
                                                              Activation& act,
                                                              std::string_view name) {
  std::string n = kq::ascii_lower(name);
  if (n == "this") return act.this_value;
  if (n == "_root") return ScriptValue(clip_object(in, level_of_clip(p, act.target)));
  if (n == "_global") return ScriptValue(in.global);
  if (n == "_parent") {
    if (auto parent = live_parent(p, act.target)) return ScriptValue(clip_object(in, *parent));
    return ScriptValue{};
  }
  if (n.starts_with("_level")) {
    // The digits after the six characters of "_level" pick the level. A number that does not
    // parse, or a level with no live clip, gives undefined, which still counts as found and stops
    // the variable search.
    auto level = kq::parse_int<int32_t>(std::string_view(n).substr(6));
    if (!level) return ScriptValue{};
    auto it = p.levels.find(*level);
    if (it == p.levels.end() || !p.live(it->second)) return ScriptValue{};
    return ScriptValue(clip_object(in, it->second));
  }
  return std::nullopt;
}

}  // namespace

// The result points either into a property's storage or at made, which the caller must keep alive
// while using it. Null means the name was not found, as opposed to a variable that holds
// undefined.
const ScriptValue* find_variable(Interpreter& in, Player& p, Activation& act, std::string_view name,
                                 ScriptValue& made) {
  // A path always gives a result here, even an undefined one. The recursion through get_variable
  // ends because the segments passed back hold no separators.
  if (is_path_name(name)) return &(made = eval_target_path(in, p, act, name));
  // The special names all begin with "_" or a "t" in either case.
  if (!name.empty() && (name[0] == '_' || name[0] == 't' || name[0] == 'T'))
    if (std::optional<ScriptValue> v = special_variable(in, p, act, name)) return &(made = std::move(*v));
  if (act.slots.function) {
    // The slots stand for the locals object, its prototype included.
    if (const ScriptValue* v = find_slot_local(in, act, name)) return v;
    if (const ScriptValue* v = find_in_chain(*in.object_prototype, name)) return v;
  }
  // The walk goes from the innermost scope outwards. On a clip, built-in properties come before
  // own properties, then named children, then the prototype chain, the same order as in
  // value_get_member.
  for (const Scope* s = act.scope_head(); s; s = s->parent.get()) {
    const ObjectRef& o = s->object;
    // A clip answers with the first of the member lookups that finds the name, each run once.
    if (o->kind == ObjectKind::Clip) {
      if (may_read_clip_property(p, o->clip, name))
        if (OptValue b = get_clip_property(in, p, o->clip, name)) return &(made = std::move(*b));
      if (const ScriptValue* own = object_find_property(*o, name)) return own;
      if (auto child = find_child_by_name(p, o->clip, name))
        return &(made = ScriptValue(clip_object(in, *child)));
    }
    if (const ScriptValue* v = find_in_chain(*o, name)) return v;
  }
  return nullptr;
}

ScriptValue get_variable(Interpreter& in, Player& p, Activation& act, std::string_view name) {
  ScriptValue made;
  const ScriptValue* v = find_variable(in, p, act, name, made);
  if (!v) return {};
  // The pointer may refer to the local made, so it must not leave this function. Both paths return
  // a value instead.
  if (v == &made) return made;
  return *v;
}

// Reads a member without ever failing: a name that is not found, or a base that is undefined or
// null, gives undefined.
ScriptValue value_get_member(Interpreter& in, Player& p, const ScriptValue& v,
                             std::string_view name) {
  switch (v.tag()) {
    case ValueTag::Undefined:
    case ValueTag::Null: return {};
    case ValueTag::Boolean:
    case ValueTag::Number: {
      // Numbers and booleans find their members straight on the object prototype.
      const ScriptValue* found = find_in_chain(*in.object_prototype, name);
      return found ? *found : ScriptValue{};
    }
    case ValueTag::String: {
      // Length counts code points, not bytes, so a two-byte accented letter counts as one.
      if (name == "length") return ScriptValue(static_cast<double>(code_point_count(v.as_string())));
      const ScriptValue* found = find_in_chain(*in.string_prototype, name);
      return found ? *found : ScriptValue{};
    }
    case ValueTag::Object: break;
  }
  const ScriptObject& o = *v.as_object();
  if (o.kind == ObjectKind::Array) {
    if (name == "length") return ScriptValue(static_cast<double>(o.elements.size()));
    // An index past the end is undefined at once, without a look at the prototype chain. Names
    // that are not an index, such as method names, go on to the chain below.
    if (auto i = array_index(name)) return *i < o.elements.size() ? o.elements[*i] : ScriptValue{};
  } else if (o.kind == ObjectKind::Clip) {
    if (may_read_clip_property(p, o.clip, name))
      if (OptValue b = get_clip_property(in, p, o.clip, name)) return std::move(*b);
    if (const ScriptValue* own = object_find_property(o, name)) return *own;
    if (auto child = find_child_by_name(p, o.clip, name)) return ScriptValue(clip_object(in, *child));
  }
  const ScriptValue* found = find_in_chain(o, name);
  return found ? *found : ScriptValue{};
}

bool is_text_field_property(std::string_view name) {
  // The lengths are compared first, so a lower-case copy is made only for names that could match.
  std::string_view forms[] = {"text", "htmltext", "autosize"};
  for (std::string_view f : forms)
    if (name.size() == f.size() && kq::ascii_lower(name) == f) return true;
  return false;
}

namespace {

// Sets a built-in clip property; false when the name is not one (or falls through to an own
// property).
bool set_clip_property(Interpreter& in, Player& p, uint32_t index, const std::string& n,
                       const ScriptValue& v) {
  // Expects n in lower case already, as value_set_member passes it. Returning false for a
  // read-only name sends the value on to the object's ordinary properties.
  static constexpr std::string_view kReadOnly[] = {
      "_target", "_parent", "_root", "_level0", "_currentframe", "_totalframes",
      "_framesloaded", "_xmouse", "_ymouse", "textwidth", "textheight"};
  for (auto r : kReadOnly)
    if (n == r) return false;
  static constexpr std::string_view kSettable[] = {"_x", "_y", "_xscale", "_yscale", "_rotation",
                                                   "_alpha", "_visible", "_width", "_height",
                                                   "_name"};
  bool settable = false;
  for (auto s : kSettable) settable = settable || n == s;
  DisplayObject* o = p.live(index);
  if (n == "text" || n == "htmltext" || n == "autosize") {
    if (!o || o->kind != DisplayKind::EditText) return false;
    if (n == "autosize") {
      // "left" and true give 0, "center" 0.5 and "right" 1. Other values, false included, leave
      // this empty and turn autosizing off.
      std::optional<float> factor;
      if (v.is_string()) {
        std::string s = kq::ascii_lower(v.as_string());
        if (s == "left") factor = 0.f;
        else if (s == "right") factor = 1.f;
        else if (s == "center") factor = 0.5f;
      } else if (v.is_bool() && v.as_bool()) {
        factor = 0.f;
      }
      // The factor is stored as well as applied, because later writes to the text use it to fit
      // the field again.
      o->autosize = factor;
      if (factor) fit_text_field(p, index, *factor);
      return true;
    }
    std::string text = *value_to_string(in, p, v);
    // The conversion is given the player, so the object is looked up afresh before the write. If
    // it is no longer live the assignment still counts as handled, and no ordinary property
    // appears.
    o = p.live(index);
    if (!o) return true;
    o->text = std::move(text);
    if (o->autosize) fit_text_field(p, index, *o->autosize);
    return true;
  }
  if (!settable) return false;
  if (n == "_visible") {
    bool b = to_boolean(v);
    if (in.trace)
      in.messages.push_back((o ? o->name : std::string()) + "._visible = " + (b ? "true" : "false"));
    if (o) o->visible = b;
    return true;
  }
  if (n == "_name") {
    std::string s = *value_to_string(in, p, v);
    if (DisplayObject* live = p.live(index)) live->name = std::move(s);
    return true;
  }
  auto f = number_arg(in, p, v);
  o = p.live(index);
  // NaN leaves the property as it was. Returning true keeps the value from being stored as an
  // ordinary property of the same name.
  if (!o || !f) return true;
  SwfMatrix& m = o->matrix;
  if (n == "_x" || n == "_y") {
    auto [ox, oy] = text_field_origin(p, *o);
    // Solves the getter's formula for the translation, so that reading _x back gives the assigned
    // number. With an identity scale and a corner at x = -2, assigning 50 sets tx to 52.
    if (n == "_x") m.tx = *f - (m.a * ox + m.c * oy);
    else m.ty = *f - (m.b * ox + m.d * oy);
  } else if (n == "_xscale") {
    // Scripts give scales in percent, so 150 becomes a factor of 1.5.
    rebuild(m, *f / 100, std::nullopt, std::nullopt);
  } else if (n == "_yscale") {
    rebuild(m, std::nullopt, *f / 100, std::nullopt);
  } else if (n == "_rotation") {
    rebuild(m, std::nullopt, std::nullopt, *f * kq::kRadiansPerDegree);
  } else if (n == "_alpha") {
    o->color_transform.multiply.a = *f / 100;
  } else if (n == "_width" || n == "_height") {
    // A text field changes its rectangle and not its matrix, so its text is not stretched.
    if (auto r = field_rect(*o)) {
      float val = std::max(*f, 0.f);
      float sx = scale_x(m), sy = scale_y(m);
      // A zero scale would make the division below blow up, so 1 is used in its place.
      if (!(sx > 0)) sx = 1;
      if (!(sy > 0)) sy = 1;
      // The rectangle is in local units, so the wanted size is divided by the scale: width 100 on
      // a field scaled by 2 makes it 50 units wide.
      if (n == "_width") (*r)[2] = (*r)[0] + val / sx;
      else (*r)[3] = (*r)[1] + val / sy;
      o->bounds_override = *r;
    } else if (auto b = clip_parent_bounds(p, index)) {
      o = p.live(index);
      float w = b->xmax - b->xmin, h = b->ymax - b->ymin;
      // Other clips are stretched by the ratio of wanted to current size, so going from 50 to 100
      // doubles a and b. A clip with no extent has no ratio to use and stays as it is.
      if (n == "_width" && w > 0) {
        o->matrix.a *= *f / w;
        o->matrix.b *= *f / w;
      } else if (n == "_height" && h > 0) {
        o->matrix.c *= *f / h;
        o->matrix.d *= *f / h;
      }
    }
  }
  return true;
}

}  // namespace

// Assigning to anything but an object is silently ignored. Array and clip names that are not
// special fall through to the ordinary property store at the end.
void value_set_member(Interpreter& in, Player& p, const ScriptValue& target,
                      std::string_view name, ScriptValue v) {
  if (!target.is_object()) return;
  ScriptObject& o = *target.as_object();
  if (o.kind == ObjectKind::Array) {
    if (name == "length") {
      double n = value_to_number(in, p, v);
      set_array_length(in, o, count_of(n));
      return;
    }
    if (auto i = array_index(name)) {
      // Writing past the end grows the array first: index 5 on an array of 2 makes the length 6,
      // with undefined in between. Over the limit the write is dropped. The 64-bit sum keeps index
      // 4294967295 from wrapping to length 0.
      if (*i >= o.elements.size() && !set_array_length(in, o, uint64_t{*i} + 1)) return;
      o.elements[*i] = std::move(v);
      return;
    }
  } else if (o.kind == ObjectKind::Clip && may_be_clip_property(name)) {
    if (set_clip_property(in, p, o.clip, kq::ascii_lower(name), v)) return;
  }
  object_set_property(o, name, std::move(v));
}

ScriptValue eval_target_path(Interpreter& in, Player& p, Activation& act, std::string_view path) {
  std::optional<std::string_view> member;
  // What follows the first colon is one member name, looked up last and not split further:
  // "a/b:c.d" reads member "c.d" of a/b.
  if (size_t colon = path.find(':'); colon != std::string_view::npos) {
    member = path.substr(colon + 1);
    path = path.substr(0, colon);
  }
  bool absolute = !path.empty() && path[0] == '/';
  ScriptValue cur(clip_object(in, absolute ? level_of_clip(p, act.target) : act.target));
  bool first = true;
  size_t i = 0;
  // The bound is inclusive because i ends at size + 1 after the last segment. For "a/b" it takes
  // the values 0, 2 and 4, and an empty path makes one pass that does nothing.
  while (i <= path.size()) {
    size_t j = path.find_first_of("/.", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    i = j + 1;
    // A ".." segment: the separators split it into two empty pieces, so look for it whole.
    if (seg.empty() && j < path.size() && path[j] == '.' && j + 1 < path.size() &&
        path[j + 1] == '.') {
      seg = "..";
      i = j + 2;
    }
    // Empty pieces come from a leading or trailing slash, or from the separator after "..". In
    // "../x" the slash gives one, and then "x" is read from the parent.
    if (seg.empty()) continue;
    if (seg == "..") {
      auto clip = value_as_clip(cur);
      auto parent = clip ? live_parent(p, *clip) : std::nullopt;
      cur = parent ? ScriptValue(clip_object(in, *parent)) : ScriptValue{};
    } else if (first && !absolute) {
      // The first segment of a relative path is a variable lookup, so it may be a local, "this" or
      // "_root". Later segments are members of the value reached so far.
      cur = get_variable(in, p, act, seg);
    } else {
      cur = value_get_member(in, p, cur, seg);
    }
    first = false;
    // Stops at the first step that leads nowhere, before the member after the colon is tried.
    if (cur.is_undefined()) return {};
  }
  // With nothing before the colon, cur is still the starting clip: ":x" reads x from the target
  // and "/:x" from its level.
  if (member) return value_get_member(in, p, cur, *member);
  return cur;
}

std::optional<uint32_t> resolve_target_clip(Interpreter& in, Player& p, Activation& act,
                                            std::string_view path) {
  // An empty path means the current target. Otherwise a path that does not lead to a clip gives
  // none.
  if (path.empty()) return act.target;
  return value_as_clip(eval_target_path(in, p, act, path));
}

}  // namespace kq::assets::flash::avm1
