// The `Object` table: the scripts' view of any scripted object over the host's cached table.
// Queries answer from the table; commands update it first, then queue their request.
#include <algorithm>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/api/factions.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// Only the object equal to controlled_object can answer true, because the disguise is one value
// for the host.
int is_disguised(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  return one_bool(L, g && host.controlled_object == g && host.vehicle_disguise == 1);
}

// Gives three numbers, or no values at all for an unknown object, where the single-value getters
// give nil.
int get_position(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  if (!r) return no_values(L);
  push_position(L, r->position);
  return native_ok(L, 3);
}

int set_position(lua_State* L, HostContext& host) {
  // Runs before any other check, so a NaN or infinite coordinate fails the call even when the guid
  // is bad. A coordinate that is no number passes here and ends in the silent return below.
  if (int bad = first_non_finite(L, {2, 3, 4})) return refuse_non_finite(L, bad);
  auto g = read_guid(L, 1);
  auto x = read_f32(L, 2), y = read_f32(L, 3), z = read_f32(L, 4);
  if (!g || !x || !y || !z) return no_values(L);
  Position p{*x, *y, *z};
  // The cached record is optional: a guid without one still has its Move queued.
  if (auto* r = find_record(host, g)) r->position = p;
  push_request(host, request::Move{*g, p});
  return no_values(L);
}

int get_yaw(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return r ? one_number(L, r->yaw) : one_nil(L);
}

int set_yaw(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  auto g = read_guid(L, 1);
  auto yaw = read_f32(L, 2);
  if (!g || !yaw) return no_values(L);
  if (auto* r = find_record(host, g)) r->yaw = *yaw;
  push_request(host, request::Turn{*g, *yaw});
  return no_values(L);
}

// The target must have a record, because its position and yaw are copied from there. The moved
// object need not have one, and its two requests are queued either way.
int set_transform_to_object(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto target = guid_or_name(L, host, 2);
  if (!g || !target) return no_values(L);
  auto* t = find_record(host, target);
  if (!t) return no_values(L);
  Position p = t->position;
  float yaw = t->yaw;
  if (auto hardpoint = read_text(L, 3)) {
    // A hardpoint replaces only the position; the yaw stays the target's. When the hardpoint gives
    // no point, the target's own position is used.
    if (auto at = hardpoint_point(host, *target, assets::hash_name(*hardpoint))) p = *at;
  }
  if (auto* r = find_record(host, g)) {
    r->position = p;
    r->yaw = yaw;
  }
  push_request(host, request::Move{*g, p});
  push_request(host, request::Turn{*g, yaw});
  return no_values(L);
}

int hibernation_distance(lua_State* L, HostContext&) { return one_number(L, 155.0); }

int is_alive(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return one_bool(L, r && r->alive);
}

int is_awake(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return one_bool(L, r && r->awake);
}

// An unknown object gives nil, which keeps it apart from a known one with health 0.
int get_health(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return r ? one_number(L, r->health) : one_nil(L);
}

int get_max_health(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return r ? one_number(L, r->max_health) : one_nil(L);
}

int set_health(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  auto g = read_guid(L, 1);
  auto health = read_f32(L, 2);
  if (!g || !health) return no_values(L);
  // Writes the health alone: a value of 0 leaves the alive flag as it was, while kill sets both.
  if (auto* r = find_record(host, g)) r->health = *health;
  push_request(host, request::SetHealth{*g, *health});
  return no_values(L);
}

// Invincibility is a union of reasons: only the first reason and the last one removed change
// what the game is asked.
int set_invincible(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  // Only a real true switches it on. A number, a text or a missing argument counts as off and
  // removes the reason.
  bool on = lua_type(L, 2) == LUA_TBOOLEAN && lua_toboolean(L, 2);
  // A missing reason becomes the empty text, which is a reason like the others and must be removed
  // the same way.
  std::string reason = read_text(L, 3).value_or("");
  // Creates an empty set on first use, so an off call for a new guid finds nothing to erase and
  // queues nothing.
  auto& reasons = host.invincibility[*g];
  bool was_empty = reasons.empty();
  if (on)
    reasons.insert(std::move(reason));
  else
    reasons.erase(reason);
  // Adding "a", adding "b", removing "a" and removing "b" queues a request at the first and fourth
  // calls only, because the set is not empty in between.
  if (was_empty && !reasons.empty())
    push_request(host, request::Invincible{*g, true});
  else if (!was_empty && reasons.empty())
    push_request(host, request::Invincible{*g, false});
  return no_values(L);
}

