/*
 * Carries the HUD request's satellite and binocular state into the game's Lua GUI, by firing
 * script events and by running small snippets that pose the widgets directly. run_satellite keeps
 * satellite_on in step with the request, and run_wheel does nothing until that flag is set, so the
 * satellite part has to run first in a turn. run_binoculars works apart from both and compares the
 * request with the state kept from its previous call to find when the glasses go up or down. The
 * last wheel report, tutorial text and zoom are remembered too, so that unchanged values are not
 * logged or sent again. Errors from the scripts end as log lines.
 */
#include "kq-alpha/gamehud/satellite_steps.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/gui_runtime.hpp"
#include "kq-game/gui/hud_value.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

namespace {

// The two wedges in degrees clockwise from straight up, as the minigame reads them.
constexpr double kSectors[2][2] = {{135, 225}, {-45, 45}};

// Run once when targeting switches on. The sectors arrive as a table of {from, to} pairs built
// from kSectors.
constexpr std::string_view kSectorsSnippet = R"(local sectors, cost = ...
local me = Sys.StringToGuid("0x1")
ZuvGuiManager.SetSatelliteMinigameData(me, sectors)
ZuvGuiManager.SetSatelliteCost(me, cost)
)";

// The type checks make this a silent no-op while the overlay or its minigame does not exist, so it
// can run on every step of targeting.
constexpr std::string_view kSatellite = R"(local time, cost = ...
local me = Sys.StringToGuid("0x1")
local o = ZuvGui.GetWidgetByNameAndOwner("Satellite overlay", me)
if type(o) == "table" and type(o.CustomData) == "table" and type(o.CustomData.oMinigame) == "table" then
  local m = o.CustomData.oMinigame
  if type(m.CustomData) == "table" then
    m.CustomData.nTime = time
    m.CustomData.nCost = cost
    m.CustomData.nCashPerSecond = 0
  end
end
)";

// The text may be a bracketed string key or plain words; it is handed to the widget's SetText
// unchanged.
constexpr std::string_view kTutorial = R"(local text = ...
local me = Sys.StringToGuid("0x1")
local w = ZuvGui.GetWidgetByNameAndOwner("tutorial", me)
if type(w) == "table" and type(w.SetText) == "function" then w:SetText(text) end
)";

// Poses the wheel for one frame. A size that is nil, zero, negative or not a number hides the
// minigame, which is how callers put the wheel away. `inside` is the 1-based wedge under the
// marker, and `mark` is nil while undecided, then true or false for the result colours and icon.
// Widgets span 128 * size around the centre. The button shows only while a wedge is hit and
// undecided, at the wedge's middle angle: for 135 to 225 that is 180 degrees, so at size 1 it sits
// 80 below the centre. Each return gives a status, the overlay's id and the minigame's id.
constexpr std::string_view kWheel = R"(local size, angle, inside, mark = ...
local me = Sys.StringToGuid("0x1")
local function id_of(w)
  local B = rawget(_G, "ZuvGuiBase")
  if w == nil or type(B) ~= "table" or type(B.WidgetIdIndex) ~= "table" then return nil end
  for id, v in pairs(B.WidgetIdIndex) do
    if v == w then return id end
  end
  return nil
end
local o = ZuvGui.GetWidgetByNameAndOwner("Satellite overlay", me)
if type(o) ~= "table" then return "no overlay", nil, nil end
local cd = o.CustomData
local m = type(cd) == "table" and cd.oMinigame or nil
if type(m) ~= "table" then return "no minigame", id_of(o), nil end
local oid, mid = id_of(o), id_of(m)
if size == nil or not (size > 0) then
  m:Hide()
  return "put away", oid, mid
end
local S = rawget(_G, "ZuvGuiSatellite") or {}
m:Show()
if type(cd.oReticle) == "table" then cd.oReticle:Hide() end
local mc = m.CustomData
local r = 128 * size
local cx, cy = mc.nCenterX or 0, mc.nCenterY or 0
local function pose(w)
  w:SetLocation(cx - r, cy - r, cx + r, cy + r)
  w:Show()
end
if type(mc.oBg) == "table" then
  pose(mc.oBg)
  if mark == true then mc.oBg:SetColor(0, 255, 0, 255)
  elseif mark == false then mc.oBg:SetColor(200, 0, 0, 255)
  else mc.oBg:SetColor(S.nBaseBgR or 0, S.nBaseBgG or 0, S.nBaseBgB or 0, 255) end
end
if type(mc.tSectorWidgets) == "table" then
  for i, w in ipairs(mc.tSectorWidgets) do
    if type(w) == "table" and type(w.CustomData) == "table" and w.CustomData.bInUse then
      pose(w)
      if i == inside then w:SetColor(255, 255, 255, 255)
      else w:SetColor(S.nSliceR or 0, S.nSliceG or 0, S.nSliceB or 0, 255) end
    end
  end
