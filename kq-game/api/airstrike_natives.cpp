// The `Airstrike` table: fly-bys, ordnance from a point, cones and lines of bombs, objects
// launched along a direction, and the target designator a human carries. Each strike object
// is registered in the object table at once, so the script gets its guid in the same call.
#include <cmath>

#include "kq-core/numeric.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// A call asks for at most this many ordnances: a count read from a script saturates at
// 4294967295, which would queue requests without end.
constexpr std::uint32_t kMaxOrdnances = 4096;

// All three numbers or nothing: one unreadable coordinate voids the whole position, and no zero is
// filled in for it.
std::optional<Position> position_args(lua_State* L, int first) {
  auto x = read_f32(L, first), y = read_f32(L, first + 1), z = read_f32(L, first + 2);
  if (!x || !y || !z) return std::nullopt;
  return Position{*x, *y, *z};
}

// An ordnance to make (its guid is given when it is made) with its completion callback.
struct OrdnanceCall {
  request::Ordnance request;
  LuaRef callback = {};
  LuaRef data = {};
};

// The guid is taken first because the request, the object record and the callback entry must all
// carry the same one. The record is built before the request is moved into the queue, since it
// needs the request's name and position.
Guid make_ordnance(HostContext& host, OrdnanceCall o) {
  Guid g = take_spawn_guid(host);
  o.request.guid = g;
  insert_script_object(host, g, new_object_record(o.request.what, o.request.at));
  push_request(host, std::move(o.request));
  if (o.callback.is_function())
    host.ordnance_callbacks.push_back({std::move(o.callback), std::move(o.data), g});
  return g;
}

// The leading 0 is a placeholder guid that `make_ordnance` overwrites. What `vector` means depends
// on `kind`: a velocity with its speed for `Velocity`, a direction of length 1 for `Along`.
request::Ordnance ordnance(std::string what, Position at, OrdnanceLaunch::Kind kind,
                           Position vector, std::optional<OrdnanceTarget> target = {},
                           std::optional<Guid> owner = {}) {
  return {0, std::move(what), at, {kind, vector}, {}, target, owner};
}

// The options after the fixed arguments: a fuse name with its value, an owner, a callback and
// its data.
void read_options(lua_State* L, const HostContext& host, int first, OrdnanceCall& o) {
  int top = arg_count(L);
  int fuse_at = 0;
  for (int i = first; i <= top && !fuse_at; ++i) {
    // The first real string from `first` on is taken as the fuse name, wherever it stands among
    // the options; its value can only be the argument right after it.
    if (lua_type(L, i) == LUA_TSTRING) fuse_at = i;
  }
  std::optional<float> value;
  std::string name;
  if (fuse_at) {
    name = kq::ascii_lower(*read_text(L, fuse_at));
    value = read_f32(L, fuse_at + 1);
  }
  if (fuse_at && name == "impact") {
    o.request.fuse = {OrdnanceFuse::Kind::Impact};
  } else if (fuse_at && name == "distance" && value) {
    o.request.fuse = {OrdnanceFuse::Kind::Distance, *value};
  } else if (fuse_at && name == "obstructed") {
    o.request.fuse = {OrdnanceFuse::Kind::Obstructed, value.value_or(0.0f)};
  } else {
    // This also takes "distance" without a number and calls with no fuse name at all. So
    // "distance", 50 gives a Distance fuse of 50, while "distance" alone ends here with its name
    // kept and no value.
    o.request.fuse = {OrdnanceFuse::Kind::Other, 0, std::move(name), value};
  }
  // The owner is the first light userdata after the fuse name, or from `first` on when there is no
  // name.
  for (int i = fuse_at ? fuse_at + 1 : first; i <= top; ++i) {
    if (lua_type(L, i) == LUA_TLIGHTUSERDATA) {
      o.request.owner = read_guid(L, i);
      break;
    }
  }
  for (int i = first; i <= top; ++i) {
    if (lua_type(L, i) != LUA_TFUNCTION) continue;
    o.callback = keep_value(L, host, i);
    // Data counts only when it directly follows the function. Past the last argument `lua_type`
    // gives LUA_TNONE, so no bounds test is needed.
    if (lua_type(L, i + 1) == LUA_TTABLE) o.data = keep_value(L, host, i + 1);
    break;
  }
}

int flyby(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5, 6, 7})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  if (!what) return one_nil(L);
  auto num = [&](int i) { return read_f32(L, i).value_or(0.0f); };
  float height = num(6);
  // The script passes x and z for each end and one height for both: 10, 20, 30, 40, 100 flies from
  // (10, 100, 20) to (30, 100, 40). Numbers that are missing count as 0.
  Position from{num(2), height, num(3)}, to{num(4), height, num(5)};
  Guid g = take_spawn_guid(host);
  // The record copies the name here; the next line moves it away, so the two cannot change places.
  insert_script_object(host, g, new_object_record(*what, from));
  push_request(host, request::Flyby{g, std::move(*what), from, to, num(7)});
  if (lua_type(L, 8) == LUA_TFUNCTION) {
    host.flyby_callbacks.push_back(
        {keep_value(L, host, 8), lua_type(L, 9) == LUA_TTABLE ? keep_value(L, host, 9) : LuaRef{},
         g});
  }
  return one_guid(L, g);
}

