// Frame navigation, targets, clip cloning and removal, host requests, Trace, random numbers
// and time.
#include <algorithm>
#include <cmath>

#include "kq-assets/flash/avm1/actions.hpp"
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// The clip is looked up again after the tags have run, since a pointer taken earlier might no
// longer be valid. Setting the play state last makes it the one the clip is left with.
void go_to(Player& p, uint32_t clip, uint32_t frame, bool play) {
  run_frame_tags(p, clip, frame);
  if (DisplayObject* o = p.live(clip)) o->playing = play;
}

// The frame a text names on a live clip with a timeline.
std::optional<uint32_t> text_frame(Player& p, uint32_t clip, std::string_view text) {
  const DisplayObject* o = p.live(clip);
  if (!o || !o->timeline) return std::nullopt;
  return resolve_frame(*o->timeline, text);
}

}  // namespace

void action_next_frame(ActionContext& c) {
  if (const DisplayObject* o = c.p.live(c.act.target)) go_to(c.p, c.act.target, o->current_frame + 1, false);
}

// Frames count from 0, and the first one stays put: subtracting there would hand go_to the frame
// 4294967295.
void action_prev_frame(ActionContext& c) {
  if (const DisplayObject* o = c.p.live(c.act.target))
    go_to(c.p, c.act.target, o->current_frame == 0 ? 0 : o->current_frame - 1, false);
}

void action_play(ActionContext& c) {
  if (DisplayObject* o = c.p.live(c.act.target)) o->playing = true;
}

void action_stop(ActionContext& c) {
  if (DisplayObject* o = c.p.live(c.act.target)) o->playing = false;
}

// The operand is a zero-based frame, low byte first: bytes 5 and 1 give 261. A record shorter than
// two bytes goes to frame 0.
void action_goto_frame(ActionContext& c) {
  uint16_t frame = c.operands.size() >= 2 ? static_cast<uint16_t>(c.operands[0] | (c.operands[1] << 8)) : 0;
  if (c.p.live(c.act.target)) go_to(c.p, c.act.target, frame, false);
}

// A label that does not resolve leaves both the frame and the play state of the clip alone.
void action_goto_label(ActionContext& c) {
  OperandReader r{c.operands};
  std::string label = r.cstr();
  if (c.in.trace) c.in.messages.push_back("goto " + label);
  if (auto f = text_frame(c.p, c.act.target, label)) go_to(c.p, c.act.target, *f, false);
}

// Bit 0 of the flags chooses between playing and stopping at the new frame; bit 1 says that a
// two-byte scene bias follows.
void action_goto_frame2(ActionContext& c) {
  OperandReader r{c.operands};
  uint8_t flags = r.u8();
  bool play = flags & 1;
  uint32_t bias = (flags & 2) && c.operands.size() >= 3 ? r.u16() : 0;
  ScriptValue v = c.pop();
  // A number is one-based and has the bias added: 5 with a bias of 10 goes to zero-based frame 14.
  // Texts are resolved below without the bias.
  if (v.is_number()) {
    double n = v.as_number();
    // Clamped before the subtraction, which would overflow at the lowest saturated value.
    int64_t f = std::max<int64_t>(1, kq::sat_cast<int64_t>(std::isnan(n) ? 0 : n)) - 1;
    int64_t frame = std::min<int64_t>(bias + f, UINT32_MAX);
    if (c.p.live(c.act.target)) go_to(c.p, c.act.target, static_cast<uint32_t>(frame), play);
    return;
  }
  std::string text = *value_to_string(c.in, c.p, v);
  std::optional<uint32_t> clip = c.act.target;
  // A text may carry a clip path before its first colon: "/menu:start" means the frame "start" of
  // the clip "/menu". Without a colon the current target is used. The views point into text, which
  // must stay unchanged until the end.
  std::string_view frame_text = text;
  if (size_t colon = text.find(':'); colon != std::string::npos) {
    clip = resolve_target_clip(c.in, c.p, c.act, std::string_view(text).substr(0, colon));
    frame_text = std::string_view(text).substr(colon + 1);
  }
  if (c.in.trace) c.in.messages.push_back("goto " + text);
  if (!clip) return;
  if (auto f = text_frame(c.p, *clip, frame_text)) go_to(c.p, *clip, *f, play);
}