int kill(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  // Updating the record at once lets a later IsAlive or GetHealth in the same script answer false
  // and 0, without waiting for the queued request.
  if (auto* r = find_record(host, g)) {
    r->alive = false;
    r->health = 0;
  }
  push_request(host, request::Kill{*g});
  return no_values(L);
}

// Drops the guid from the object table and from the held items, so queries stop finding it at
// once. It is also noted in removed_objects and queued when no record existed.
int remove(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  host.objects.erase(*g);
  remove_held_item(host.held_items, *g);
  host.removed_objects.push_back(*g);
  push_request(host, request::Remove{*g});
  return no_values(L);
}

int open_gate(lua_State* L, HostContext& host) {
  if (auto g = guid_or_name(L, host, 1)) push_request(host, request::OpenGate{*g});
  return no_values(L);
}

int close_gate(lua_State* L, HostContext& host) {
  if (auto g = guid_or_name(L, host, 1)) push_request(host, request::CloseGate{*g});
  return no_values(L);
}

int get_parent(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return one_nil(L);
  // Held items are tried first: a weapon's parent is the object it was listed from, not the person
  // holding it.
  if (auto held = host.held_items.item_entry.find(*g); held != host.held_items.item_entry.end()) {
    return one_guid(L, held->second.listed);
  }
  auto* r = find_record(host, g);
  if (!r) return one_nil(L);
  const std::string& name = r->name;
  // Only a name that starts with an ASCII capital and has no underscore leads to a parent: "Tank"
  // passes, while "tank" and "Tank_01" give nil.
  if (name.empty() || name[0] < 'A' || name[0] > 'Z' || name.find('_') != std::string::npos) {
    return one_nil(L);
  }
  // A virtual object is itself what this method hands out as a parent, so it has none of its own.
  for (const auto& [_, v] : host.virtual_objects) {
    if (v == *g) return one_nil(L);
  }
  std::string copy = name;  // the insertion below may move the record
  return one_guid(L, virtual_object_by_name(host, copy));
}

int get_distance_from(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return one_nil(L);
  std::optional<Position> other;
  auto x = read_f32(L, 2), y = read_f32(L, 3), z = read_f32(L, 4);
  // Coordinates are used only when at least four arguments are given and all three are numbers;
  // otherwise argument 2 is read as a guid.
  if (arg_count(L) >= 4 && x && y && z) {
    other = Position{*x, *y, *z};
  } else if (auto o = read_guid(L, 2)) {
    other = object_position_by_guid(host, *o);
  }
  auto mine = object_position_by_guid(host, *g);
  if (!mine || !other) return one_nil(L);
  double dx = (*mine)[0] - (*other)[0], dy = (*mine)[1] - (*other)[1],
         dz = (*mine)[2] - (*other)[2];
  // Straight-line distance over all three axes: differences of 3, 4 and 0 give 5.
  return one_number(L, std::sqrt(dx * dx + dy * dy + dz * dz));
}

int is_player_controlled(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  // The positive answer is the number 1 and the negative one nil. A 0 would count as true in a Lua
  // condition.
  return r && r->player_controlled ? one_number(L, 1) : one_nil(L);
}

int has_label(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  auto label = read_text(L, 2);
  if (!r || !label) return one_bool(L, false);
  LabelMatchTerm term{assets::hash_name(*label), false};
  // The label is matched as a hash, through a list of one term. An unknown object or a label that
  // is no text answers false.
  return one_bool(L, record_matches_labels(*r, {&term, 1}));
}

