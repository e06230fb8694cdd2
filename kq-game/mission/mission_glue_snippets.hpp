/*
 * Lua source kept as compile-time strings, one complete chunk per constant. Several chunks replace
 * functions in the game's own tables with wrappers that note each call in globals prefixed
 * `__kq_`; others add entries to the game's data or just return a value. The HUD and dialog chunks
 * share one call counter, one callback table and one call log, so a single sequence number orders
 * both kinds of call. The HUD chunk resets those three while the dialog chunk creates them only
 * when absent, so the HUD chunk has to run first or earlier dialog entries are lost.
 */
#pragma once
// The Lua text of the mission glue's snippets (internal to mission_glue.cpp).
#include <string_view>

namespace kq::game::glue {

// Mirrors the live radar line regions in `__kq_radar_regions`, keyed by object name. Adding a
// region under a name already present replaces its colours, and removing it clears the key. A call
// whose argument has no guid, or whose object has no name, is passed on unrecorded. The table is
// created before the check for `Hud.Radar`, so a reader finds an empty table even when nothing was
// wrapped. Run it once per Lua state, because each run wraps whatever functions are there at the
// time.
inline constexpr std::string_view kRadarRegions = R"lua(
__kq_radar_regions = {}
if type(Hud) ~= "table" or type(Hud.Radar) ~= "table" then return end
local radar = Hud.Radar
local add, remove = radar.AddLineRegion, radar.RemoveLineRegion
local function name_of(t)
  if type(t) ~= "table" or not t.uGuid then return nil end
  return Object.GetName(t.uGuid)
end
radar.AddLineRegion = function(self, t)
  local name = name_of(t)
  if name then
    __kq_radar_regions[name] = { nRed = t.nRed, nGreen = t.nGreen, nBlue = t.nBlue, nAlpha = t.nAlpha,
                                 bInvert = t.bInvert and true or false }
  end
  if add then return add(self, t) end
end
radar.RemoveLineRegion = function(self, t)
  local name = name_of(t)
  if name then __kq_radar_regions[name] = nil end
  if remove then return remove(self, t) end
end
)lua";

// Each wrapper logs a copy of the call's argument, then calls the inner function if there is one.
// The copy drops functions and cuts tables nested more than three levels below the argument, which
// also ends cycles. The log holds 64 entries: the 65th call pushes out the oldest, while `seq`
// keeps rising. Arguments with an `fCallback` are kept whole under their sequence number, so the
// callback can still be found later. `AddMessage` returns a handle carrying that number instead of
// the inner results. `pack` stores the result count so that nil results survive `unpack`. `Hud`
// must already exist.
inline constexpr std::string_view kHudCalls = R"lua(
__kq_hud_calls = {}
__kq_hud_call_count = 0
__kq_hud_callbacks = {}
local function copy(v, depth)
  if type(v) == "function" then return nil end
  if type(v) ~= "table" then return v end
  if depth > 3 then return nil end
  local out = {}
  for k, x in pairs(v) do out[k] = copy(x, depth + 1) end
  return out