end
if type(mc.oCursor) == "table" then
  pose(mc.oCursor)
  mc.oCursor:SetRotation(angle)
end
if type(mc.oButton) == "table" then
  local d = inside ~= nil and type(mc.tSectorData) == "table" and mc.tSectorData[inside] or nil
  if d ~= nil and mark == nil then
    local a = math.rad((d[1] + d[2]) / 2)
    local bx, by = cx + math.sin(a) * 80 * size, cy - math.cos(a) * 80 * size
    local h = 16 * size
    mc.oButton:SetLocation(bx - h, by - h, bx + h, by + h)
    mc.oButton:Show()
    mc.oButton:SetTranslucency(255)
  else
    mc.oButton:Hide()
  end
end
if type(mc.oFeedback) == "table" then
  if mark == nil then mc.oFeedback:Hide()
  else
    pose(mc.oFeedback)
    mc.oFeedback:SetTexture(mark and "icon_success" or "icon_fail")
    mc.oFeedback:SetTranslucency(255)
  end
end
return "posed", oid, mid
)";

// Reads the snippet's three results from the top of the stack, so nothing may be pushed between
// the call and this. A nil id prints as "-", giving for example "put away; overlay 12; minigame
// 40".
std::string wheel_report(lua_State* L) {
  auto id = [&](int index) { return lua_isnil(L, index) ? std::string("-") : describe_script_value(L, index); };
  std::string status = lua_isnil(L, -3) ? std::string("nothing") : describe_script_value(L, -3);
  return kq::format("{}; overlay {}; minigame {}", status, id(-2), id(-1));
}

// The event's single argument is a new table. `fill` finds it on top of the stack and must leave
// it there; an empty `fill` sends the table bare.
std::expected<std::uint32_t, std::string> fire_with_table(lua_State* L, const char* name,
                                                          const std::function<void(lua_State*)>& fill) {
  return fire_script_event(L, name, [&](lua_State* S) {
    lua_newtable(S);
    if (fill) fill(S);
    return 1;
  });
}

// The binocular events carry the GUI event table (its kind and her guid) with their own fields
// on it; a table that cannot be made is the event's error.
std::expected<std::uint32_t, std::string> fire_gui_event(lua_State* L, const char* name,
                                                         const std::function<void(lua_State*)>& fill) {
  // The callback can only return an argument count, so the reason a table could not be made is
  // carried out through this variable.
  std::optional<std::string> unmade;
  auto fired = fire_script_event(L, name, [&](lua_State* S) {
    if (auto made = ::kq::game::gui::new_gui_event(S, name); !made) {
      unmade = std::move(made.error());
      return 0;
    }
    if (fill) fill(S);
    return 1;
  });
  // Tested before `fired` is returned, because the event call may itself report success although
  // its table was never made.
  if (unmade) return std::unexpected(std::move(*unmade));
  return fired;
}

// The value is pushed first, which puts the table at -2; lua_setfield then pops the value and
// leaves the table on top for the next field.
void set_field_number(lua_State* L, const char* k, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, k);
}
void set_field_bool(lua_State* L, const char* k, bool v) {
  lua_pushboolean(L, v ? 1 : 0);
  lua_setfield(L, -2, k);
}

// With empty `args` the snippet sees a nil size and puts the wheel away. Three results are asked
// for because wheel_report counts on exactly that many.
std::expected<void, std::string> run_wheel_snippet(HudState& state, const PushArgs& args, std::vector<std::string>& log) {
  lua_State* L = state.host->L();
  game::StackGuard guard(L);
  auto r = call_snippet(L, kWheel, "kq-hud wheel", args, 3);
  if (!r) return r;
  std::string report = wheel_report(L);
  // The snippet runs turn after turn while targeting is on, so a line is logged only when the
  // status or an id differs from the last report.
  if (report != state.wheel_report) {
    log.push_back(kq::format("wheel: {}", report));
    state.wheel_report = std::move(report);
  }
  return {};
}

