/*
 * Drives a movie's scripts from the host side: it starts them, advances them by elapsed time,
 * calls functions in them by path and copies script variables into text fields. Everything works
 * on one ScriptedPlayer, whose interpreter collects load requests that scripts make while they
 * run. Those requests wait in a queue until service_loads takes them, which is why the entry
 * points that run handlers or calls end by serving loads. Within a frame the order is fixed:
 * enter-frame handlers, clip stepping, then due timers, with loads served after each of them.
 */
#include "kq-assets/flash/avm1/scripted_player.hpp"

#include <cmath>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// The segments of a load target between "." and "/"; ".." is one segment of its own (split at
// its points it would vanish as two empty ones and "../slot" could never go up).
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    if (path.compare(i, 2, "..") == 0) {
      out.push_back(path.substr(i, 2));
      i += 2;
      continue;
    }
    // A separator right after ".." gives an empty piece here, which is dropped: "../slot" yields
    // ".." and "slot", and "/a/b" yields "a" and "b". The pieces are views into `path`, so its
    // text must outlive them.
    size_t j = path.find_first_of("./", i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Walks the target one segment at a time from the requesting clip, or from that clip's level when
// the target starts with "/". An empty target has no segments and so names the requesting clip
// itself. The keywords are compared with the lowercased target, so "_ROOT" works like "_root".
// Gives none as soon as a step leads nowhere.
std::optional<uint32_t> load_target_clip(Interpreter& in, const Player& p, const UrlRequest& r) {
  std::string t = kq::ascii_lower(r.target);
  uint32_t cur = !t.empty() && t[0] == '/' ? level_of_clip(p, r.clip) : r.clip;
  if (!p.live(cur)) return std::nullopt;
  const std::vector<std::string_view> path = segments(t);
  for (size_t i = 0; i < path.size(); ++i) {
    const std::string_view seg = path[i];
    const DisplayObject* o = p.live(cur);
    if (!o) return std::nullopt;
    // A clip's text form starts at "_level0" whatever its level, so loadMovie into a clip
    // names the clip from there: level 0 is the root movie. No clip's text names another
    // level, which is taken as no clip.
    std::optional<int32_t> level;
    if (i == 0 && seg.starts_with("_level")) level = kq::parse_int<int32_t>(seg.substr(6));
    if (level) {
      if (*level != 0) {
        in.messages.push_back("load " + r.url + ": " + r.target + " is no clip of level 0");
        return std::nullopt;
      }
      auto it = p.levels.find(0);
      cur = it == p.levels.end() ? p.root : it->second;
    } else if (seg == ".." || seg == "_parent") {
      // Only an object linked as a child has a parent to go up to; going above a level's own clip
      // ends the search with none.
      if (o->link != LinkKind::Child) return std::nullopt;
      cur = o->parent;
    } else if (seg == "_root") {
      cur = level_of_clip(p, cur);
    } else if (seg != "this") {
      auto c = find_child_by_name(p, cur, seg);
      if (!c) return std::nullopt;
      cur = *c;
    }
  }
  if (!p.live(cur)) return std::nullopt;
  return cur;
}

// Carries out one queued request. Without a loader, or when the loader has no such movie, a
// message is written and the request is dropped, not queued again.
void serve_request(ScriptedPlayer& sp, const UrlRequest& r) {
  Interpreter& in = *sp.interpreter;
  std::string name = movie_name_of_url(r.url);
  if (!sp.loader) {
    in.messages.push_back("load " + r.url + ": no loader");
    return;
  }
  std::optional<MovieHandle> movie = sp.loader(name);
  if (!movie || !*movie) {
    in.messages.push_back("load " + r.url + ": not found");
    return;
  }
  std::string t = kq::ascii_lower(r.target);
  std::optional<uint32_t> loaded;
  std::optional<int32_t> level;
  // A target such as "_level2" goes to a level by number; when no number can be read, the target
  // is resolved as a clip path instead.
  if (t.starts_with("_level")) level = kq::parse_int<int32_t>(std::string_view(t).substr(6));
  if (level) {
    loaded = load_into_level(sp.player, *level, *movie);
  } else {
    loaded = load_target_clip(in, sp.player, r);
    if (loaded) load_into_clip(sp.player, *loaded, *movie);
  }
  if (!loaded) return;
  in.messages.push_back("loaded " + name + " into " + r.target);
  // The init actions run against the clip that received the movie, so they must come after the
  // load has set `loaded`.
  for (const auto& [sprite, block] : (*movie)->init_actions)
    run_clip_actions(in, sp.player, *loaded, block);
}

}  // namespace

