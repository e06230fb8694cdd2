// The `Human` table and its `Inventory`: named actions, carrying, raw clips, weapons on or off,
// and each person's weapons as script objects of their own.
#include "kq-core/ascii.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// Marks the action as not complete before queuing it. The map takes a copy of the text first,
// because the request then moves the string away.
int do_action(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto action = read_text(L, 2);
  if (!g || !action) return no_values(L);
  host.human_actions[*g] = *action;
  host.action_complete[*g] = false;
  push_request(host, request::DoAction{*g, std::move(*action)});
  return no_values(L);
}

int is_carrying(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  return one_bool(L, g && host.carried.contains(*g));
}

// Queues only for a guid in the carried set, and leaves that set as it is.
int drop(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (g && host.carried.contains(*g)) push_request(host, request::Drop{*g});
  return no_values(L);
}

int play_raw_animation(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto clip = read_text(L, 2);
  if (g && clip) push_request(host, request::RawClip{*g, std::move(*clip)});
  return no_values(L);
}

// Only the object equal to controlled_object can answer true, since player_grappling is one value
// for the host and not one per guid.
int is_grappling(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  return one_bool(L, g && host.controlled_object == g && host.player_grappling != 0);
}

int weapons(lua_State* L, HostContext& host, bool on) {
  if (auto g = read_guid(L, 1)) push_request(host, request::Weapons{*g, on});
  return no_values(L);
}
int disable_weapons(lua_State* L, HostContext& host) { return weapons(L, host, false); }
int enable_weapons(lua_State* L, HostContext& host) { return weapons(L, host, true); }

int is_swimming(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  return one_bool(L, g && host.swimmers.contains(*g));
}

// The table is pushed before the guid is checked, so a bad guid or a holder without a list gives
// an empty table, never nil, and scripts can loop over the result directly.
int get_all_weapons(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  lua_newtable(L);
  if (!g) return native_ok(L, 1);
  if (auto it = host.held_items.items_of.find(*g); it != host.held_items.items_of.end()) {
    int i = 0;
    for (auto w : it->second) {
      push_guid(L, w);
      lua_rawseti(L, -2, ++i);
    }
  }
  return native_ok(L, 1);
}

// The n-th (0 first) weapon of the holder's list whose listed name is a gun name.
std::optional<Guid> nth_gun(const HostContext& host, std::optional<Guid> holder, int n) {
  if (!holder) return std::nullopt;
  auto it = host.held_items.items_of.find(*holder);
  if (it == host.held_items.items_of.end()) return std::nullopt;
  for (auto w : it->second) {
    auto name = held_weapon_name(host, w);
    // Items without a name, or whose lower-cased name is not a gun name, are passed over without
    // using up n.
    if (!name || !host.gun_names.contains(kq::ascii_lower(*name))) continue;
    // The test comes before the decrement: with n = 1 the first gun sees 1 and leaves 0, and the
    // second gun is returned.
    if (n-- == 0) return w;
  }
  return std::nullopt;
}

int get_primary_weapon(lua_State* L, HostContext& host) {
  return one_guid_or_nil(L, nth_gun(host, read_guid(L, 1), 0));
}
int get_secondary_weapon(lua_State* L, HostContext& host) {
  return one_guid_or_nil(L, nth_gun(host, read_guid(L, 1), 1));
}

// Replaces the holder's whole weapon list in a fixed order: read the Lua table, turn names into
// guids, delete the old weapons, create a new object for each listed one, then queue a single
// Loadout with their names.
int set_all_weapons(lua_State* L, HostContext& host) {
  auto holder = read_guid(L, 1);
  if (!holder || lua_type(L, 2) != LUA_TTABLE) return no_values(L);
  // Read the whole list first: a string makes its virtual object, which changes the table.
  std::vector<std::string> names_listed;
  std::vector<std::optional<Guid>> listed;
  lua_pushnil(L);
  // lua_next needs the key left on the stack, so each pass pops only the value. Values that are
  // neither text nor guid are skipped, and the weapons follow the order in which lua_next visits
  // the table.
  while (lua_next(L, 2) != 0) {
    if (auto s = read_text(L, -1)) {
      // Both vectors grow together so that one index fits both. The list {"rifle", 7} gives listed
      // {empty, 7} and names_listed {"rifle", ""}.
      listed.emplace_back();
      names_listed.push_back(std::move(*s));
    } else if (auto g = read_guid(L, -1)) {
      listed.emplace_back(*g);
      names_listed.emplace_back();
    }
    lua_pop(L, 1);
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    // After this loop each entry holds a guid, which is why the creation loop can dereference
    // without a test.
    if (!listed[i]) listed[i] = virtual_object_by_name(host, names_listed[i]);
  }
  auto old = host.held_items.items_of.find(*holder);
  if (old != host.held_items.items_of.end()) {
    // Each old weapon leaves both item_entry and objects. The holder's list is erased last because
    // this loop is still walking it.
    for (auto w : old->second) {
      host.held_items.item_entry.erase(w);
      host.objects.erase(w);
    }
    host.held_items.items_of.erase(old);
  }
  // New weapons start at the holder's position, or at the default one when the holder has no
  // record.
  Position at{};
  if (auto* r = find_record(host, holder)) at = r->position;
  std::vector<Guid> list;
  std::vector<std::string> names;
  for (auto g : listed) {
    auto it = host.objects.find(*g);
    if (it == host.objects.end()) continue;
    // Copied, since inserting the new object below changes the table that the iterator points
    // into.
    std::string name = it->second.name;
    Guid w = take_spawn_guid(host);
    ObjectRecord r = new_object_record(name, at);
    if (auto c = host.weapon_classes.find(kq::ascii_lower(name)); c != host.weapon_classes.end()) {
      r.label_hashes = c->second;
    }
    insert_script_object(host, w, std::move(r));
    // Ties the new weapon to its holder and to the listed object it was made from, with a reserve
    // of 0 until a script sets one.
    host.held_items.item_entry[w] = {*holder, *g, 0};
    list.push_back(w);
    names.push_back(std::move(name));
  }
  // An empty table still gets here: the holder ends with an empty list, and a Loadout without
  // names is queued.
  host.held_items.items_of[*holder] = std::move(list);
  push_request(host, request::Loadout{*holder, std::move(names)});
  return no_values(L);
}