// Switching on sends the wedges, then the state event; each step while on sends the view point,
// the timer and cost, and the update event; the tutorial text comes last. The first failure ends
// the step and skips what follows.
std::expected<void, std::string> satellite_steps(HudState& state, const HudRequest& request, double step,
                                                 std::vector<std::string>& log) {
  lua_State* L = state.host->L();
  const bool on = request.satellite.has_value();
  // satellite_on is still false if this snippet fails, so the next call with a satellite request
  // tries the wedges again.
  if (on && !state.satellite_on) {
    game::StackGuard guard(L);
    auto r = call_snippet(L, kSectorsSnippet, "kq-hud satellite", [](lua_State* S) {
      lua_createtable(S, 2, 0);
      for (int i = 0; i < 2; ++i) {
        lua_createtable(S, 2, 0);
        lua_pushnumber(S, kSectors[i][0]);
        lua_rawseti(S, -2, 1);
        lua_pushnumber(S, kSectors[i][1]);
        lua_rawseti(S, -2, 2);
        // Lua arrays start at 1, so the wedges land at 1 and 2, the same numbers wedge_inside
        // returns.
        lua_rawseti(S, -2, i + 1);
      }
      lua_pushnumber(S, 0);
      return 2;
    });
    if (!r) return r;
  }
  if (on != state.satellite_on) {
    // The flag changes before the event is fired, so an event that fails is not fired again on the
    // next turn.
    state.satellite_on = on;
    auto fired = fire_with_table(L, "SatelliteStateChange", [on](lua_State* S) {
      lua_pushstring(S, "SatelliteStateChange");
      lua_setfield(S, -2, "EventType");
      set_field_number(S, "uPlayerGuid", 1);
      set_field_bool(S, "bActivate", on);
      set_field_bool(S, "bAdvanced", false);
      set_field_bool(S, "bMinigame", true);
    });
    if (!fired) return std::unexpected(fired.error());
    // The wheel has to be put away here: once satellite_on is false, run_wheel returns before it
    // reaches the snippet.
    if (!on) {
      lua_pushnil(L);
      lua_setglobal(L, "__kq_hud_view");
      if (auto r = run_wheel_snippet(state, {}, log); !r) return r;
    }
  }
  if (on) {
    const auto& sat = *request.satellite;
    // The view point is published as a global before the snippet and the update event run, so
    // script code called by them reads this step's position.
    lua_createtable(L, 3, 0);
    for (int i = 0; i < 3; ++i) {
      lua_pushnumber(L, sat.view_point[static_cast<std::size_t>(i)]);
      lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "__kq_hud_view");
    {
      game::StackGuard guard(L);
      auto r = call_snippet(L, kSatellite, "kq-hud satellite", [&](lua_State* S) {
        // The step is taken off in advance: 10 seconds left with a step of 0.05 is written as
        // 9.95. The cost is scaled by 1000, so 2.5 becomes 2500.
        lua_pushnumber(S, static_cast<double>(sat.time_left) - step);
        lua_pushnumber(S, static_cast<double>(sat.cost) * 1000.0);
        return 2;
      });
      if (!r) return r;
    }
    auto fired = fire_with_table(L, "SatelliteTargetUpdate", {});
    if (!fired) return std::unexpected(fired.error());
  }
  // A text in the request wins over the phase's own. With targeting off there is no text and the
  // widget is left alone.
  std::optional<std::string> text;
  if (on && request.satellite->tutorial) {
    text = request.satellite->tutorial;
  } else if (on) {
    text = request.satellite->phase != 2 ? "[SHELL.PCShell.Tutorial_SatMinigame_PC]"
                                         : "[Tutorial.MoveCamera][n][SHELL.PCShell.Tutorial_ConfirmTarget_PC]";
  }
  if (text && text != state.tutorial_text) {
    state.tutorial_text = text;
    game::StackGuard guard(L);
    auto r = call_snippet(L, kTutorial, "kq-hud tutorial", [&](lua_State* S) {
      game::push_string(S, *text);
      return 1;
    });
    if (!r) return r;
  }
  return {};
}

// Gives, for each pointer found, its offset from its parent and then its own coordinate on the
// axis it slides along. A left edge of 130 in a parent starting at 100 gives 30 and 130.
std::string pointer_report(HudState& state) {
  auto rt = game::gui::gui_runtime_of(state.host->L());
  if (!rt) return {};
  std::vector<std::string> parts;
  for (const char* name : {"top pointer", "left pointer", "right pointer"}) {
    for (const auto& [id, w] : rt->widgets) {
      // A widget that has the name but no parent is passed over and the search goes on, as it does
      // when the parent cannot be found; the first match with a parent ends it.
      if (w.name != name || !w.parent) continue;
      const auto* parent = game::gui::find_widget(*rt, *w.parent);
      if (!parent) continue;
      // The top pointer slides along x, the side pointers along y.
      const bool along_x = std::string_view(name) == "top pointer";
      const float offset = along_x ? w.rect[0] - parent->rect[0] : w.rect[1] - parent->rect[1];
      const float base = along_x ? parent->rect[0] : parent->rect[1];
      parts.push_back(kq::format("{} {} {}", name, kq::float_fixed(offset, 3), kq::float_fixed(offset + base, 3)));
      break;
    }
  }
  return kq::join_texts(parts, ", ");
}

}  // namespace