// Runs the action blocks of another frame on the current target without moving its playhead; the
// frame's other commands are passed over.
void action_call(ActionContext& c) {
  std::string text = pop_string(c);
  uint32_t clip = c.act.target;
  const DisplayObject* o = c.p.live(clip);
  if (!o || !o->timeline) return;
  // The loop below works from this handle and not from o, because the blocks it runs can remove
  // clips, the target included.
  TimelineHandle timeline = o->timeline;
  auto frame = resolve_frame(*timeline, text);
  if (!frame || *frame >= timeline->frames.size()) return;
  // A frame that calls itself would recurse without end: the depth is bounded.
  if (c.in.frame_call_depth >= kMaxFrameCallDepth) {
    c.in.messages.push_back("call of frame " + text + " nested too deep");
    return;
  }
  // Nothing between here and the matching decrement may return early, or the depth would stay
  // raised and later calls would reach the limit too soon.
  ++c.in.frame_call_depth;
  for (const FrameCommand& cmd : timeline->frames[*frame]) {
    const auto* a = std::get_if<ActionsCommand>(&cmd);
    if (!a || !a->block) continue;
    // The called frame runs with a budget of its own, as an entry of the stretch: what it ran
    // counts there, so that a loop of calls nested a few deep cannot run for ever.
    const uint64_t saved = c.in.action_counter;
    c.in.action_counter = 0;
    if (begin_entry(c.in)) {
      run_clip_block(c.in, c.p, clip, a->block);
      // One block adds at most its budget to the stretch, even if its counter ended higher.
      c.in.stretch_actions += std::min(c.in.action_counter, c.in.action_budget);
    }
    // Put back whether or not the block was allowed to run, so the caller goes on with the count
    // it had before the call.
    c.in.action_counter = saved;
  }
  --c.in.frame_call_depth;
}

// A path that does not resolve keeps the present target, so the actions after it still act on a
// clip chosen earlier.
void action_set_target(ActionContext& c) {
  OperandReader r{c.operands};
  std::string path = r.cstr();
  if (auto clip = resolve_target_clip(c.in, c.p, c.act, path)) c.act.target = *clip;
}

void action_set_target2(ActionContext& c) {
  ScriptValue v = c.pop();
  // An object is never turned into a path: if it is not a clip, the target stays as it is.
  if (v.is_object()) {
    if (auto clip = value_as_clip(v)) c.act.target = *clip;
    return;
  }
  std::string path = *value_to_string(c.in, c.p, v);
  if (auto clip = resolve_target_clip(c.in, c.p, c.act, path)) c.act.target = *clip;
}

// Depth is on top, then the new name, then the source path. A depth outside the int32 range
// saturates instead of wrapping, and nothing is made when the source does not resolve.
void action_clone_sprite(ActionContext& c) {
  ScriptValue depth = c.pop();
  ScriptValue name = c.pop();
  ScriptValue source = c.pop();
  std::string src = *value_to_string(c.in, c.p, source);
  std::string new_name = *value_to_string(c.in, c.p, name);
  double d = value_to_number(c.in, c.p, depth);
  int32_t new_depth = kq::sat_cast<int32_t>(d);
  auto clip = resolve_target_clip(c.in, c.p, c.act, src);
  if (!clip) return;
  duplicate_clip(c.in, c.p, *clip, new_name, new_depth);
}

std::optional<uint32_t> attach_character(Player& p, uint32_t parent, int32_t depth,
                                         uint16_t character_id, const std::string& name) {
  // The old occupant must go before the new object is placed, as both would claim the same depth.
  if (p.live(parent))
    if (auto old = p.child_at(parent, depth)) remove_child(p, parent, depth, *old);
  auto index = place_object(p, parent, depth, character_id);
  if (!index) return std::nullopt;
  if (DisplayObject* o = p.live(*index)) {
    o->name = name;
    // Marks the object as made by script; action_remove_sprite refuses those placed by the
    // timeline.
    o->timeline_placed = false;
    o->playing = true;
    o->visible = true;
    // Runs last, so the tags of the first frame meet an object that already has its name and
    // flags.
    if (o->timeline) run_frame_tags(p, *index, 0);
  }
  return index;
}

