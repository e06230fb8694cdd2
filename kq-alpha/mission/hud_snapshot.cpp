/*
 * Builds one snapshot of what the mission shows on the HUD and copies it into a HUD request.
 * mission_hud_snapshot draws on the session, the host context and then the script tables in the
 * host's Lua state; while the scripts load or have failed it fills only the status. The Lua
 * readers share one shape: push a global table, read its fields under protection and note a raised
 * read in a failed flag. The objectives and tutorial helpers serve both the snapshot and the two
 * small readers, so both give the same texts.
 */
#include "kq-alpha/mission/hud_snapshot.hpp"

#include <algorithm>

#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/mission_glue.hpp"
#include "kq-game/shop/shop_text.hpp"

namespace kq::alpha::mission {
namespace {

// Every read of a script value runs under a protected call: the scripts' tables may carry
// metatables whose reads raise, and an error here would otherwise end the process. A read
// that fails gives none.

// Pushes the global `name` when it is a table; false (nothing pushed) otherwise.
bool push_global_table(lua_State* L, const char* name) {
  // The globals table is pushed so that the global can be read as a protected field of it; a plain
  // lua_getglobal could run a raising metamethod unprotected.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const bool read = game::get_field_protected(L, -1, name).has_value();
  // Takes the globals table out from under the value, or off the top when the failed read left
  // nothing above it.
  lua_remove(L, read ? -2 : -1);
  if (read && lua_istable(L, -1)) return true;
  if (read) lua_pop(L, 1);
  return false;
}

// Pushes `t[field]`; false (nothing pushed) when the read raised.
bool push_field(lua_State* L, int table, const char* field) {
  return game::get_field_protected(L, table, field).has_value();
}

// A number field; none when it is no number or its read raised.
std::optional<double> number_field(lua_State* L, int table, const char* field, bool& failed) {
  if (!push_field(L, table, field)) {
    // The flag is set but not cleared here, so one flag passed through several reads tells whether
    // one of them raised.
    failed = true;
    return std::nullopt;
  }
  std::optional<double> out;
  // The type is checked because lua_tonumber also converts numeric strings: a field holding the
  // string "5" gives none, not 5.
  if (lua_type(L, -1) == LUA_TNUMBER) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return out;
}

// None with the flag still unset means the read went through but read_string gave nothing for the
// value.
std::optional<std::string> string_field(lua_State* L, int table, const char* field, bool& failed) {
  if (!push_field(L, table, field)) {
    failed = true;
    return std::nullopt;
  }
  auto out = game::read_string(L, -1);
  lua_pop(L, 1);
  return out;
}

// Follows Lua's truth: nil and false give false, while 0 and an empty string give true. A raised
// read gives false too, and only the flag tells it apart.
bool bool_field(lua_State* L, int table, const char* field, bool& failed) {
  if (!push_field(L, table, field)) {
    failed = true;
    return false;
  }
  const bool out = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return out;
}

// An entry whose read raises is skipped; the table itself is walked with raw reads.
std::vector<RadarRegionEntry> radar_regions(lua_State* L) {
  std::vector<RadarRegionEntry> out;
  game::StackGuard guard(L);
  if (!push_global_table(L, "__kq_radar_regions")) return out;
  const int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    // Numeric keys are passed over, so array-style entries give no region.
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      const int e = lua_gettop(L);
      bool failed = false;
      RadarRegionEntry r;
      r.name = game::read_string(L, -2).value_or("");
      r.red = number_field(L, e, "nRed", failed);
      r.green = number_field(L, e, "nGreen", failed);
      r.blue = number_field(L, e, "nBlue", failed);
      r.alpha = number_field(L, e, "nAlpha", failed);
      if (push_field(L, e, "bInvert")) {
        // Only a real true inverts; a number such as 1, which bool_field would take as true,
        // leaves it false.
        r.invert = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_pop(L, 1);
      } else {
        failed = true;
      }
      if (!failed) out.push_back(std::move(r));
    }
    lua_settop(L, t + 1);  // the key stays for the next step
  }
  // lua_next walks in no set order, so the sort by name makes the same regions give the same list,
  // which the snapshot's equality compares in order.
  std::stable_sort(
      out.begin(), out.end(),
      [](const RadarRegionEntry& a, const RadarRegionEntry& b) { return a.name < b.name; });
  return out;
}

