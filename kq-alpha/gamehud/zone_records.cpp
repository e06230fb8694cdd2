/*
 * Turns raw inputs from layers, Lua tables and GUI widgets into small plain values for the HUD.
 * The Lua readers use raw access and pop what they push, so scripts' metamethods do not run and
 * the stack keeps its height. Radar regions take two stages: keep_layer_regions fills the shape
 * and placement maps, and resolve_radar_region later joins a script entry to them by guid. Input
 * that cannot be used mostly gives an empty optional or a skipped element, not an error.
 */
#include "kq-alpha/gamehud/zone_records.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/gamehud/hud_regions.hpp"
#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {
namespace {

// Makes a relative index absolute so that it survives later pushes: with five values on the stack,
// -1 becomes 5. Pseudo-indices, at or below LUA_REGISTRYINDEX, pass through unchanged.
int absolute(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Pushes t[key] without metamethods.
void raw_field(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, table);
}

// Accepts numeric strings too, since lua_isnumber does. Fractions, infinities and NaN give none,
// and the 9.2e18 limit lies just under 2^63, which keeps the cast to a 64-bit integer defined.
std::optional<std::int64_t> integer_at(lua_State* L, int table, int i) {
  lua_rawgeti(L, table, i);
  std::optional<std::int64_t> out;
  if (lua_isnumber(L, -1)) {
    const double v = lua_tonumber(L, -1);
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18) out = static_cast<std::int64_t>(v);
  }
  lua_pop(L, 1);
  return out;
}

// A string or a number in Lua's own text form.
std::optional<std::string> string_at(lua_State* L, int table, int i) {
  lua_rawgeti(L, table, i);
  std::optional<std::string> out;
  if (lua_isstring(L, -1)) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);  // converts only this copy of the value
    out = std::string(s, len);
  }
  lua_pop(L, 1);
  return out;
}

// `read` receives the absolute index of the element's table and must leave the stack as it found
// it, because the pop after it removes exactly that table. A value that is not a table gives an
// empty list.
template <class T, class Read>
std::vector<T> read_list(lua_State* L, int index, Read read) {
  std::vector<T> out;
  index = absolute(L, index);
  if (!lua_istable(L, index)) return out;
  const int n = static_cast<int>(lua_objlen(L, index));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    if (lua_istable(L, -1)) {
      if (auto v = read(lua_gettop(L))) out.push_back(std::move(*v));
    }
    lua_pop(L, 1);
  }
  return out;
}

constexpr std::array<std::string_view, 5> kWeaponPictures = {
    "weapons_m4", "weapons_rpg", "weapons_grenade_launcher_2", "explosives_c4_detonator", "support_artillery"};

}  // namespace

// A missing `PopulationDensity` row does not reject the zone; its words stay zero. Only a shape
// that cannot be built gives none.
std::optional<TrafficZoneRecord> build_traffic_zone(std::uint32_t entity, const TrafficZoneInputs& in) {
  TrafficZoneRecord z;
  if (auto row = in.rows.find(entity); row != in.rows.end()) {
    for (std::size_t i = 0; i < 6; ++i) {
      const auto& off = in.fields[i];
      // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap and pass the
      // check. With a 24-byte row, offset 20 is read and offset 21 is not.
      if (off && std::uint64_t{*off} + 4 <= row->second.size()) {
        z.values[i] = assets::load_le32(row->second.data() + *off);
      }
    }
  }
  const RegionShapeMaps maps{in.transforms, in.shape_names, in.names, in.source};
  auto shape = build_region_shape(entity, maps);
  if (!shape) return std::nullopt;
  z.polygon = std::move(shape->outline);
  z.name = std::move(shape->name);
  z.entity = entity;
  z.layer_number = in.layer_number;
  z.layer_flag = in.layer_flag;
  return z;
}

bool point_in_polygon_xz(float px, float pz, const TrafficZoneRecord& zone) {
  // The world's region test is the same even-odd rule.
  return engine::outline_contains(zone.polygon, px, pz);
}