// The weapon is the second argument. The first is not read, because the holder comes from the
// weapon's own entry.
int drop_weapon(lua_State* L, HostContext& host) {
  auto weapon = read_guid(L, 2);
  if (arg_count(L) < 2 || !weapon) return no_values(L);
  // The name is read while the weapon is still in held_items; the next step takes it out.
  auto name = held_weapon_name(host, *weapon);
  auto entry = remove_held_item(host.held_items, *weapon);
  if (entry && name) push_request(host, request::DropWeapon{entry->holder, std::move(*name)});
  return no_values(L);
}

int get_max_reserve_ammo(lua_State* L, HostContext& host) {
  auto w = read_guid(L, 1);
  auto name = w ? held_weapon_name(host, *w) : std::nullopt;
  if (!name) return one_nil(L);
  auto it = host.reserve_max.find(kq::ascii_lower(*name));
  return it == host.reserve_max.end() ? one_nil(L) : one_number(L, it->second);
}

int get_reserve_ammo(lua_State* L, HostContext& host) {
  // A missing guid is given the end iterator, so a bad argument and an item that is not held share
  // one test and both return nil.
  auto w = read_guid(L, 1);
  auto it = w ? host.held_items.item_entry.find(*w) : host.held_items.item_entry.end();
  return it == host.held_items.item_entry.end() ? one_nil(L) : one_number(L, it->second.reserve);
}

int set_reserve_ammo(lua_State* L, HostContext& host) {
  auto w = read_guid(L, 1);
  // read_count truncates and clamps, so 2.9 stores 2 and -5 stores 0.
  auto rounds = read_count(L, 2);
  if (!w || !rounds) return no_values(L);
  auto name = held_weapon_name(host, *w);
  auto it = host.held_items.item_entry.find(*w);
  // Both the name and the entry are required before anything changes, so the stored reserve and
  // the queued request carry the same number.
  if (!name || it == host.held_items.item_entry.end()) return no_values(L);
  it->second.reserve = *rounds;
  push_request(host, request::Reserve{it->second.holder, std::move(*name), *rounds});
  return no_values(L);
}

constexpr NativeEntry kHuman[] = {
    {"SetAllowCorpseCleanup", shared_true},
    {"DoAction", do_action},
    {"IsCarrying", is_carrying},
    {"Drop", drop},
    {"PlayRawAnimation", play_raw_animation},
    {"IsGrappling", is_grappling},
    {"DisableWeapons", disable_weapons},
    {"EnableWeapons", enable_weapons},
    {"IsSwimming", is_swimming},
};

constexpr NativeEntry kInventory[] = {
    {"GetAllWeapons", get_all_weapons},
    {"GetPrimaryWeapon", get_primary_weapon},
    {"GetSecondaryWeapon", get_secondary_weapon},
    {"SetAllWeapons", set_all_weapons},
    {"DropWeapon", drop_weapon},
    {"ReloadAll", shared_nothing},
    {"EquipWeapon", shared_nothing},
};

constexpr NativeEntry kWeapon[] = {
    {"GetMaxReserveAmmo", get_max_reserve_ammo},
    {"GetReserveAmmo", get_reserve_ammo},
    {"SetReserveAmmo", set_reserve_ammo},
};

}  // namespace

// The arrays have static storage, so these spans stay valid for the whole run.
std::span<const NativeEntry> human_natives() { return kHuman; }
std::span<const NativeEntry> inventory_natives() { return kInventory; }
std::span<const NativeEntry> weapon_natives() { return kWeapon; }

}  // namespace kq::game::api