std::optional<uint32_t> duplicate_clip(Interpreter&, Player& p, uint32_t source,
                                       const std::string& name, int32_t depth) {
  const DisplayObject* o = p.live(source);
  if (!o || o->link != LinkKind::Child) return std::nullopt;
  // Everything needed is copied out first: attach_character removes whatever holds the depth,
  // which is the source itself when the depths are equal, so o must not be used after it.
  uint32_t parent = o->parent;
  uint16_t character = o->character_id;
  SwfMatrix matrix = o->matrix;
  ColorTransform cx = o->color_transform;
  std::vector<DrawTriangle> drawn = o->drawn_triangles;
  auto index = attach_character(p, parent, depth, character, name);
  if (DisplayObject* n = index ? p.live(*index) : nullptr) {
    n->matrix = matrix;
    n->color_transform = cx;
    n->drawn_triangles = std::move(drawn);
  }
  return index;
}

void action_remove_sprite(ActionContext& c) {
  ScriptValue v = c.pop();
  std::optional<uint32_t> clip;
  if (v.is_object()) clip = value_as_clip(v);
  else clip = resolve_target_clip(c.in, c.p, c.act, *value_to_string(c.in, c.p, v));
  if (!clip) return;
  const DisplayObject* o = c.p.live(*clip);
  // Scripts can remove only children that scripts made; clips the timeline placed, and objects not
  // linked as a child, stay.
  if (!o || o->link != LinkKind::Child || o->timeline_placed) return;
  remove_child(c.p, o->parent, o->depth, *clip);
}

void queue_get_url(Interpreter& in, const std::string& url, const std::string& target,
                   uint32_t clip) {
  // The prefix is matched without regard to case, and the rest is the command, with the target as
  // its argument: "FSCommand:quit" queues "quit". Such requests never reach url_requests.
  if (url.size() >= 10 && kq::ascii_lower(std::string_view(url).substr(0, 10)) == "fscommand:") {
    in.fs_commands.push_back({url.substr(10), target});
    return;
  }
  if (in.trace)
    in.messages.push_back("getURL " + url + " into " + target + " from #" + std::to_string(clip));
  in.url_requests.push_back({url, target, clip});
}

void action_get_url(ActionContext& c) {
  OperandReader r{c.operands};
  std::string url = r.cstr();
  std::string target = r.cstr();
  queue_get_url(c.in, url, target, c.act.target);
}

// The target is on top of the stack and the address below it.
void action_get_url2(ActionContext& c) {
  ScriptValue target = c.pop();
  ScriptValue url = c.pop();
  std::string u = *value_to_string(c.in, c.p, url);
  std::string t = *value_to_string(c.in, c.p, target);
  queue_get_url(c.in, u, t, c.act.target);
}

// Recorded whether or not in.trace is set, unlike the messages for frame jumps and getURL.
void action_trace(ActionContext& c) { c.in.messages.push_back("trace: " + pop_string(c)); }

void action_random_number(ActionContext& c) {
  double m = pop_number(c);
  // NaN and limits below 1 count as 1. As long as next_random stays in 0 up to but not including
  // 1, a limit of 5 gives 0 to 4 and a limit of 1 gives 0.
  if (std::isnan(m) || m < 1) m = 1;
  c.push(ScriptValue(std::floor(next_random() * m)));
}

// Scales the interpreter's time by 1000 and drops the fraction: 1.5 gives 1500.
void action_get_time(ActionContext& c) { c.push(ScriptValue(std::floor(c.in.time * 1000))); }

void action_start_drag(ActionContext& c) {
  c.pop();
  c.pop();
  // The four bounds are on the stack only when this flag is true; popping them regardless would
  // take entries that belong to later actions.
  bool constrain = to_boolean(c.pop());
  if (constrain)
    for (int i = 0; i < 4; ++i) c.pop();
}

void action_wait_for_frame2(ActionContext& c) { c.pop(); }

}  // namespace kq::assets::flash::avm1