void keep_layer_regions(const std::map<std::string, std::vector<game::LayerObject>>& layers, RegionShapes& shapes,
                        RegionPlacements& placements) {
  for (const auto& [_, objects] : layers) {
    for (const auto& o : objects) {
      // Both maps are written together for each accepted object, so a guid found in one has its
      // partner in the other.
      if (!o.guid || !o.region) continue;
      std::vector<WorldXZ> outline;
      outline.reserve(o.region->size());
      for (const auto& [x, z] : *o.region) outline.push_back({x, z});
      shapes.insert_or_assign(*o.guid, std::move(outline));
      placements.insert_or_assign(*o.guid, RegionPlacement{o.position[0], o.position[2], o.yaw});
    }
  }
}

std::optional<RadarRegionEntry> read_radar_region_entry(lua_State* L, int index) {
  index = absolute(L, index);
  if (!lua_istable(L, index)) return std::nullopt;
  RadarRegionEntry e;
  raw_field(L, index, "uGuid");
  // The type is kept because it is needed after the pop: a wrong type rejects the whole entry,
  // while a right type whose guid cannot be read leaves `guid` empty and the entry valid.
  const int guid_type = lua_type(L, -1);
  if (guid_type == LUA_TLIGHTUSERDATA || guid_type == LUA_TNUMBER) e.guid = game::read_guid(L, -1);
  lua_pop(L, 1);
  if (guid_type != LUA_TLIGHTUSERDATA && guid_type != LUA_TNUMBER) return std::nullopt;
  raw_field(L, index, "sColor");
  const bool has_colour = lua_type(L, -1) == LUA_TSTRING;
  if (has_colour) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    e.colour.assign(s, len);
  }
  lua_pop(L, 1);
  raw_field(L, index, "nAlpha");
  // Checks the exact type, so a numeric string is refused here, unlike in integer_at.
  const bool has_alpha = lua_type(L, -1) == LUA_TNUMBER;
  if (has_alpha) e.alpha = lua_tonumber(L, -1);
  lua_pop(L, 1);
  if (!has_colour || !has_alpha) return std::nullopt;
  raw_field(L, index, "bInvert");
  e.invert = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
  lua_pop(L, 1);
  return e;
}

// Gives none for an entry without a guid, a guid absent from either map or a colour that is not
// hexadecimal. A colour value of 0xFF8000 splits into red 1.0, green about 0.5 and blue 0.
std::optional<RadarRegion> resolve_radar_region(const RadarRegionEntry& entry, const RegionShapes& shapes,
                                                const RegionPlacements& placements) {
  if (!entry.guid) return std::nullopt;
  auto shape = shapes.find(*entry.guid);
  auto place = placements.find(*entry.guid);
  if (shape == shapes.end() || place == placements.end()) return std::nullopt;
  auto c = kq::parse_hex_u32(entry.colour);
  if (!c) return std::nullopt;
  const float red = static_cast<float>((*c >> 16) & 255) / 255.0f;
  const float green = static_cast<float>((*c >> 8) & 255) / 255.0f;
  const float blue = static_cast<float>(*c & 255) / 255.0f;
  auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  RadarRegion r;
  r.fill = {red, green, blue, unit(entry.alpha / 100)};
  // The outline is twice as opaque as the fill, up to full: alpha 30 gives 0.3 and 0.6, alpha 60
  // gives 0.6 and 1.0.
  r.outline = {red, green, blue, unit(2 * entry.alpha / 100)};
  r.invert = entry.invert;
  const auto [X, Z, h] = place->second;
  const float ch = std::cos(h), sh = std::sin(h);
  // Turns the local point by the heading, then moves it to the placement. With a heading of a
  // quarter turn, local (1, 0) lands at (X, Z - 1).
  for (const auto& [x, z] : shape->second) r.points.push_back({X + ch * x + sh * z, Z - sh * x + ch * z});
  return r;
}

// Matches the two markers anywhere in the name, not just at its start, and with case taken into
// account.
bool radar_layer_kept(std::string_view layer_name) {
  return layer_name.find("vz_hidden") == std::string_view::npos &&
         layer_name.find("vz_state_") == std::string_view::npos;
}

