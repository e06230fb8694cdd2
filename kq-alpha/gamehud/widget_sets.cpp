/*
 * Builds sets of widget ids by walking from each widget up its parent chain until a test passes.
 * The named sets differ only in the test they hand to collect, through build or, for the overlays,
 * directly. Each walk starts afresh, so the cost grows with the widget count times the chain
 * depth.
 */
#include "kq-alpha/gamehud/widget_sets.hpp"

#include "kq-core/ascii.hpp"

namespace kq::alpha::gamehud {
namespace {

// Inserts the starting widget's id, not that of the ancestor that passed, so a match takes in the
// subtree below it. The step limit also ends a walk whose parent links form a loop.
template <class Test>
void collect(const game::gui::GuiRuntime& rt, const WidgetNames& names, WidgetSet& out, Test test) {
  for (const auto& [id, widget] : rt.widgets) {
    std::uint32_t c = id;
    for (int step = 0; step < kAncestryWalk; ++step) {
      const auto* cw = game::gui::find_widget(rt, c);
      std::string_view name;
      if (auto n = names.find(c); n != names.end()) {
        name = n->second;
      } else if (cw) {
        name = cw->name;
      }
      // Tested before the missing-widget check, so a parent id that no longer resolves can still
      // match by a supplied name or by the id itself.
      if (test(c, name)) {
        out.insert(id);
        break;
      }
      if (!cw || !cw->parent) break;
      c = *cw->parent;
    }
  }
}

template <class Test>
WidgetSet build(const game::gui::GuiRuntime& rt, const WidgetNames& names, Test test) {
  WidgetSet out;
  collect(rt, names, out, test);
  return out;
}

}  // namespace

WidgetSet reticle_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names) {
  return build(rt, names, [](std::uint32_t, std::string_view n) {
    return kq::ascii_icontains(n, "reticle");
  });
}

WidgetSet tutorial_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names) {
  return build(rt, names, [](std::uint32_t, std::string_view n) { return n == "tutorial"; });
}

WidgetSet fade_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names) {
  return build(rt, names, [](std::uint32_t, std::string_view n) { return n == "FlashFade"; });
}

WidgetSet optics_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names) {
  return build(rt, names, [](std::uint32_t, std::string_view n) { return n == "Binoculars" || n == "Sniper Scope"; });
}

WidgetSet marked_subtrees(const game::gui::GuiRuntime& rt, const WidgetNames& names, const WidgetSet& marked) {
  return build(rt, names, [&](std::uint32_t c, std::string_view) { return marked.contains(c); });
}

// Adds to `out` without clearing it, so ids already there stay.
void widgets_under_overlays(const game::gui::GuiRuntime& rt, const WidgetNames& names, WidgetSet& out) {
  collect(rt, names, out, [](std::uint32_t, std::string_view n) { return n == "tutorial" || n == "Satellite overlay"; });
}

}  // namespace kq::alpha::gamehud
