#pragma once
// Sets of widgets by ancestry: a widget belongs to a set when it, or one of its first 63
// ancestors, passes the set's test. The HUD turn decides from them what it paints while the
// PDA, a sight or the satellite view is up.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using WidgetSet = std::unordered_set<std::uint32_t>;
// Names the turn supplies; they take precedence over the widgets' own names.
using WidgetNames = std::map<std::uint32_t, std::string>;

// At most this many widgets (the widget itself and 63 ancestors) are examined.
inline constexpr int kAncestryWalk = 64;

// Names containing "reticle" in any ASCII case.
WidgetSet reticle_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names);
WidgetSet tutorial_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names);
WidgetSet fade_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names);
// "Binoculars" and "Sniper Scope".
WidgetSet optics_widgets(const game::gui::GuiRuntime& rt, const WidgetNames& names);
// The widgets under any of the given ones.
WidgetSet marked_subtrees(const game::gui::GuiRuntime& rt, const WidgetNames& names, const WidgetSet& marked);
// "tutorial" and "Satellite overlay": the widgets inside a tutorial or satellite overlay.
void widgets_under_overlays(const game::gui::GuiRuntime& rt, const WidgetNames& names, WidgetSet& out);

}  // namespace kq::alpha::gamehud
