/*
 * Drives a whole scripted player the way a host does: start a movie, advance it by seconds, call
 * functions by path, and serve movie loads. Scripts leave their output in the interpreter's
 * messages and their load requests in its url_requests; the tests drain the first between steps
 * and often push to the second directly. Loads need a loader callback, which turns a bare movie
 * name into a movie or nothing. The expected message lists are ordered, so they also fix when
 * frame scripts, intervals and loads run relative to each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-assets/flash/avm1/scripted_player.hpp"
#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/tests/flash/avm1/fixture.hpp"

using namespace avm1_test;

namespace {

// Goes through the real path of building bytes, reading the header and loading. The default
// describes one frame; movies here with two show_frame tags pass 2. The frame rate is 8.8 fixed
// point, so 30 * 256 means 30 frames a second.
fl::MovieHandle movie_of(std::vector<tw::Bytes> tags, uint16_t frames = 1, uint16_t rate = 30 * 256) {
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  spec.frame_count = frames;
  spec.frame_rate = rate;
  return fl::load_movie(std::move(*fl::read_swf_header(tw::build_movie(spec))));
}

// The resulting tag belongs to the frame closed by the next show_frame, so it has to stand before
// that tag in the list.
tw::Bytes frame_script(const std::vector<tw::Bytes>& records) {
  return tw::do_action(tw::action_block(records));
}

// Moves the messages out and leaves an empty list, so each call returns just what was added since
// the one before.
std::vector<std::string> take(av::ScriptedPlayer& sp) { return std::exchange(sp.interpreter->messages, {}); }

}  // namespace

TEST(ScriptedPlayer, FrameClock) {
  auto sp = av::start_movie_scripts(fl::new_player(movie_of({tw::show_frame()})));
  struct Step {
    float dt;
    int frames;
  };
  // A frame lasts about 0.0333 s. 0.05 runs one and keeps 0.0167; with 0.02 more that is 0.0367,
  // which runs another. A full second runs 4 frames only, and the rest is dropped: the following
  // 0.01 gives none. Negative and NaN steps do nothing.
  const Step steps[] = {{0.05f, 1}, {0.02f, 1}, {1.0f, 4}, {0.01f, 0}, {-1.f, 0}, {NAN, 0}};
  for (const Step& s : steps) EXPECT_EQ(av::advance_player(sp, s.dt), s.frames) << s.dt;
  // Script time follows the frames run, 1 + 1 + 4 = 6, and not the sum of the steps passed in.
  EXPECT_NEAR(sp.interpreter->time, 6.0 / 30, 1e-6);
}

TEST(ScriptedPlayer, FrameWorkOrder) {
  // Frame 1 sets this.onEnterFrame and a 0 ms interval; frame 2 traces.
  auto enter = tw::define_function("", {}, tw::trace_of({std::string("enter")}));
  // A named function defines a variable, which is how frame 1 can read tick back and pass it to
  // setInterval. The handler above it has no name and is assigned as a member directly from the
  // stack.
  auto tick = tw::define_function("tick", {}, tw::trace_of({std::string("tick")}));
  auto movie = movie_of({frame_script({get_var("this"), tw::push({std::string("onEnterFrame")}), enter,
                                       tw::op(0x4F), tick, tw::push({0, std::string("tick")}),
                                       tw::op(0x1C), tw::push({2, std::string("setInterval")}),
                                       tw::op(0x3D), tw::op(0x17), tw::trace_of({std::string("f1")})}),
                         tw::show_frame(), frame_script({tw::trace_of({std::string("f2")})}),
                         tw::show_frame()},
                        2);
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  // Starting the scripts already runs frame 1, before any time has passed.
  EXPECT_EQ(take(sp), std::vector<std::string>{"trace: f1"});
  // Slightly more than a frame's length, so that float rounding cannot leave the clock just short
  // of it.
  EXPECT_EQ(av::advance_player(sp, 1.0f / 30 + 1e-4f), 1);
  // Within one frame the enter handler comes first, then the new frame's script, then intervals
  // that are due.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"trace: enter", "trace: f2", "trace: tick"}));
}

TEST(ScriptedPlayer, HostCallsByPath) {
  // function show() { trace(this); } on the root and on _global; menu is a child clip.
  auto show = tw::define_function("show", {"a"}, tw::seq({get_var("this"), trace_top(), get_var("a"), trace_top()}));
  auto gshow = tw::define_function("", {}, tw::seq({get_var("this"), trace_top()}));
  // The same function is reachable as show on the root and as a member of menu, so only the path
  // can decide what it sees as this.
  auto movie = movie_of({tw::define_sprite(1, 1, {tw::show_frame()}),
                         tw::place_object2({.depth = 1, .character_id = 1, .name = "menu"}),
                         frame_script({show, get_var("menu"), tw::push({std::string("show")}), get_var("show"),
                                       tw::op(0x4F), get_var("_global"), tw::push({std::string("gshow")}),
                                       gshow, tw::op(0x4F)}),
                         tw::show_frame()});
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  // Discards whatever the start produced, so the first case compares its own lines.
  take(sp);
  av::ScriptValue arg1[] = {av::ScriptValue(7.0)};
  struct Case {
    const char* path;
    std::vector<std::string> want;
  };
  // The part before the last name becomes this, and a colon separates as well as a dot. gshow is
  // found on _global, yet runs with the root as this. An unknown path leaves a message and no
  // other effect.
  const Case cases[] = {
      {"menu.show", {"trace: _level0.menu", "trace: 7"}},
      {"_root.show", {"trace: _level0", "trace: 7"}},
      {"_level0:show", {"trace: _level0", "trace: 7"}},
      {"gshow", {"trace: _level0"}},
      {"nothing.here", {"call nothing.here: no such function"}},
  };
  for (const Case& c : cases) {
    av::call_movie_function(sp, c.path, arg1);
    EXPECT_EQ(take(sp), c.want) << c.path;
  }
}

TEST(ScriptedPlayer, MovieLoads) {
  // Holds both an init action and a frame script, so that the messages show when each one runs
  // after a load.
  auto child = movie_of({tw::do_init_action(1, tw::action_block({tw::trace_of({std::string("init")})})),
                         frame_script({tw::trace_of({std::string("child frame")})}), tw::show_frame()});
  auto movie = movie_of({tw::define_sprite(1, 1, {tw::show_frame()}),
                         tw::place_object2({.depth = 1, .character_id = 1, .name = "slot"}),
                         frame_script({tw::get_url("ui/Child.swf", "_level2"), tw::get_url("x.swf", "slot"),
                                       tw::get_url("child.gfx", "nope")}),
                         tw::show_frame()});
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  // Without a loader each request is reported and dropped, which is why the same three are queued
  // by hand below.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"load ui/Child.swf: no loader", "load x.swf: no loader",
                                                "load child.gfx: no loader"}));
  std::vector<std::string> asked;
  sp.interpreter->url_requests.push_back({"ui/Child.swf", "_level2", 0});
  sp.interpreter->url_requests.push_back({"x.swf", "slot", 0});
  sp.interpreter->url_requests.push_back({"child.gfx", "nope", 0});
  // Setting the loader serves the waiting requests at once; there is no separate service_loads
  // call before the checks.
  av::set_loader(sp, [&](std::string_view name) -> std::optional<fl::MovieHandle> {
    asked.emplace_back(name);
    if (name == "child") return child;
    return std::nullopt;
  });
  // The loader gets the name in lower case, without folder or extension: "ui/Child.swf" becomes
  // "child". It is asked even for the target "nope", which matches no clip.
  EXPECT_EQ(asked, (std::vector<std::string>{"child", "x", "child"}));
  // The init action runs as part of the load, but the child's frame script waits until the other
  // requests of the pass are done. The load into the missing clip leaves no message.
  EXPECT_EQ(take(sp), (std::vector<std::string>{"loaded child into _level2", "trace: init",
                                                "load x.swf: not found", "trace: child frame"}));
  EXPECT_TRUE(sp.player.levels.contains(2));
  EXPECT_EQ(av::movie_name_of_url("ui\\Menu_Main.gfx"), "menu_main");
}

TEST(ScriptedPlayer, LoadTargets) {
  // "first" queues a load of "second" from its first frame; "leaf" has one empty frame.
  auto second =
      movie_of({frame_script({tw::trace_of({std::string("second frame")})}), tw::show_frame()});
  // Its target is level 5 while the movie itself goes to level 4, so the two loads can be told
  // apart.
  auto first = movie_of({frame_script({tw::get_url("second.swf", "_level5")}), tw::show_frame()});
  auto leaf = movie_of({tw::show_frame()});
  // The root holds menu (sprite 2) with the children slot and other (sprite 1).
  auto movie = movie_of(
      {tw::define_sprite(1, 1, {tw::show_frame()}),
       tw::define_sprite(
           2, 1,
           {tw::place_object2({.depth = 1, .character_id = 1, .name = "slot"}),
            tw::place_object2({.depth = 2, .character_id = 1, .name = "other"}), tw::show_frame()}),
       tw::place_object2({.depth = 1, .character_id = 2, .name = "menu"}), tw::show_frame()});
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  av::set_loader(sp, [&](std::string_view name) -> std::optional<fl::MovieHandle> {
    if (name == "first") return first;
    if (name == "second") return second;
    if (name == "leaf") return leaf;
    return std::nullopt;
  });
  // Clears the start's messages before requests are made.
  take(sp);
  uint32_t menu = *fl::find_child_by_name(sp.player, 0, "menu");
  uint32_t slot = *fl::find_child_by_name(sp.player, menu, "slot");
  // These ids are used as the asking clips below, since relative targets such as "../other" are
  // resolved from the clip that asks.
  uint32_t other = *fl::find_child_by_name(sp.player, menu, "other");
  // A reference to the interpreter's own queue, which service_loads empties.
  auto& requests = sp.interpreter->url_requests;
  requests.push_back({"leaf.swf", "/MENU/slot", other});  // from the level root
  requests.push_back({"leaf.swf", "../other", slot});     // up one, then down
  requests.push_back({"leaf.swf", "_levelx", 0});         // a child name, not a level: none
  requests.push_back({"leaf.swf", "_parent", 0});         // a level root has no parent
  requests.push_back({"", "_level1", 0});                 // an empty name: the loader's answer
  requests.push_back({"first.swf", "_level+4", 0});
  av::service_loads(sp);
  // The load that the first movie's frame queued is served in the same call.
  EXPECT_EQ(take(sp),
            (std::vector<std::string>{"loaded leaf into /MENU/slot", "loaded leaf into ../other",
                                      "load : not found", "loaded first into _level+4",
                                      "loaded second into _level5", "trace: second frame"}));
  // "_level+4" is read as level 4, sign included.
  EXPECT_TRUE(sp.player.levels.contains(4));
  EXPECT_TRUE(sp.player.levels.contains(5));
  // The loader had no movie for the empty name, so the level must not have been created.
  EXPECT_FALSE(sp.player.levels.contains(1));
  // The clip keeps its object id and place; the load swaps the movie it plays.
  EXPECT_EQ(sp.player.objects[slot].movie, leaf);
  EXPECT_EQ(sp.player.objects[other].movie, leaf);
  // An empty target loads into the asking clip.
  requests.push_back({"leaf.swf", "", menu});
  av::service_loads(sp);
  // The message ends in a space because the target is printed as given, here empty.
  EXPECT_EQ(take(sp), std::vector<std::string>{"loaded leaf into "});
  EXPECT_EQ(sp.player.objects[menu].movie, leaf);
}

TEST(ScriptedPlayer, LoadMovieIntoAClip) {
  // function load() { loadMovie("leaf.swf", menu.slot); }: GetURL2 sends the clip as its
  // text form, "_level0.menu.slot".
  auto leaf =
      movie_of({frame_script({tw::trace_of({std::string("leaf frame")})}), tw::show_frame()});
  // The URL is pushed before the target, which the action expects on top. The function is only
  // defined by the frame, so nothing is queued until the host calls it.
  auto load = tw::define_function(
      "load", {},
      tw::seq({tw::push({std::string("leaf.swf")}), get_var("menu"),
               tw::push({std::string("slot")}), tw::op(0x4E), tw::action(0x9A, {0x40})}));
  auto movie = movie_of(
      {tw::define_sprite(1, 1, {tw::show_frame()}),
       tw::define_sprite(2, 1,
                         {tw::place_object2({.depth = 1, .character_id = 1, .name = "slot"}),
                          tw::show_frame()}),
       tw::place_object2({.depth = 1, .character_id = 2, .name = "menu"}), frame_script({load}),
       tw::show_frame()});
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  av::set_loader(sp, [&](std::string_view name) -> std::optional<fl::MovieHandle> {
    if (name == "leaf") return leaf;
    return std::nullopt;
  });
  take(sp);
  const uint32_t menu = *fl::find_child_by_name(sp.player, 0, "menu");
  const uint32_t slot = *fl::find_child_by_name(sp.player, menu, "slot");
  // The call also serves the load its function queued, so the result can be checked without
  // advancing the player.
  av::call_movie_function(sp, "load", {});
  EXPECT_EQ(take(sp), (std::vector<std::string>{"loaded leaf into _level0.menu.slot",
                                                "trace: leaf frame"}));
  EXPECT_TRUE(sp.player.objects[slot].movie == leaf);

  // A path from "_level0" starts at the root movie, not at the clip that asks (here menu
  // itself); no clip's text form names another level.
  struct Case {
    const char* target;
    std::vector<std::string> want;
  };
  // The level prefix is matched in any case, and a slash works as a separator. A path in level 0
  // that ends at no clip is silent, while a path into another level is reported. The first row
  // loads into menu itself, so the rows after it do not count on its old child slot.
  const Case cases[] = {
      {"_LEVEL0/menu", {"loaded leaf into _LEVEL0/menu", "trace: leaf frame"}},
      {"_level0.menu.nope", {}},
      {"_level3.menu", {"load leaf.swf: _level3.menu is no clip of level 0"}},
  };
  for (const Case& c : cases) {
    sp.interpreter->url_requests.push_back({"leaf.swf", c.target, menu});
    av::service_loads(sp);
    EXPECT_EQ(take(sp), c.want) << c.target;
  }
}

TEST(ScriptedPlayer, LoadMovieIntoAClipFromAFrameIsDrawnThere) {
  // The movie's second frame runs loadMovie("leaf.swf", menu.slot); the frame step serves the
  // load, and the leaf's square is drawn where the slot stands: menu at (100, 0), slot at
  // (10, 5) inside it.
  auto leaf = movie_of({tw::rect_shape(1, 0, 0, 200, 200, {255, 0, 0, 255}),
                        tw::place_object2({.depth = 1, .character_id = 1}),
                        frame_script({tw::trace_of({std::string("leaf frame")})}), tw::show_frame()});
  // Runs as a script of the second frame, so advancing the player is what triggers the load.
  auto load = frame_script({tw::push({std::string("leaf.swf")}), get_var("menu"),
                            tw::push({std::string("slot")}), tw::op(0x4E), tw::action(0x9A, {0x40})});
  auto movie = movie_of(
      {tw::define_sprite(1, 1, {tw::show_frame()}),
       tw::define_sprite(2, 1,
                         {tw::place_object2({.depth = 1, .character_id = 1, .matrix = tw::MatrixSpec{.tx = 200, .ty = 100},
                                             .name = "slot"}),
                          tw::show_frame()}),
       tw::place_object2({.depth = 1, .character_id = 2, .matrix = tw::MatrixSpec{.tx = 2000}, .name = "menu"}),
       tw::show_frame(), load, tw::show_frame()},
      2);
  auto sp = av::start_movie_scripts(fl::new_player(movie));
  std::vector<std::string> asked;
  av::set_loader(sp, [&](std::string_view name) -> std::optional<fl::MovieHandle> {
    asked.emplace_back(name);
    if (name == "leaf") return leaf;
    return std::nullopt;
  });
  std::vector<fl::DrawTriangle> before;
  fl::draw_player(sp.player, {}, nullptr, before);
  // The slot's sprite is empty, so any triangle drawn later comes from the loaded leaf.
  EXPECT_TRUE(before.empty());
  take(sp);
  EXPECT_EQ(av::advance_player(sp, 1.0f / 30 + 1e-4f), 1);
  EXPECT_EQ(take(sp), (std::vector<std::string>{"loaded leaf into _level0.menu.slot", "trace: leaf frame"}));
  // Exactly one request: the frame step must not ask for the same movie twice.
  EXPECT_EQ(asked, std::vector<std::string>{"leaf"});
  const uint32_t menu = *fl::find_child_by_name(sp.player, 0, "menu");
  const uint32_t slot = *fl::find_child_by_name(sp.player, menu, "slot");
  EXPECT_TRUE(sp.player.objects[slot].movie == leaf);
  std::vector<fl::DrawTriangle> out;
  fl::draw_player(sp.player, {}, nullptr, out);
  ASSERT_FALSE(out.empty());
  // Starts with the bounds inside out, so the first point replaces all four.
  float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
  for (const fl::DrawTriangle& t : out)
    for (const fl::Point& q : t.positions) {
      xmin = std::min(xmin, q.x);
      xmax = std::max(xmax, q.x);
      ymin = std::min(ymin, q.y);
      ymax = std::max(ymax, q.y);
    }
  // The movie's units are twentieths of a pixel. 2000 and 200 give x = 100 + 10 = 110, and 100
  // gives y = 5. The square is 200 units wide, or 10 pixels, so it ends at (120, 15).
  EXPECT_EQ((std::array<float, 4>{xmin, ymin, xmax, ymax}), (std::array<float, 4>{110, 5, 120, 15}));
}

TEST(ScriptedPlayer, LoadPassesAreBounded) {
  // A movie whose first frame loads itself again into level 1: every pass queues the next load.
  tw::Bytes url = {'l', 'o', 'o', 'p', 0, '_', 'l', 'e', 'v', 'e', 'l', '1', 0};
  // Action 0x83 carries its URL and target inside the action, as two strings that each end in a
  // zero byte, so nothing is pushed first.
  auto loop = movie_of({frame_script({tw::action(0x83, url)}), tw::show_frame()});
  auto sp = av::start_movie_scripts(fl::new_player(movie_of({tw::show_frame()})));
  // Ignores the name and always finds the movie, so a failed lookup cannot end the chain.
  av::set_loader(sp, [&](std::string_view) -> std::optional<fl::MovieHandle> { return loop; });
  take(sp);
  sp.interpreter->url_requests.push_back({"loop", "_level1", 0});
  av::service_loads(sp);
  auto lines = take(sp);
  // Each pass serves one request and leaves one line. Without the limit this call would never
  // return.
  EXPECT_EQ(lines.size(), static_cast<size_t>(av::kMaxLoadPasses));
  EXPECT_EQ(lines.front(), "loaded loop into _level1");
  // The request the last pass queued waits for the next call.
  EXPECT_EQ(sp.interpreter->url_requests.size(), 1u);
}
