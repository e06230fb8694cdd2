/*
 * Answers the event code's questions from a HostContext: lookups by guid, geometry tests for sight
 * and boundaries, and label matching by hash. ContextEventWorld keeps a reference to the context,
 * which must outlive it, and only reads from it; update_awake_flags is the one function here that
 * writes to the host. Label text goes through parse_label_expression and terms_hold, whether it is
 * tested against the whole object table or one object's hashes. read_object_filter sits on top,
 * turning a Lua value into a list of guids with the help of an EventWorld.
 */
#include "kq-game/events/event_world.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"

namespace kq::game {

std::optional<Position> ContextEventWorld::object_position(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return std::nullopt;
  return it->second.position;
}

bool ContextEventWorld::object_alive(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  return it != host_.objects.end() && it->second.alive;
}

// An empty result means either that the object is unknown or that it rides nothing; callers cannot
// tell the two apart.
std::optional<std::uint32_t> ContextEventWorld::object_vehicle(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return std::nullopt;
  return it->second.rides;
}

std::optional<std::uint32_t> ContextEventWorld::player_guid() const { return host_.player_character; }

bool ContextEventWorld::object_ready(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  return it != host_.objects.end() && it->second.ready;
}

// A rider is placed where its vehicle is, falling back to its own position when the vehicle is not
// in the table. Only one level is followed: a vehicle that itself rides something still gives its
// own position.
std::optional<Position> ContextEventWorld::seated_position(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return std::nullopt;
  if (it->second.rides) {
    if (auto v = host_.objects.find(*it->second.rides); v != host_.objects.end()) {
      return v->second.position;
    }
  }
  return it->second.position;
}

namespace {

using Vec = std::array<double, 3>;
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The unit vector, or none when the length is zero, infinite or not a number.
std::optional<Vec> normalised(const Vec& v) {
  double length = std::sqrt(dot(v, v));
  // Written as a negated comparison so that a NaN length is rejected as well.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return Vec{v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

bool in_view_cone(const PlayerView& view, const Position& point) {
  auto f = normalised({view.forward[0], view.forward[1], view.forward[2]});
  if (!f) return false;
  Vec r{static_cast<double>(point[0]) - view.eye[0], static_cast<double>(point[1]) - view.eye[1],
        static_cast<double>(point[2]) - view.eye[2]};
  double t = dot(r, *f);
  // t is the depth along the view direction. The negated tests here and below also turn away NaN
  // coordinates.
  if (!(t > 0)) return false;
  if (!(std::sqrt(dot(r, r)) <= view.range)) return false;
  // A horizontal vector at right angles to the view. Looking straight up or down makes it zero,
  // and the x axis then stands in so that the up vector can still be formed.
  Vec right = normalised({-(*f)[2], 0, (*f)[0]}).value_or(Vec{1, 0, 0});
  Vec up{right[1] * (*f)[2] - right[2] * (*f)[1], right[2] * (*f)[0] - right[0] * (*f)[2],
         right[0] * (*f)[1] - right[1] * (*f)[0]};
  // Half the height of the view at depth t, so fov is the full vertical angle in radians. At depth
  // 10 with a right-angle fov, h is 10, and an aspect of 1.5 allows 15 to either side.
  double h = t * std::tan(static_cast<double>(view.fov) * 0.5);
  return std::abs(dot(r, up)) <= h && std::abs(dot(r, right)) <= h * view.aspect;
}

// Returns 2 when there is no view to judge by, 1 when visible and 0 otherwise. The position tested
// is the vehicle's for a rider, but the hidden flag and the not_visible entry are the object's
// own.
int ContextEventWorld::object_visible(std::uint32_t guid) const {
  if (!host_.player_view) return 2;
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return 0;
  auto p = seated_position(guid);
  // A NaN height is no height above the floor either.
  if (it->second.hidden || !p || !((*p)[1] > -1000.0f)) return 0;
  if (!in_view_cone(*host_.player_view, *p)) return 0;
  if (host_.not_visible.contains(guid)) return 0;
  return 1;
}

bool point_in_polygon(std::span<const std::pair<float, float>> polygon, double a, double b) {
  bool inside = false;
  size_t n = polygon.size();
  // j trails i by one and starts at the last point, which closes the polygon. The test on n keeps
  // an empty polygon from wrapping to a huge index.
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    double ai = polygon[i].first, bi = polygon[i].second;
    double aj = polygon[j].first, bj = polygon[j].second;
    // The first comparison is half-open, so a vertex shared by two edges is not counted twice, and
    // level edges are skipped before the division by bj - bi. For the square from (0,0) to (4,4)
    // and the point (2,1), only the edge at a = 4 lies beyond the point, giving one flip and so
    // inside.
    if ((b < bi) != (b < bj) && a < (b - bi) * (aj - ai) / (bj - bi) + ai) inside = !inside;
  }
  return inside;
}

int ContextEventWorld::inside_boundary(std::uint32_t object, std::uint32_t boundary) const {
  auto poly = host_.boundary_polygons.find(boundary);
  auto b = host_.objects.find(boundary);
  auto p = seated_position(object);
  // 2 means unknown: the polygon, the boundary object or the tested object is missing. Callers
  // must not read it as outside.
  if (poly == host_.boundary_polygons.end() || b == host_.objects.end() || !p) return 2;
  double dx = (*p)[0] - b->second.position[0];
  double dz = (*p)[2] - b->second.position[2];
  double theta = b->second.yaw;
  double c = std::cos(theta), s = std::sin(theta);
  // Polygon points are relative to the boundary object, so the offset is turned by its yaw before
  // the test. With a yaw of a quarter turn, the offset (3, 0) becomes (0, 3). Height is ignored.
  return point_in_polygon(poly->second, dx * c - dz * s, dx * s + dz * c) ? 1 : 0;
}

void update_awake_flags(HostContext& host) {
  // Taken and cleared before the early returns, so exemptions last for one call even when there is
  // no player character.
  auto exempt = std::exchange(host.awake_exempt, {});
  if (!host.player_character) return;
  auto player = host.objects.find(*host.player_character);
  if (player == host.objects.end()) return;
  const Position hero = player->second.position;
  const auto vehicle = player->second.rides;
  for (auto& [guid, r] : host.objects) {
    if (guid >= 0x30000000u && guid <= 0x3FFFFFFFu) continue;
    // `vehicle` is an optional; when the player rides nothing it is empty and equals no guid.
    if (guid == *host.player_character || guid == vehicle) continue;
    if (host.held_items.item_entry.contains(guid)) continue;
    if (std::find(exempt.begin(), exempt.end(), guid) != exempt.end()) continue;
    double dx = r.position[0] - hero[0], dy = r.position[1] - hero[1], dz = r.position[2] - hero[2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The gap between 155 and 165 keeps an object near the limit from switching back and forth. At
    // 160 an awake object stays awake and a sleeping one stays asleep.
    if (d > 165 && r.awake) r.awake = false;
    else if (d <= 155 && !r.awake) r.awake = true;
  }
}

// "guard && !boss" gives two terms, the hash of "guard" and the negated hash of "boss". Empty
// pieces, as after a trailing "&&", are dropped, but a lone "!" is kept as a negated term. Only
// one leading "!" is removed.
std::vector<LabelTerm> parse_label_expression(std::string_view text) {
  std::vector<LabelTerm> terms;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("&&", start);
    std::string_view term = trim_ascii(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    bool negated = false;
    if (term.starts_with("!")) {
      negated = true;
      term = trim_ascii(term.substr(1));
    }
    // An empty expression has no terms and so selects every object.
    if (!term.empty() || negated) terms.push_back({assets::hash_name(term), negated});
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return terms;
}

static bool terms_hold(const std::vector<LabelTerm>& terms, std::span<const std::uint32_t> hashes) {
  for (const auto& t : terms) {
    bool has = std::find(hashes.begin(), hashes.end(), t.hash) != hashes.end();
    // A plain term fails when its hash is absent and a negated one when it is present. All terms
    // must hold, and an empty list holds for any object.
    if (has == t.negated) return false;
  }
  return true;
}

bool tag_expression_match(std::string_view expression, std::span<const std::uint32_t> hashes) {
  return terms_hold(parse_label_expression(expression), hashes);
}

// Letter case is ignored. "walk.*" compares "walk" with the part of the name before its first dot,
// so it accepts "walk.fast" and also plain "walk".
bool state_pattern_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*") return true;
  if (pattern.size() >= 2 && pattern.ends_with(".*")) {
    std::string_view rest = pattern.substr(0, pattern.size() - 2);
    std::string_view head = name.substr(0, name.find('.'));
    if (kq::ascii_iequals(rest, head)) return true;
  }
  return kq::ascii_iequals(pattern, name);
}

std::vector<std::uint32_t> ContextEventWorld::objects_by_label(std::string_view text) const {
  auto terms = parse_label_expression(text);
  std::vector<std::uint32_t> out;
  std::vector<std::uint32_t> hashes;  // one buffer for every object's hashes
  for (const auto& [guid, record] : host_.objects) {
    // Labels are stored both as ready hashes and as text, so the two are merged before testing.
    // The object's name is left out here, unlike in name_hashes.
    hashes.assign(record.label_hashes.begin(), record.label_hashes.end());
    for (const auto& l : record.labels) hashes.push_back(assets::hash_name(l));
    if (terms_hold(terms, hashes)) out.push_back(guid);
  }
  return out;  // the map's order is ascending
}

std::optional<std::string> ContextEventWorld::game_state_name() const {
  if (host_.game_state.empty()) return std::nullopt;
  return host_.game_state;
}

std::optional<std::uint32_t> ContextEventWorld::object_by_name(std::string_view text) const {
  // The world's own names take precedence over host_.names, whose lookup uses a lower-case key.
  if (auto g = world_guid_by_name(host_, text)) return g;
  auto it = host_.names.find(kq::ascii_lower(text));
  if (it == host_.names.end()) return std::nullopt;
  return it->second;
}

std::pair<int, std::uint32_t> ContextEventWorld::winch_state(std::uint32_t cargo) const {
  auto it = host_.winch.find(cargo);
  if (it == host_.winch.end()) return {2, 0};
  if (it->second.first) return {1, it->second.second};
  return {0, 0};
}

bool ContextEventWorld::seat_flag(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  return it != host_.objects.end() && it->second.seat_flag;
}

// The result for an unknown object is empty, which still satisfies an expression made only of
// negated terms.
std::vector<std::uint32_t> ContextEventWorld::name_hashes(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return {};
  std::vector<std::uint32_t> out{assets::hash_name(it->second.name)};
  out.insert(out.end(), it->second.label_hashes.begin(), it->second.label_hashes.end());
  for (const auto& l : it->second.labels) out.push_back(assets::hash_name(l));
  return out;
}

std::optional<float> ContextEventWorld::object_health(std::uint32_t guid) const {
  auto it = host_.objects.find(guid);
  if (it == host_.objects.end()) return std::nullopt;
  return it->second.health;
}

std::optional<double> ContextEventWorld::held_since(std::uint32_t control) const {
  auto it = host_.held.find(control);
  if (it == host_.held.end()) return std::nullopt;
  return it->second;
}

bool ContextEventWorld::action_complete(std::uint32_t guid) const {
  auto it = host_.action_complete.find(guid);
  return it != host_.action_complete.end() && it->second;
}

static void sort_unique(std::vector<std::uint32_t>& v) {
  std::sort(v.begin(), v.end());
  // std::unique removes only neighbouring duplicates, hence the sort before it.
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::vector<std::uint32_t> read_object_filter(lua_State* L, int table_index, int key,
                                              const EventWorld& world) {
  // Several returns below leave the fetched value on the stack and rely on this guard to restore
  // its level.
  StackGuard guard(L);
  // Made absolute because the pushes below would shift a relative index: with five items on the
  // stack, -1 becomes 5. Pseudo-indices are negative too, so they cannot be passed in.
  int t = table_index < 0 ? lua_gettop(L) + table_index + 1 : table_index;
  if (lua_type(L, t) != LUA_TTABLE) return {};
  lua_rawgeti(L, t, key);
  int v = lua_gettop(L);
  switch (lua_type(L, v)) {
    case LUA_TSTRING: {
      std::string text = *read_string(L, v);
      if (kq::ascii_iequals(text, "hero")) {
        if (auto p = world.player_guid()) return {*p};
        return {};
      }
      // Labels are tried before names, so a text that is both selects the labelled objects. "hero"
      // was settled above and reaches neither lookup, even without a player.
      auto labelled = world.objects_by_label(text);
      if (!labelled.empty()) return labelled;
      if (auto g = world.object_by_name(text)) return {*g};
      return {};
    }
    case LUA_TLIGHTUSERDATA:
    case LUA_TNUMBER: {
      if (auto g = read_guid(L, v)) return {*g};
      return {};
    }
    case LUA_TTABLE: break;
    default: return {};
  }
  std::vector<std::uint32_t> out;
  lua_pushliteral(L, "objs");
  lua_rawget(L, v);
  if (lua_type(L, -1) == LUA_TTABLE) {
    int objs = lua_gettop(L);
    for (int i = 1;; ++i) {
      lua_rawgeti(L, objs, i);
      // The list ends at its first nil, so entries after a gap are not read. Entries that are not
      // guids are skipped without ending it.
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      if (auto g = read_guid(L, -1)) out.push_back(*g);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "players");
  lua_rawget(L, v);
  if (lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1)) {
    if (auto p = world.player_guid()) out.push_back(*p);
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "label");
  lua_rawget(L, v);
  // Adds to the objects gathered so far. Unlike a plain string filter, this field has no fallback
  // to an object name.
  if (auto label = read_string(L, -1)) {
    auto labelled = world.objects_by_label(*label);
    out.insert(out.end(), labelled.begin(), labelled.end());
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "ex");
  lua_rawget(L, v);
  if (lua_type(L, -1) == LUA_TTABLE) {
    int ex = lua_gettop(L);
    std::vector<std::uint32_t> excluded;
    lua_pushnil(L);
    while (lua_next(L, ex) != 0) {
      // Drops the value, so the guid is read from the key: excluded objects are the keys of `ex`,
      // not its values. The key must stay on the stack unchanged, because lua_next continues from
      // it.
      lua_pop(L, 1);
      if (auto g = read_guid(L, -1)) excluded.push_back(*g);
    }
    // Runs after all the sources have been gathered, so `ex` can also remove the player or an
    // object listed in `objs`.
    std::erase_if(out, [&](std::uint32_t g) {
      return std::find(excluded.begin(), excluded.end(), g) != excluded.end();
    });
  }
  lua_pop(L, 1);
  sort_unique(out);
  return out;
}

}  // namespace kq::game
