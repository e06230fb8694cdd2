// One HUD frame's work in the widget runtime: the tick and the paint list over 500 widgets, 50 of
// them interpolating (restarted by their completion callbacks so that they never run out).
#include <benchmark/benchmark.h>

#include "kq-game/gui/draw_list.hpp"
#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/host/lua_host.hpp"

namespace {

using namespace kq::game;

// `i % 3` spreads the widgets over image, text and sprite. Each widget with `i % 10 == 1` becomes
// the parent of the next nine, which gives 50 parents, and the last child of each group is the one
// that moves. `move` passes a closure that calls it again, so each finished interpolation starts
// another towards a new random target.
constexpr const char* kSetup = R"(
local G = _GuiInternal
local function move(w)
  G.InterpolateWidget(w, 0.5, math.random(0, 600), math.random(0, 440), nil, nil, nil, nil, nil, nil,
                      function() move(w) end, nil, 255, 128, 64, 255, 90)
end
local parent
for i = 1, 500 do
  local kind = i % 3
  local w
  if kind == 0 then
    w = G.CreateImageWidget('img' .. i) G.SetImageTexture(w, 'hud_bar')
  elseif kind == 1 then
    w = G.CreateTextWidget('txt' .. i) G.SetTextText(w, 'Ammo [red]' .. i .. ' [n]rounds') G.SetTextWrapping(w, i % 2 == 0)
  else
    w = G.CreateSpriteWidget('spr' .. i) G.SetSpriteTexture(w, 'sheet')
    G.SetSpriteTextureSize(w, 256, 256) G.SetSpriteFrameSize(w, 64, 64) G.AnimateSprite(w, 0, 15, 1, true)
  end
  G.ActivateWidget(w)
  G.SetWidgetLocation(w, i % 600, i % 440, i % 600 + 40, i % 440 + 20)
  if i % 10 == 1 then parent = w elseif parent then G.AddWidgetChild(parent, w) end
  if i % 10 == 0 then move(w) end
end
)";

// `parts` comes before `rt` because the constructor needs its Lua state, and members are destroyed
// in reverse, so the runtime handle goes before the state.
struct Rig {
  LuaParts parts = std::move(*install_wrap_and_stub_meta());
  std::shared_ptr<gui::GuiRuntime> rt;
  Rig() {
    rt = *gui::register_gui_natives(parts.L());
    luaL_loadstring(parts.L(), kSetup);
    lua_pcall(parts.L(), 0, 0, 0);
  }
};

void BM_TickGuiRuntime(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) gui::tick_gui_runtime(rig.parts.L(), 1.0 / 60);
  // Shows how many widgets the set-up really made, since a short count would make the timing
  // meaningless.
  state.counters["widgets"] = static_cast<double>(rig.rt->widgets.size());
}

// No tick runs here, so the same unmoved widgets are listed each time.
void BM_BuildDrawList(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) benchmark::DoNotOptimize(gui::build_draw_list(*rig.rt, 1600, 900));
}

// The tick comes first, as in a frame, so the list is built from freshly moved widgets.
void BM_TickAndDrawList(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    gui::tick_gui_runtime(rig.parts.L(), 1.0 / 60);
    benchmark::DoNotOptimize(gui::build_draw_list(*rig.rt, 1600, 900));
  }
}

BENCHMARK(BM_TickGuiRuntime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAndDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