// Walks the indices from 1 to the raw length, so the calls keep their order in the table and are
// not sorted by seq. A seq that is missing or no number becomes 0 and the entry stays; an entry is
// dropped when it is no table or one of its reads raises.
std::vector<HudCallEntry> hud_calls(lua_State* L) {
  std::vector<HudCallEntry> out;
  game::StackGuard guard(L);
  if (!push_global_table(L, "__kq_hud_calls")) return out;
  const int t = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, t));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, t, i);
    if (lua_istable(L, -1)) {
      const int e = lua_gettop(L);
      bool failed = false;
      HudCallEntry c;
      c.seq = number_field(L, e, "seq", failed).value_or(0);
      c.group = string_field(L, e, "group", failed).value_or("");
      c.method = string_field(L, e, "method", failed).value_or("");
      if (push_field(L, e, "data")) {
        c.data = game::gui::hud_value_from_lua(L, -1);
        lua_pop(L, 1);
      } else {
        failed = true;
      }
      c.callback = bool_field(L, e, "callback", failed);
      if (!failed) out.push_back(std::move(c));
    }
    lua_settop(L, t);
  }
  return out;
}

TrespassState trespass(lua_State* L) {
  TrespassState out;
  game::StackGuard guard(L);
  if (!push_global_table(L, "__kq_trespass")) return out;
  // Each field on its own: one that cannot be read gives false or none.
  const int t = lua_gettop(L);
  bool failed = false;
  out.trespassing = bool_field(L, t, "bTrespassing", failed);
  out.faction = string_field(L, t, "sFaction", failed);
  return out;
}

// The PDA missions' first strings stand in only when no objective is left once the pre-mission
// keys are passed over.
std::vector<std::string> objectives(const MissionSession& session, const game::HudRecord& hud) {
  std::vector<std::string> texts;
  for (const auto& [key, objective] : hud.pda_objectives) {
    if (key.ends_with("_PreMission")) continue;
    texts.push_back(format_objectives_text(session, objective.text));
  }
  if (texts.empty()) {
    for (const auto& [first, second] : hud.pda_missions)
      texts.push_back(format_objectives_text(session, first));
  }
  // Only equal neighbours are merged: A, A, B, A becomes A, B, A.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::optional<std::pair<std::string, std::string>> tutorial(const MissionSession& session) {
  if (!session.tutorial_line) return std::nullopt;
  return std::pair{input::substitute_action_tags(*session.tutorial_line, session.key_bindings),
                   *session.tutorial_line};
}

}  // namespace

std::vector<std::string> mission_hud_objectives(MissionSession& session) {
  const game::ScriptHost* host = running_host(session);
  if (!host) return {};
  return objectives(session, host->context->hud);
}

std::optional<std::pair<std::string, std::string>> mission_hud_tutorial(MissionSession& session) {
  if (!running_host(session)) return std::nullopt;
  return tutorial(session);
}