std::vector<DialogChoice> read_dialog_choices(lua_State* L, int index) {
  return read_list<DialogChoice>(L, index, [L](int t) -> std::optional<DialogChoice> {
    auto n = integer_at(L, t, 1);
    auto s = string_at(L, t, 2);
    if (!n || !s) return std::nullopt;
    return DialogChoice{*n, std::move(*s)};
  });
}

std::vector<LtiCall> read_lti_calls(lua_State* L, int index) {
  return read_list<LtiCall>(L, index, [L](int t) -> std::optional<LtiCall> {
    auto a = string_at(L, t, 1);
    auto b = string_at(L, t, 2);
    if (!a || !b) return std::nullopt;
    return LtiCall{std::move(*a), std::move(*b)};
  });
}

// The order of the tests matters: an override count wins over the kind and reports a clip of 0 and
// a store of -1.
AmmoValues ammo_values(const AmmoInputs& in) {
  if (in.override_count) return {0, in.e, -1, in.explosives, 0};
  if (in.kind == 0) return {in.clip_size, in.current, in.stored, in.explosives, 0};
  if (in.kind == 1) {
    // c + 4 wraps to 0 at the top of the range; that count has no rockets in store.
    const std::uint32_t m = kq::wrapping_add(in.c, 4);
    // What is left of the current group of m rockets: with c = 6 and b = 23, m is 10 and 10 - 3 =
    // 7 are stored. When b is a multiple of m the result is a full m, not 0.
    const std::int64_t stored = m == 0 ? 0 : std::int64_t{kq::wrapping_sub(m, in.b % m)};
    return {1, 1, stored, in.explosives, 0};
  }
  if (in.launcher) return {6, in.launcher->first, in.launcher->second, in.explosives, 0};
  return {6, 0, 0, in.explosives, 0};
}

std::optional<std::string> describe_fullscreen_widget(const game::gui::GuiRuntime& rt, std::uint32_t id,
                                                      std::size_t position, std::size_t count) {
  const auto* w = game::gui::find_widget(rt, id);
  if (!w || !w->fullscreen) return std::nullopt;
  return kq::format("{} {} at {}/{} alpha {}", id, game::gui::widget_kind_name(w->kind), position, count,
                    kq::float_display(w->colour[3]));
}

// Walks from the picture up to its root and notes each widget whose own state can keep the picture
// from showing; with no such note the picture counts as shown. The picture name is compared
// without regard to ASCII case.
std::optional<std::string> describe_gun_box(const game::gui::GuiRuntime& rt, std::uint32_t id) {
  const auto* w = game::gui::find_widget(rt, id);
  if (!w || !w->texture) return std::nullopt;
  const bool weapon = std::any_of(kWeaponPictures.begin(), kWeaponPictures.end(),
                                  [&](std::string_view p) { return kq::ascii_iequals(*w->texture, p); });
  if (!weapon) return std::nullopt;
  std::vector<std::string> entries;
  std::uint32_t c = id;
  for (int step = 0; step < 64; ++step) {
    const auto* cw = game::gui::find_widget(rt, c);
    // A parent link to a widget that no longer exists is itself noted as a reason, and the walk
    // cannot go further.
    if (!cw) {
      entries.push_back(kq::format("{} gone", c));
      break;
    }
    std::string flags;
    if (!cw->visible) flags += " hidden";
    if (cw->sleeping) flags += " asleep";
    if (cw->inactive) flags += " inactive";
    // Written as a negated comparison so that a NaN alpha counts as clear as well.
    if (!(cw->colour[3] > 0)) flags += " clear";
    if (!flags.empty()) entries.push_back(kq::format("{} {}{}", c, cw->name, flags));
    if (!cw->parent) break;
    c = *cw->parent;
  }
  std::string state = "shown";
  if (!entries.empty()) {
    state = "kept by ";
    for (std::size_t i = 0; i < entries.size(); ++i) state += (i ? ", " : "") + entries[i];
  }
  return kq::format("{} {} {}", id, *w->texture, state);
}

}  // namespace kq::alpha::gamehud
