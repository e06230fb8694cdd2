// The API prelude: small library functions written in Lua that the scripts expect beside the
// natives (math additions, table helpers, the GUI widget fallback and object filters).
#include "kq-game/api/api_prelude.hpp"

namespace kq::game::api {

// `randi` and `randf` go into both `math` and `Math`. An existing `Math` table is extended, and
// the closing loop copies only names it lacks, so functions already there are not replaced by the
// library's. `randf(2, 6)` with a draw of 0.25 gives 3. `Normalize` hands a zero vector back
// unchanged, as dividing by its length would give NaN. `Length` without z works in the plane:
// Length(3, 4) is 5.
const std::string_view kMathPrelude = R"(
local math, rawget, rawset, type, pairs = math, rawget, rawset, type, pairs
local function randi(a, b)
  if b ~= nil then return math.random(a, b) end
  return math.random(a)
end
local function randf(a, b)
  if a == nil then a = 0 end
  if b == nil then b = 1 end
  return a + (b - a) * math.random()
end
math.randi, math.randf = randi, randf
local G = getfenv(0)
local M = rawget(G, "Math")
if type(M) ~= "table" then
  M = {}
  rawset(G, "Math", M)
end
M.randi, M.randf = randi, randf
function M.Normalize(x, y, z)
  local l = math.sqrt(x * x + y * y + z * z)
  if l == 0 then return x, y, z end
  return x / l, y / l, z / l
end
function M.Length(x, y, z)
  if z == nil then z = 0 end
  return math.sqrt(x * x + y * y + z * z)
end
for k, v in pairs(math) do
  if rawget(M, k) == nil then rawset(M, k, v) end
end
)";

// A `Table` that carries a metatable is replaced, because the plain assignments below could run
// its `__newindex`. `InsertI` with an index overwrites that slot and shifts nothing, unlike
// `table.insert`: with t = {a, b}, InsertI(t, c, 1) leaves {c, b}. Without an index it appends.
const std::string_view kTablePrelude = R"(
local G = getfenv(0)
local T = rawget(G, "Table")
if type(T) ~= "table" or getmetatable(T) ~= nil then
  T = {}
  rawset(G, "Table", T)
end
function T.Create() return {} end
function T.InsertI(t, value, i)
  if i == nil then t[#t + 1] = value else t[i] = value end
end
)";

// A widget here is only a running number with a list of children. Functions not defined are made
// on first use from the start of their name: "Create" returns the next number, "Get" four zeros,
// "Is" false, others nothing. `rawset` keeps each one, so `__index` runs once per name. Child
// calls on an unknown or deleted id do nothing. `GetWidgetChildren` returns a copy, so changing it
// leaves the list intact, and removal walks backwards because `table.remove` shifts the later
// entries.
const std::string_view kGuiPrelude = R"(
local type, rawset, string = type, rawset, string
local n = 0
local children = {}
local G = {}
function G.GetWidgetChildren(id)
  local list, copy = children[id], {}
  if list then for i = 1, #list do copy[i] = list[i] end end
  return copy, #copy
end
function G.AddWidgetChild(parent, child)
  local list = children[parent]
  if list then list[#list + 1] = child end
end
function G.SetWidgetChild(parent, index, child)
  local list = children[parent]
  if not list then return end
  if type(index) == "number" and index >= 1 and index <= #list then list[index] = child
  else list[#list + 1] = child end
end
function G.RemoveWidgetChild(parent, child)
  local list = children[parent]
  if not list then return end
  for i = #list, 1, -1 do
    if list[i] == child then table.remove(list, i) end
  end
end
function G.RemoveAllWidgetChildren(parent)
  if children[parent] then children[parent] = {} end
end
function G.DeleteWidget(id) children[id] = nil end
setmetatable(G, { __index = function(t, key)
  if type(key) ~= "string" then return nil end
  local f
  if string.sub(key, 1, 6) == "Create" then
    f = function() n = n + 1 children[n] = {} return n end
  elseif string.sub(key, 1, 3) == "Get" then
    f = function() return 0, 0, 0, 0 end
  elseif string.sub(key, 1, 2) == "Is" then
    f = function() return false end
  else
    f = function() end
  end
  rawset(t, key, f)
  return f
end })
rawset(getfenv(0), "_GuiInternal", G)
)";

// A filter keeps an ordered list `objs` and a set `ex`, and exclusion wins: with a and b listed
// and b excluded, `GetObjects` gives only a and `Eval` is false for b. Adding b again does not
// lift the exclusion. `valid` compares the metatable, so other values get an empty list, nil or
// false instead of an error. `Player` and `Object` are looked up at each call, so this chunk can
// run before those tables exist. `Copy` builds new lists, so the two filters change independently.
const std::string_view kObjectFilterPrelude = R"(
local setmetatable, getmetatable, type = setmetatable, getmetatable, type
local F = {}
local meta = { __index = F }
local function valid(f) return type(f) == "table" and getmetatable(f) == meta end
local function contains(list, g)
  for i = 1, #list do if list[i] == g then return true end end
  return false
end
local function any_character()
  local P = Player
  if type(P) ~= "table" or type(P.GetAnyCharacter) ~= "function" then return nil end
  return P.GetAnyCharacter()
end
function F.Create() return setmetatable({ objs = {}, ex = {}, players = false }, meta) end
function F.UsePlayers(f, b) if valid(f) then f.players = b and true or false end end
function F.SetFilter(f, label) if valid(f) then f.label = label end end
function F.AddObject(f, g, exclude)
  if not valid(f) or g == nil then return end
  if exclude then f.ex[g] = true
  elseif not contains(f.objs, g) then f.objs[#f.objs + 1] = g end
end
function F.RemoveObject(f, g)
  if not valid(f) then return end
  if type(g) == "table" then
    for i = 1, #g do F.RemoveObject(f, g[i]) end
    return
  end
  for i = 1, #f.objs do
    if f.objs[i] == g then table.remove(f.objs, i) return end
  end
end
function F.Copy(f)
  local c = F.Create()
  if not valid(f) then return c end
  for i = 1, #f.objs do c.objs[i] = f.objs[i] end
  for k, v in pairs(f.ex) do c.ex[k] = v end
  c.players, c.label = f.players, f.label
  return c
end
function F.GetObjects(f)
  local out = {}
  if not valid(f) then return out end
  for i = 1, #f.objs do
    local g = f.objs[i]
    if not f.ex[g] then out[#out + 1] = g end
  end
  if f.players then
    local p = any_character()
    if p ~= nil and not contains(f.objs, p) and not f.ex[p] then out[#out + 1] = p end
  end
  return out
end
function F.GetCoopPlayerGuid(f)
  if not valid(f) then return nil end
  local p = any_character()
  if p ~= nil and (f.players or contains(f.objs, p)) then return p end
  return nil
end
function F.Eval(f, g)
  if not valid(f) or g == nil or f.ex[g] then return false end
  if contains(f.objs, g) then return true end
  if f.players and g == any_character() then return true end
  if f.label ~= nil then return Object.HasLabel(g, f.label) end
  return false
end
rawset(getfenv(0), "ObjectFilter", F)
)";

}  // namespace kq::game::api