// Reduces a URL to the name the loader is asked for: the part after the last slash or backslash,
// cut at its first dot and lowercased. "art/Intro.v2.swf" becomes "intro".
std::string movie_name_of_url(std::string_view url) {
  size_t slash = url.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  return kq::ascii_lower(name);
}

void service_loads(ScriptedPlayer& sp) {
  Interpreter& in = *sp.interpreter;
  ScriptActionRunner runner(in);
  for (int pass = 0; pass < kMaxLoadPasses; ++pass) {
    // The queue is emptied before serving, so requests made by init actions or by the action pass
    // below wait for a later pass instead of changing the list being walked. The pass limit stops
    // movies that keep loading each other from looping forever.
    std::deque<UrlRequest> requests = std::move(in.url_requests);
    in.url_requests.clear();
    for (const UrlRequest& r : requests) serve_request(sp, r);
    if (run_action_pass(sp.player, runner) == 0) return;
  }
}

void set_loader(ScriptedPlayer& sp, MovieLoader loader) {
  sp.loader = std::move(loader);
  service_loads(sp);
}

ScriptedPlayer start_movie_scripts(Player player, uint64_t action_budget) {
  ScriptedPlayer sp;
  sp.interpreter = new_interpreter();
  sp.interpreter->action_budget = action_budget;
  begin_host_stretch(*sp.interpreter);
  sp.player = std::move(player);
  if (sp.player.movie)
    for (const auto& [sprite, block] : sp.player.movie->init_actions)
      run_clip_actions(*sp.interpreter, sp.player, sp.player.root, block);
  service_loads(sp);
  return sp;
}

// Turns elapsed time into whole frames and returns how many ran, keeping the remainder for the
// next call. At 10 frames a second the interval is 0.1, so a `dt` of 0.25 runs two frames and
// leaves about 0.05.
int advance_player(ScriptedPlayer& sp, float dt) {
  Interpreter& in = *sp.interpreter;
  // Written as a negated test so that NaN, as well as a negative step, counts as zero and can't
  // spoil the accumulator.
  if (!(dt > 0)) dt = 0;
  sp.accumulator += dt;
  float rate = sp.player.movie && sp.player.movie->frame_rate > 0 ? sp.player.movie->frame_rate : 30;
  float interval = 1.0f / rate;
  if (sp.accumulator < interval) return 0;
  int frames = 0;
  do {
    sp.accumulator -= interval;
    // Another frame is due but the limit is reached: the backlog is thrown away, so a long stall
    // isn't caught up over later calls.
    if (frames == kMaxFramesPerAdvance) {
      sp.accumulator = 0;
      return frames;
    }
    begin_host_stretch(in);
    in.time += static_cast<double>(interval);
    for (uint32_t index : all_display_objects(sp.player)) {
      auto it = in.clip_objects.find(index);
      if (it == in.clip_objects.end()) continue;
      ObjectRef self = it->second;
      OptValue handler = object_get_property(*self, "onEnterFrame");
      if (!handler || !handler->is_object()) continue;
      if (!begin_entry(in)) break;
      call_script_function(in, sp.player, *handler, ScriptValue(self), {});
    }
    service_loads(sp);
    step_clips(sp.player);
    service_loads(sp);
    // The due ids are gathered before any callback runs, so a timer added by a callback waits for
    // a later frame and each timer fires at most once a frame.
    std::vector<uint32_t> due;
    for (const IntervalTimer& t : in.intervals)
      if (in.time >= t.next_time) due.push_back(t.id);
    // Timers are found again by id: a call may remove or add timers.
    for (size_t k = 0; k < due.size(); ++k) {
      auto it = std::find_if(in.intervals.begin(), in.intervals.end(),
                             [&](const IntervalTimer& t) { return t.id == due[k]; });
      if (it == in.intervals.end()) continue;
      // Moved on from the old due time, not from now, so lateness doesn't accumulate as drift. The
      // minimum of 0.001 keeps a zero or negative interval moving forward.
      it->next_time += std::max(it->interval, 0.001);
      // The callback, arguments and method name are copied because the call may remove this timer
      // and leave `it` dangling.
      ScriptValue callback = it->callback;
      std::vector<ScriptValue> args = it->arguments;
      if (!begin_entry(in)) break;
      if (!it->method_form) {
        call_script_function(in, sp.player, callback, ScriptValue{}, args);
      } else {
        std::string method = it->method;
        ScriptValue f = value_get_member(in, sp.player, callback, method);
        call_script_function(in, sp.player, f, callback, args);
      }
    }
    service_loads(sp);
    ++frames;
  } while (sp.accumulator >= interval);
  return frames;
}