MissionHudSnapshot mission_hud_snapshot(MissionSession& session) {
  MissionHudSnapshot out;
  std::optional<SnapshotCaption> caption;
  // A caption aged 5.9 seconds is still shown and one aged 6.0 is not. It goes into the snapshot
  // only further down, once the scripts are known to run.
  if (session.caption && session.caption_age < kCaptionSeconds) {
    const Caption& c = *session.caption;
    caption = SnapshotCaption{game::ends_with_cpl(c.first), c.display, c.number, c.first, c.second};
  }
  if (std::holds_alternative<ScriptsLoading>(session.scripts)) {
    out.status = "Reading the mission scripts...";
    return out;
  }
  if (const auto* failed = std::get_if<ScriptsFailed>(&session.scripts)) {
    out.status = "Mission scripts stopped: " + failed->text;
    return out;
  }
  // With loading and failed ruled out the slot holds the running alternative, so running_host
  // gives its host; this must stay below both returns.
  game::ScriptHost& host = *running_host(session);
  const game::HostContext& c = *host.context;
  out.caption = std::move(caption);
  out.objectives = objectives(session, c.hud);
  for (const auto& [id, disc] : c.hud.discs) {
    // A disc's own position wins over its object's place; a disc with neither gives no marker.
    std::optional<Position> at = disc.position;
    if (!at && disc.guid) {
      if (auto it = c.objects.find(*disc.guid); it != c.objects.end()) at = it->second.position;
    }
    if (!at) continue;
    Position p = *at;
    p[1] += disc.height_offset;
    out.disc_markers.push_back({p, disc.radius, disc.red, disc.green, disc.blue});
  }
  for (const auto& [id, blip] : c.hud.blips) {
    if (!blip.guid) continue;
    auto it = c.objects.find(*blip.guid);
    // The object record is required even where a live position would replace its place, so a blip
    // whose guid is not in the object table gives no marker.
    if (it == c.objects.end()) continue;
    Position p = it->second.position;
    if (auto live = session.live_positions.find(*blip.guid); live != session.live_positions.end())
      p = live->second;
    p[1] += blip.height_offset;
    out.blip_markers.push_back({blip.label, p, blip.red, blip.green, blip.blue, blip.alpha,
                                blip.value_9, blip.value_10, blip.value_3});
  }
  out.tutorial = tutorial(session);
  out.key_hints = input::action_tag_labels(session.key_bindings);
  out.screen_fade = host.fade;
  out.cash_fuel = session.scripts_cash_fuel;
  // Both flags stay false until the contract is done. The banner ends when its clock reaches 10
  // seconds; the fanfare follows the pending callback instead.
  if (session.contract_done) {
    out.contract_banner = session.contract_done_clock < kContractBannerSeconds;
    out.fanfare = game::pending_fanfare_callback(host).has_value();
  }
  lua_State* L = host.L();
  out.radar_regions = radar_regions(L);
  out.hud_calls = hud_calls(L);
  out.pda_missions = c.hud.pda_missions;
  // The PDA shows the objectives under the contract's name; with none listed it needs no name.
  if (!out.pda_missions.empty()) {
    if (auto contract = current_mission_id(session)) out.contract_name = contract->id;
  }
  out.trespass = trespass(L);
  // A state of 2 leaves the disguise unknown; 1 gives true and another value false, both paired
  // with the player's costume value.
  if (c.vehicle_disguise != 2)
    out.disguise = std::pair{c.vehicle_disguise == 1, c.player.profile_costume};
  // This is the player's own field, separate from the context's field of the same name tested
  // above.
  out.vehicle_disguise = c.player.vehicle_disguise;
  return out;
}

// Without cash_fuel or a disguise the request keeps the cash and disguise values it came with. The
// regions are replaced, while the HUD calls are added behind those already in the request.
void copy_mission_snapshot(const MissionHudSnapshot& snapshot, gamehud::HudRequest& request) {
  gamehud::HudValuesRequest& values = request.values;
  if (snapshot.cash_fuel) values.cash = snapshot.cash_fuel->first;
  values.trespassing = snapshot.trespass.trespassing;
  values.faction = snapshot.trespass.faction;
  if (snapshot.disguise) {
    values.disguise_state = snapshot.disguise->first ? 1 : 0;
    values.disguise = snapshot.disguise->second;
  }
  values.vehicle_disguise = snapshot.vehicle_disguise;
  values.regions.clear();
  for (const RadarRegionEntry& r : snapshot.radar_regions)
    values.regions.push_back({r.red, r.green, r.blue, r.alpha, r.name, r.invert});
  request.contract_name = snapshot.contract_name;
  request.contract_objectives = snapshot.pda_missions;
  for (const HudCallEntry& c : snapshot.hud_calls) {
    // One converted seq fills two places: a call with seq 7 carries handle 7 and number 7 when it
    // has a callback, and no handle but number 7 when it has none.
    const auto number = kq::sat_cast<std::uint32_t>(c.seq);
    request.hud_calls.push_back(
        {c.group, c.method, c.data, c.callback ? std::optional(number) : std::nullopt, number});
  }
}

}  // namespace kq::alpha::mission