int spawn_ordnance(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5, 6, 7})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  auto at = position_args(L, 2), v = position_args(L, 5);
  if (!what || !at || !v) return one_nil(L);
  return one_guid(
      L,
      make_ordnance(host, {ordnance(std::move(*what), *at, OrdnanceLaunch::Kind::Velocity, *v)}));
}

int spawn_targetted_ordnance(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5, 6, 7})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  auto at = position_args(L, 2), aim = position_args(L, 5);
  if (!what || !at || !aim) return one_nil(L);
  auto target = read_guid(L, 8);
  // Argument 8 is the target when it reads as a guid, and an explicit nil holds its place; the
  // options then start at 9. Otherwise 8 is itself the first option, so a call may go from the aim
  // point straight to "impact".
  int options = target || lua_isnil(L, 8) ? 9 : 8;
  float dx = (*aim)[0] - (*at)[0], dy = (*aim)[1] - (*at)[1], dz = (*aim)[2] - (*at)[2];
  float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Start and aim may coincide, and dividing by a length near zero would give no usable direction,
  // so the ordnance then goes straight down. From (0, 10, 0) to (0, 0, 0) the length is 10 and the
  // result is (0, -1, 0).
  Position along =
      length > 0.000001f ? Position{dx / length, dy / length, dz / length} : Position{0, -1, 0};
  OrdnanceCall o{ordnance(std::move(*what), *at, OrdnanceLaunch::Kind::Along, along,
                          OrdnanceTarget{target, *aim})};
  read_options(L, host, options, o);
  return one_guid(L, make_ordnance(host, std::move(o)));
}

// A count argument: a whole number (negative gives 0, saturating), capped per call.
std::uint32_t capped_count(lua_State* L, HostContext& host, int index, const char* native) {
  // A missing count means one ordnance. A request for 5000 is cut to 4096 and leaves a line in the
  // host's prints, so the script's author can see it.
  std::uint32_t count = read_count(L, index).value_or(1);
  if (count > kMaxOrdnances) {
    host.prints.push_back(
        kq::format("{}: {} ordnances asked, {} made", native, count, kMaxOrdnances));
    count = kMaxOrdnances;
  }
  return count;
}

// The host's random state, one step of the linear congruential rule, as a number in [0, 1).
float next_random(HostContext& host) {
  host.random_state = host.random_state * 1664525u + 1013904223u;
  // The shift leaves the top 24 bits of a 32-bit state, which a float holds exactly. The largest
  // result is therefore just under 1; converting all 32 bits could round up to 1.
  return static_cast<float>(host.random_state >> 8) * 0x1p-24f;
}

int cone_spawn(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5, 6, 7, 8, 9, 10})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  auto at = position_args(L, 2), dir = position_args(L, 5);
  if (!what || !at || !dir) return no_values(L);
  Position d = *dir;
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A direction of almost no length has no axis to build a cone around, so nothing is made and the
  // random state does not advance.
  if (!(length > 0.000001f)) return no_values(L);
  for (auto& c : d) c /= length;
  auto half = read_f32(L, 8);
  // The half angle comes in degrees. Without it the cosine is 1 and the cone shrinks to its axis,
  // so every ordnance flies along `d`.
  float c = half ? std::cos(*half * kRadiansPerDegree) : 1.0f;
  std::uint32_t count = capped_count(L, host, 9, "Airstrike.ConeSpawn");
  float speed = read_f32(L, 10).value_or(0.0f);
  Position u{-d[2], 0, d[0]};
  float ul = std::sqrt(u[0] * u[0] + u[2] * u[2]);
  // `u` is the horizontal direction at right angles to `d`. It vanishes when `d` is vertical, and
  // the x axis stands in for it. For d = (0, -1, 0) this gives u = (1, 0, 0) and, from the cross
  // product below, v = (0, 0, 1).
  u = ul > 0.000001f ? Position{u[0] / ul, 0, u[2] / ul} : Position{1, 0, 0};
  Position v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
  for (std::uint32_t n = 0; n < count; ++n) {
    // The two draws are separate statements, which fixes their order: the first sets the tilt from
    // the axis, the second the turn around it. Swapping them changes the pattern that a given
    // random state produces.
    float r1 = next_random(host);
    float r2 = next_random(host);
    // The cosine is drawn evenly, not the angle, which spreads directions evenly over the cap
    // instead of crowding them at its centre. With a half angle of 60 degrees c is 0.5, and r1 =
    // 0.5 gives 0.75, a tilt of about 41 degrees.
    float cos_t = 1.0f - r1 * (1.0f - c);
    // Rounding can push the difference slightly below 0, and the square root would then be NaN.
    float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    float phi = r2 * 6.2831855f;
    float cp = std::cos(phi), sp = std::sin(phi);
    Position w{};
    for (size_t i = 0; i < 3; ++i) w[i] = ((u[i] * cp + v[i] * sp) * sin_t + d[i] * cos_t) * speed;
    // The name is copied, not moved, because each pass of the loop needs it again.
    make_ordnance(host, {ordnance(*what, *at, OrdnanceLaunch::Kind::Velocity, w)});
  }
  return no_values(L);
}