int add_label(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  auto label = read_text(L, 2);
  // The exact text is compared first, so adding the same label twice keeps one entry.
  if (r && label && std::find(r->labels.begin(), r->labels.end(), *label) == r->labels.end()) {
    r->labels.push_back(std::move(*label));
  }
  return no_values(L);
}

int remove_label(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  auto label = read_text(L, 2);
  if (r && label) {
    // A record holds labels both as text and as hashes, and a weapon made by SetAllWeapons gets
    // its class labels as hashes only. Both lists must be cleared for the label to be gone.
    std::erase(r->labels, *label);
    std::erase(r->label_hashes, assets::hash_name(*label));
  }
  return no_values(L);
}

int get_name(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (auto* r = find_record(host, g)) return one_text(L, r->name);
  if (g) {
    // A guid without a record may be the hash of a faction name. It is then returned unchanged as
    // a number, not as the faction's text.
    for (auto name : kFactionNames) {
      if (assets::hash_name(name) == *g) return one_number(L, *g);
    }
  }
  return one_nil(L);
}

// Returns the same stored name as GetName, but without the faction fallback.
int get_localized_name(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return r ? one_text(L, r->name) : one_nil(L);
}

int in_seat(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return one_bool(L, r && r->rides);
}

int attach_cargo_to_winch(lua_State* L, HostContext& host) {
  auto cargo = read_guid(L, 1), carrier = read_guid(L, 2);
  if (!cargo || !carrier) return no_values(L);
  // The pair holds an attached flag and the carrier. Attaching again overwrites the earlier
  // carrier.
  host.winch[*cargo] = {true, *carrier};
  push_request(host, request::Winch{*cargo, *carrier});
  return no_values(L);
}

int detach_cargo_from_winch(lua_State* L, HostContext& host) {
  auto cargo = read_guid(L, 1);
  if (!cargo) return no_values(L);
  auto it = host.winch.find(*cargo);
  // Only an attached cargo can be released, so a second detach queues nothing.
  if (it == host.winch.end() || !it->second.first) return no_values(L);
  // The entry stays with its flag cleared, which is why IsWinched tests the flag as well as the
  // entry's presence.
  it->second.first = false;
  push_request(host, request::Winch{*cargo, std::nullopt});
  return no_values(L);
}

int is_winched(lua_State* L, HostContext& host) {
  auto cargo = read_guid(L, 1);
  auto it = cargo ? host.winch.find(*cargo) : host.winch.end();
  return one_bool(L, it != host.winch.end() && it->second.first);
}

constexpr NativeEntry kFirst[] = {
    {"IsDisguised", is_disguised},
    {"GetPosition", get_position},
    {"SetPosition", set_position},
    {"GetYaw", get_yaw},
    {"IsAttached", shared_false},
    {"SetTransformToObject", set_transform_to_object},
    {"GetHibernationDistance", hibernation_distance},
    {"SetYaw", set_yaw},
    {"IsAlive", is_alive},
    {"IsAwake", is_awake},
    {"GetHealth", get_health},
    {"GetMaxHealth", get_max_health},
    {"SetHealth", set_health},
    {"SetInvincible", set_invincible},
    {"Kill", kill},
    {"Remove", remove},
    {"OpenGate", open_gate},
    {"CloseGate", close_gate},
    {"GetParent", get_parent},
};

constexpr NativeEntry kSecond[] = {
    {"GetDistanceFrom", get_distance_from},
    {"IsPlayerControlled", is_player_controlled},
    {"HasLabel", has_label},
    {"AddLabel", add_label},
    {"RemoveLabel", remove_label},
    {"GetName", get_name},
    {"AttachCargoToWinch", attach_cargo_to_winch},
    {"DetachCargoFromWinch", detach_cargo_from_winch},
    {"IsWinched", is_winched},
    {"SetWinchState", shared_nothing},
    {"GetLocalizedName", get_localized_name},
    {"InSeat", in_seat},
};

}  // namespace

// The names are split over two arrays with no name in both, so a caller needs both spans to get
// the full set.
std::span<const NativeEntry> object_natives() { return kFirst; }
std::span<const NativeEntry> object_more_natives() { return kSecond; }

}  // namespace kq::game::api