// Shifting by pi before fmod and back after it wraps the angle: -3.5 becomes -0.358, then 5.925,
// then 2.783, which is 0.358 from pi and so in wedge 1. An angle of 1.5 is more than pi/4 from
// both centres and gives none.
std::optional<std::uint8_t> wedge_inside(float marker_angle) {
  constexpr double pi = std::numbers::pi;
  double a = std::fmod(static_cast<double>(marker_angle) + pi, 2 * pi);
  // fmod keeps the sign of its first operand, so a negative remainder needs one more turn.
  if (a < 0) a += 2 * pi;
  a -= pi;  // in [-pi, pi)
  const double quarter = pi / 4;
  // The inner absolute value joins the two sides of the seam, so 3.0 and -3.0 both count as close
  // to 180 degrees.
  if (std::fabs(std::fabs(a) - pi) <= quarter) return 1;
  if (std::fabs(a) <= quarter) return 2;
  return std::nullopt;
}

void run_satellite(HudState& state, const HudRequest& request, double step, std::vector<std::string>& log) {
  if (auto r = satellite_steps(state, request, step, log); !r) log.push_back(kq::format("support: {}", r.error()));
}

void run_wheel(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  if (!state.satellite_on || !request.satellite) return;
  const auto& sat = *request.satellite;
  std::expected<void, std::string> r;
  // Phase 2 is the one whose tutorial asks to confirm the target; the wheel is put away for it.
  if (sat.phase == 2) {
    r = run_wheel_snippet(state, {}, log);
  } else {
    auto inside = wedge_inside(sat.marker_angle);
    r = run_wheel_snippet(
        state,
        [&](lua_State* S) {
          // The four pushes must keep the order of the snippet's size, angle, inside and mark,
          // with nil holding the place of an absent value.
          lua_pushnumber(S, sat.wheel_size);
          lua_pushnumber(S, sat.marker_angle * kDegreesPerRadian);
          if (inside) {
            lua_pushnumber(S, *inside);
          } else {
            lua_pushnil(S);
          }
          // Only 0 and 1 are verdicts; another value becomes nil, which the snippet treats as
          // undecided.
          if (sat.mark == 0 || sat.mark == 1) {
            lua_pushboolean(S, sat.mark);
          } else {
            lua_pushnil(S);
          }
          return 4;
        },
        log);
  }
  if (!r) log.push_back(kq::format("wheel: {}", r.error()));
}

void run_binoculars(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  const auto& b = request.binoculars;
  // State 2 means the glasses are down. Down before and down now needs no event.
  if (b.state == 2 && state.binoculars == 2) return;
  lua_State* L = state.host->L();
  // A lambda lets each failure leave early while the state below is still stored.
  auto body = [&]() -> std::expected<void, std::string> {
    // Going up fires the enter event and then falls through to the first update in the same call.
    // A change between two raised states sends just the update, so bSniper is told only on the way
    // up.
    if (state.binoculars == 2) {
      auto fired = fire_gui_event(L, "BinocularsEnter", [&](lua_State* S) { set_field_bool(S, "bSniper", b.state != 0); });
      if (!fired) return std::unexpected(fired.error());
      log.push_back(kq::format("binoculars: up ({} handlers)", *fired));
    } else if (b.state == 2) {
      auto fired = fire_gui_event(L, "BinocularsExit", {});
      if (!fired) return std::unexpected(fired.error());
      log.push_back(kq::format("binoculars: down ({} handlers)", *fired));
      return {};
    }
    auto fired = fire_gui_event(L, "BinocularsUpdate", [&](lua_State* S) {
      set_field_number(S, "nCameraHeading", b.heading);
      set_field_number(S, "nPitch", b.pitch);
      set_field_number(S, "nZoomLevel", b.zoom);
      set_field_number(S, "FactionTexture", 0);
    });
    if (!fired) return std::unexpected(fired.error());
    // Heading and pitch change constantly and do not cause a line by themselves; a new zoom or
    // handler count does.
    if (!state.binoculars_logged || state.binoculars_logged_zoom != b.zoom || state.binoculars_logged_handlers != *fired) {
      state.binoculars_logged = true;
      state.binoculars_logged_zoom = b.zoom;
      state.binoculars_logged_handlers = *fired;
      log.push_back(kq::format("binoculars: zoom {}x heading {} pitch {} ({} handlers): {}", b.zoom,
                               kq::float_fixed(b.heading, 1), kq::float_fixed(b.pitch, 1), *fired, pointer_report(state)));
    }
    return {};
  };
  auto r = body();
  // Stored after failures too, so a failed enter or exit event is not repeated on the next turn.
  state.binoculars = b.state;
  state.binoculars_view = b;
  if (!r) log.push_back(kq::format("binoculars: {}", r.error()));
}

}  // namespace kq::alpha::gamehud
