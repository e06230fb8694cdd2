/*
 * Counts infractions under an object's name until the name is bound to a guid, then moves the
 * counts to that guid, from where they are listed to Lua as a table. Apart from that, it turns a
 * changed reverb choice into a request, takes held items out of both their indexes together, and
 * gives the sort key for seats.
 */
#include "kq-game/host/ledger.hpp"

#include <algorithm>

#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

// Listing walks these kinds only; a count recorded under another kind is kept but does not show.
const std::vector<std::string_view> kInfractionKinds = {
    "DamageObject", "DestroyObject", "Trespassing", "Hijack",
    "SpecialEvent", "DestroyPerson", "DamagePerson"};

void record_infraction(InfractionLedger& ledger, std::string_view name, std::string_view kind) {
  ledger.pending[std::string(name)][std::string(kind)] += 1;
}

void bind_infractions(InfractionLedger& ledger, std::uint32_t guid, std::string_view name) {
  std::map<std::string, std::uint32_t> kinds;
  if (auto it = ledger.pending.find(std::string(name)); it != ledger.pending.end()) {
    kinds = std::move(it->second);
    ledger.pending.erase(it);
  }
  // Replaces whatever the guid had, with an empty map if nothing was pending. As the pending entry
  // is gone, binding the same name again starts from no counts.
  ledger.by_guid[guid] = std::move(kinds);
  // The multiplier is looked up by the lower-case name, while the pending counts use the name as
  // written.
  auto m = ledger.multiplier_by_name.find(kq::ascii_lower(name));
  ledger.multiplier_by_guid[guid] = m == ledger.multiplier_by_name.end() ? 1.0f : m->second;
}

namespace {
struct ListArgs {
  const InfractionLedger* ledger;
  std::uint32_t guid;
};
// Runs inside lua_cpcall, because creating the table and strings can raise a Lua error. That call
// discards results, so the table is passed on through a registry field.
int fill_infractions(lua_State* L) {
  auto* args = static_cast<ListArgs*>(lua_touserdata(L, 1));
  const auto& ledger = *args->ledger;
  float multiplier = 1.0f;
  if (auto m = ledger.multiplier_by_guid.find(args->guid); m != ledger.multiplier_by_guid.end()) {
    multiplier = m->second;
  }
  const std::map<std::string, std::uint32_t>* kinds = nullptr;
  if (auto it = ledger.by_guid.find(args->guid); it != ledger.by_guid.end()) kinds = &it->second;
  lua_newtable(L);
  for (auto kind : kInfractionKinds) {
    std::uint32_t count = 0;
    if (kinds) {
      if (auto c = kinds->find(std::string(kind)); c != kinds->end()) count = c->second;
    }
    push_string(L, kind);
    if (multiplier == 1.0f) {
      lua_pushnumber(L, static_cast<double>(count));
    } else {
      // The product is taken in float and may be fractional: a count of 3 with a multiplier of 1.5
      // gives 4.5.
      lua_pushnumber(L, static_cast<double>(static_cast<float>(count) * multiplier));
    }
    lua_rawset(L, -3);
  }
  lua_setfield(L, LUA_REGISTRYINDEX, "kq_infractions_result");
  return 0;
}
}  // namespace

std::expected<void, std::string> list_infractions(const InfractionLedger& ledger, lua_State* L,
                                                  std::uint32_t guid) {
  ListArgs args{&ledger, guid};
  if (lua_cpcall(L, fill_infractions, &args) != 0) return std::unexpected(pop_error_text(L));
  lua_getfield(L, LUA_REGISTRYINDEX, "kq_infractions_result");
  // Clearing the field leaves the caller's stack slot as the holder of the table.
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, "kq_infractions_result");
  return {};
}

std::optional<request::Reverb> select_reverb_request(ReverbSelection& r) {
  std::optional<ReverbPreset> wanted;
  if (r.selected && r.reverb_on) {
    for (const auto& [id, preset] : r.presets) {
      if (id == *r.selected) {
        wanted = preset;
        break;
      }
    }
  }
  // An unchanged choice makes no request. Switching reverb off after a preset was applied leaves
  // wanted empty, which differs, so one request without a preset goes out.
  if (wanted == r.applied) return std::nullopt;
  r.applied = wanted;
  return request::Reverb{std::move(wanted)};
}

std::optional<HeldEntry> remove_held_item(HeldItems& held, std::uint32_t item) {
  auto it = held.item_entry.find(item);
  if (it == held.item_entry.end()) return std::nullopt;
  // Copied before the erase, which would leave the iterator invalid; the holder is still needed to
  // find its list.
  HeldEntry entry = it->second;
  held.item_entry.erase(it);
  if (auto list = held.items_of.find(entry.holder); list != held.items_of.end()) {
    std::erase(list->second, item);
  }
  return entry;
}

bool is_not_driver_seat(std::string_view name) {
  return !(name.size() == 11 && kq::ascii_iequals(name, "seat_driver"));
}

}  // namespace kq::game