end
local groups = {
  { "Fanfare", "Create", "AddItem", "Commence" },
  { "SupportFanfare", "Create", "AddItem", "Commence" },
  { "ContactFanfare", "Commence" },
  { "CardFanfare", "Commence" },
  { "JobFanfare", "Complete", "Failed" },
  { "EventFanfare", "Commence" },
  { "TextFanfare", "Commence" },
  { "Announcement", "Show" },
  { "MapLabel", "Show" },
  { "MessageBox", "AddMessage", "ModifyPendingMessage", "RemovePendingMessage", "Clear" },
  { "SubtitleBuffer", "AddMessage", "RemovePendingMessage", "Clear" },
  { "ObjectiveTray", "SetSlotToText", "SetSlotToImage", "SetSlotToWidget", "ClearSlot" },
  { "ResourceCounter", "SetCash", "SetFuel", "SetSuppressed", "Show", "Hide" },
  { "FactionDisplay", "Show", "SetValue", "SetInsideFactionZone", "ConfigureThresholds", "AddMeter",
    "StartTimer", "StartPursuit", "HideMeter", "RemoveMeter", "RemoveAllMeters" },
  { "Tutorial", "SetText", "ShowTutorialForObject", "ShowTutorialOnscreen" },
}
local function pack(...) return { n = select("#", ...), ... } end
local function wrap(g, group, name)
  local inner = g[name]
  g[name] = function(self, t, ...)
    __kq_hud_call_count = __kq_hud_call_count + 1
    local count = __kq_hud_call_count
    local callback = type(t) == "table" and type(t.fCallback) == "function"
    if callback then
      __kq_hud_callbacks[count] = t
      if group == "Fanfare" then __kq_fanfare = count end
    end
    local calls = __kq_hud_calls
    calls[#calls + 1] = { seq = count, group = group, method = name, data = copy(t, 0), callback = callback }
    if #calls > 64 then table.remove(calls, 1) end
    local results = { n = 0 }
    if type(inner) == "function" then results = pack(inner(self, t, ...)) end
    if name == "AddMessage" then return { __kq_seq = count } end
    return unpack(results, 1, results.n)
  end
end
for _, entry in ipairs(groups) do
  local g = Hud[entry[1]]
  if type(g) == "table" then
    for i = 2, #entry do wrap(g, entry[1], entry[i]) end
  end
end
)lua";

inline constexpr std::string_view kDialogBoxes = R"lua(
if type(__kq_dialog_wrapped) ~= "table" then __kq_dialog_wrapped = setmetatable({}, { __mode = "k" }) end
local wrapped = __kq_dialog_wrapped
local function plain(v)
  local t = type(v)
  if t == "string" or t == "number" or t == "boolean" then return v end
  return nil
end
local function texts(options)
  local out = {}
  if type(options) == "table" then
    for i, v in ipairs(options) do
      local p = plain(v)
      if p == nil then p = "" end
      out[i] = p
    end
  end
  return out
end
local function rest(...)
  local out = {}
  for i = 1, select("#", ...) do out[i] = plain((select(i, ...))) end
  return out
end
local function next_seq()
  __kq_hud_call_count = (tonumber(__kq_hud_call_count) or 0) + 1
  return __kq_hud_call_count