int spawn_carpet_bomb_line(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {1, 2, 3, 4, 7, 8})) return refuse_non_finite(L, bad);
  auto at = position_args(L, 1);
  if (!at) return no_values(L);
  // The heading is in radians, unlike the cone's half angle in degrees; 0 runs the line along +z.
  float heading = read_f32(L, 4).value_or(0.0f);
  auto owner = read_guid(L, 5);
  std::uint32_t count = capped_count(L, host, 7, "Airstrike.SpawnCarpetBombLine");
  float spacing = read_f32(L, 8).value_or(0.0f);
  float s = std::sin(heading), c = std::cos(heading);
  for (std::uint32_t i = 0; i < count; ++i) {
    float step = static_cast<float>(i) * spacing;
    Position p{(*at)[0] + s * step, (*at)[1], (*at)[2] + c * step};
    make_ordnance(host, {ordnance("Carpet Bomb Projectile", p, OrdnanceLaunch::Kind::Along,
                                  {0, -1, 0}, {}, owner)});
  }
  // The end lies one spacing beyond the last bomb, so a following line can start there without
  // doubling a bomb. Three bombs 10 apart from z = 0 with heading 0 fall at 0, 10 and 20, and the
  // end is 30.
  float end = spacing * static_cast<float>(count);
  // The script gets the end as x, z, y, with the height last, although it passed the start as x,
  // y, z.
  lua_pushnumber(L, (*at)[0] + s * end);
  lua_pushnumber(L, (*at)[2] + c * end);
  lua_pushnumber(L, (*at)[1]);
  return native_ok(L, 3);
}

int spawn_directed_object(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5, 6, 7})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  auto at = position_args(L, 2), dir = position_args(L, 5);
  if (!what || !at || !dir) return one_nil(L);
  Guid g = take_spawn_guid(host);
  insert_script_object(host, g, new_object_record(*what, *at));
  push_request(host, request::DirectedEffect{g, std::move(*what), *at, *dir});
  return one_guid(L, g);
}

int equip_designator(lua_State* L, HostContext& host) {
  auto who = read_guid(L, 1);
  auto kind = read_text(L, 2);
  if (!who || !kind) return one_nil(L);
  Guid g = take_spawn_guid(host);
  Position at{};
  // A holder without a record is no error: the designator's record is then placed at the origin.
  if (auto* r = find_record(host, who)) at = r->position;
  insert_script_object(host, g, new_object_record(*kind, at));
  Guid listed = virtual_object_by_name(host, *kind);
  host.held_items.item_entry[g] = {*who, listed, 1};
  host.held_items.items_of[*who].push_back(g);
  // There is one current designator per holder, so equipping again replaces this entry, while
  // `items_of` keeps both guids.
  host.designators[*who] = g;
  push_request(host, request::EquipDesignator{*who, g, std::move(*kind)});
  return one_guid(L, g);
}

int find_designator_owner(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  // An unreadable guid and an unlisted one both end at `end()`, so one test below gives nil for
  // either.
  auto it = g ? host.designator_owners.find(*g) : host.designator_owners.end();
  return it == host.designator_owners.end() ? one_nil(L) : one_guid(L, it->second);
}

int remove_designator(lua_State* L, HostContext& host) {
  auto who = read_guid(L, 1);
  if (!who) return no_values(L);
  host.designators.erase(*who);
  // The request goes out even when no designator was recorded for this holder.
  push_request(host, request::RemoveDesignator{*who});
  return no_values(L);
}

int refill_designator(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto it = g ? host.held_items.item_entry.find(*g) : host.held_items.item_entry.end();
  if (it == host.held_items.item_entry.end()) return no_values(L);
  // Only an empty reserve is raised, so a larger one is not lowered. The request is sent in either
  // case, as long as the item's weapon name is found.
  if (it->second.reserve == 0) it->second.reserve = 1;
  if (auto name = held_weapon_name(host, *g))
    push_request(host, request::Reserve{it->second.holder, std::move(*name), 1});
  return no_values(L);
}

constexpr NativeEntry kAirstrike[] = {
    {"Flyby", flyby},
    {"SpawnOrdnance", spawn_ordnance},
    {"SpawnTargettedOrdnance", spawn_targetted_ordnance},
    {"ConeSpawn", cone_spawn},
    {"SpawnCarpetBombLine", spawn_carpet_bomb_line},
    {"SpawnDirectedObject", spawn_directed_object},
    {"EquipDesignator", equip_designator},
    {"FindDesignatorOwner", find_designator_owner},
    {"RemoveDesignator", remove_designator},
    {"RefillDesignator", refill_designator},
};

}  // namespace

std::span<const NativeEntry> airstrike_natives() { return kAirstrike; }

}  // namespace kq::game::api