ScriptValue call_movie_function(ScriptedPlayer& sp, std::string_view path, Args args) {
  Interpreter& in = *sp.interpreter;
  ScriptValue cur(clip_object(in, sp.player.root));
  std::string name(path);
  if (auto split = split_variable_path(path)) {
    for (std::string_view seg : segments(split->first)) {
      // The walk already starts at the root clip, so these names add no step.
      if (seg == "_level0" || seg == "_root") continue;
      cur = value_get_member(in, sp.player, cur, seg);
    }
    name = split->second;
  }
  ScriptValue f = value_get_member(in, sp.player, cur, name);
  // A name not found on the clip is tried among the globals; `cur` is still passed as the call's
  // this value.
  if (f.is_undefined()) {
    OptValue g = lookup_property(*in.global, name);
    if (!g) {
      in.messages.push_back("call " + std::string(path) + ": no such function");
      return {};
    }
    f = *g;
  }
  begin_host_stretch(in);
  ScriptValue result = call_script_function(in, sp.player, f, cur, args);
  service_loads(sp);
  return result;
}

// Refreshes each text field bound to a variable, resolving the name from the field's parent clip.
// An undefined variable leaves the field's present text alone.
void sync_text_variables(ScriptedPlayer& sp) {
  Interpreter& in = *sp.interpreter;
  begin_host_stretch(in);
  for (uint32_t index : all_display_objects(sp.player)) {
    const DisplayObject* o = sp.player.live(index);
    if (!o || o->kind != DisplayKind::EditText || o->link != LinkKind::Child) continue;
    // Only the variable name is wanted: the definition is read in place, not copied per frame.
    const EditTextDefinition* def = o->movie ? o->movie->edit_text(o->character_id) : nullptr;
    if (!def || def->variable_name.empty()) continue;
    ScriptValue cur(clip_object(in, o->parent));
    std::string name = def->variable_name;
    if (auto split = split_variable_path(name)) {
      for (std::string_view seg : segments(split->first)) cur = value_get_member(in, sp.player, cur, seg);
      name = split->second;
    }
    ScriptValue v = value_get_member(in, sp.player, cur, name);
    if (v.is_undefined()) continue;
    // The refresh is an entry of its own: a toString here gets its own budget, not what the
    // last handler left.
    if (!begin_entry(in)) break;
    std::string text = *value_to_string(in, sp.player, v);
    // Looked up again because the conversion can run a script that removes the field.
    if (DisplayObject* live = sp.player.live(index)) live->text = std::move(text);
  }
}

}  // namespace kq::assets::flash::avm1