end
local function record(entry)
  if type(__kq_hud_calls) ~= "table" then __kq_hud_calls = {} end
  local calls = __kq_hud_calls
  calls[#calls + 1] = entry
  if #calls > 64 then table.remove(calls, 1) end
end
local nothing = function() end
local function open(method, data, callback, args)
  local seq = next_seq()
  if type(__kq_hud_callbacks) ~= "table" then __kq_hud_callbacks = {} end
  __kq_hud_callbacks[seq] = { fCallback = callback, tCallbackData = args, dialog = true }
  record({ seq = seq, group = "DialogBox", method = method, data = data, callback = type(callback) == "function" })
  local box = { CustomData = {}, __kq_dialog = seq }
  box.Close = function()
    if type(__kq_hud_callbacks) == "table" then __kq_hud_callbacks[seq] = nil end
    record({ seq = next_seq(), group = "DialogBox", method = "Close", data = { nBox = seq }, callback = false })
  end
  return setmetatable(box, { __index = function() return nothing end })
end
local function display(owner, title, options, default, callback, args, ...)
  return open("Display", { sTitle = plain(title) or "", tOptions = texts(options), nDefault = plain(default),
                           tRest = rest(...) }, callback, args)
end
local function scrolling(owner, text, callback, args, options, ...)
  return open("Scroll", { sText = plain(text) or "", tOptions = texts(options), tRest = rest(...) }, callback, args)
end
local function call_with(f, args, v)
  if type(f) ~= "function" then return end
  local list = {}
  if type(args) == "table" then
    for i, x in ipairs(args) do list[i] = x end
  elseif args ~= nil then
    list[1] = args
  end
  list[#list + 1] = v
  return f(unpack(list, 1, #list))
end
local function numeric(owner, ...)
  local n = select("#", ...)
  local a = { ... }
  local kept = {}
  for i = 1, 10 do kept[i] = plain(a[i]) end
  local extra = {}
  for i = 15, n do extra[i - 14] = plain(a[i]) end
  local accept, accept_args, cancel, cancel_args = a[11], a[12], a[13], a[14]
  local function answer(v)
    -- Below 0 is a cancel carrying the value -1 - v.
    if type(v) == "number" and v < 0 then return call_with(cancel, cancel_args, -1 - v) end
    return call_with(accept, accept_args, v)
  end
  return open("Numeric", { tArgs = kept, nArgs = 10, tRest = extra, nRest = n > 14 and n - 14 or 0 }, answer, nil)
end
local function close(box)
  if type(box) == "table" and rawget(box, "__kq_dialog") and type(rawget(box, "Close")) == "function" then
    box.Close(box)
  end
end
wrapped[display], wrapped[scrolling], wrapped[numeric], wrapped[close] = true, true, true, true
local function wrap(m, name, f)
  local old = rawget(m, name)
  if old ~= nil and not wrapped[old] then rawset(m, name, f) end
end
function __kq_wrap_dialogs()
  local box = rawget(_G, "ZuvGuiDialogBox")
  if type(box) == "table" then
    wrap(box, "DisplayDialogBox", display)
    wrap(box, "DisplayScrollingDialogBox", scrolling)
    wrap(box, "Close", close)
  end
  local gui = rawget(_G, "ZuvGui")
  if type(gui) == "table" then
    wrap(gui, "DisplayDialogBox", display)
    wrap(gui, "CloseDialogBox", close)
    wrap(gui, "DisplayNumericBox", numeric)
  end
  local numbers = rawget(_G, "ZuvGuiNumericBox")
  if type(numbers) == "table" then
    wrap(numbers, "DisplayNumericBox", numeric)
    wrap(numbers, "Close", close)
  end
end
__kq_wrap_dialogs()
)lua";

// Keeps the latest trespass state by watching `SendEvent`, whose first argument is the event table
// itself, not a receiver. Each matching event replaces the whole state table, so the faction from
// an earlier event does not linger. All events, matching or not, still go on to the original
// function with their results returned. Without `ZuvGui` the state stays at not trespassing.
inline constexpr std::string_view kTrespass = R"lua(
__kq_trespass = { bTrespassing = false }
local gui = rawget(_G, "ZuvGui")
if type(gui) ~= "table" or type(gui.SendEvent) ~= "function" then return end
local send = gui.SendEvent
gui.SendEvent = function(t, ...)
  if type(t) == "table" and t.EventType == "TrespassStateChange" then
    __kq_trespass = { bTrespassing = t.bTrespassing and true or false, sFaction = t.sFaction }
  end
  return send(t, ...)
end
)lua";

// Adds support items only under keys that are still free, so entries already there stay as they
// are. Each support object inherits from its delivery class through `__index` and sets only the
// fields that differ; `coilgun`, for instance, becomes "Coilgun crate" at cash cost 25000, fuel
// cost 40 and a stock limit of 99. The second half gives five of the six keys an unlock status and
// lists them for the rewards; `cheatrpg` is not among them. The `__kq_restored` entry stops that
// half from running twice and is set even when the list is empty, so the support data must be
// loaded first.
inline constexpr std::string_view kRestoredSupport = R"lua(
local sd = rawget(_G, "ZuvSupportData")
local data = type(sd) == "table" and sd.tSupportData or nil
local function lookup(name)
  local v = type(sd) == "table" and rawget(sd, name) or nil
  if v == nil then v = rawget(_G, name) end
  return v
end
local function add(key, item, support)
  if type(data) ~= "table" or support == nil or data[key] ~= nil then return end
  item.nMaxStock = 99
  item.oSupport = support
  data[key] = item
end
local function new(class, fields)
  return setmetatable(fields, { __index = class })
end
local copter = lookup("zuvsupportcopterdelivery")
if copter then
  add("v22osprey", { sName = "V-22 Osprey", sDescription = "Tiltrotor transport, cut from the game and flown back in.",
                     sIcon = "vehicles_plane_v22", nCashCost = 150000, nFuelCost = 200, sType = "Heli" },
      new(copter, { sDeliveryVehicle = "V22 (Delivery)" }))
end
local crate = lookup("zuvcratedelivery")
if crate then
  add("dlcm1a1", { sName = "M1A1 Abrams", sDescription = "The cut M1A1, slung in under a Mi-26.",
                   sIcon = "vehicles_tank_m1a2", nCashCost = 400000, nFuelCost = 240, sType = "Heavy" },
      new(crate, { sCargoToDeliver = "DLC_M1A1", sDeliveryVehicle = "Mi26 (PMC) (Driver)" }))
  for _, w in ipairs({
    { "coilgun", "Supply Drop (Coilgun)", "Coilgun", "supplies_sniper_kit", 25000 },
    { "riotgun", "Supply Drop (Riot Gun)", "Riot Gun", "supplies_cqb", 10000 },
    { "cheatrpg", "Supply Drop (Cheat RPG)", "Cheat RPG", "supplies_rpg", 50000 },
    { "dlc50cal", "Supply Drop (50 Cal)", ".50 Cal", "supplies_light_mg", 15000 },
  }) do
    add(w[1], { sName = w[3] .. " crate", sDescription = "A cut weapon, dropped in its own crate.", sIcon = w[4],
                nCashCost = w[5], nFuelCost = 40, sType = "Supply" },
        new(crate, { sCargoToDeliver = w[2], bCareless = true }))
  end
end
local rewards = rawget(_G, "ZuvRewardData")
local kept = type(rewards) == "table" and rewards._tRewards or nil
if type(kept) ~= "table" or kept.__kq_restored then return end
local listed = {}
if type(data) == "table" then
  for _, p in ipairs({ { "v22osprey", "Oil" }, { "dlcm1a1", "All" }, { "coilgun", "Pmc" }, { "riotgun", "Pmc" },
                       { "dlc50cal", "Pmc" } }) do
    local item = data[p[1]]
    if item then
      item.tUnlockStatus = { [p[2]] = 2 }
      listed[#listed + 1] = p
    end
  end
end
kept.__kq_restored = { tSupport = listed }
rewards.gtAllSupport = nil
)lua";

// Returns the first entry of the player's spawn list, or nil when the player table or the list is
// absent. `rawget` reads the tables directly, so no metatable handler runs for a missing name.
inline constexpr std::string_view kSpawnPoint = R"lua(local p = rawget(_G, 'ZuvPlayer')
local t = type(p) == 'table' and rawget(p, '_tSpawnLocations')
if type(t) == 'table' then return t[1] end
return nil
)lua";

// Returns a table from faction key to its attitude label towards 'Pmc', or nil when the manager or
// its function is absent. Each call goes through `pcall`, so a faction whose lookup raises an
// error is left out and the others are still returned. The label may come back as a plain value or
// in the `sLabel` field of a table; both end up as the plain value.
inline constexpr std::string_view kAttitudes = R"lua(local m = rawget(_G, 'ZuvFactionManager')
if type(m) ~= 'table' or type(m.GetAttitudeLabel) ~= 'function' then return nil end
local out = {}
for _, f in ipairs({ 'All', 'Chi', 'Gur', 'Oil', 'Pir', 'Vza' }) do
  local ok, r = pcall(m.GetAttitudeLabel, f, 'Pmc')
  if ok then
    if type(r) == 'table' then out[f] = r.sLabel else out[f] = r end
  end
end
return out
)lua";

}  // namespace kq::game::glue
