// The `Vehicle` table: who rides what, from the riders' cached `rides`, and putting people in
// and out of vehicles. The driver is the rider with the smallest guid.
#include <vector>

#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// The vehicle's riders in ascending guid order (the object table is ordered by guid).
std::vector<Guid> riders_of(const HostContext& host, Guid vehicle) {
  std::vector<Guid> out;
  for (const auto& [guid, record] : host.objects) {
    if (record.rides == vehicle) out.push_back(guid);
  }
  return out;
}

int get_driver(lua_State* L, HostContext& host) {
  auto v = read_guid(L, 1);
  if (!v) return one_nil(L);
  auto riders = riders_of(host, *v);
  return riders.empty() ? one_nil(L) : one_guid(L, riders.front());
}

int get_from_rider(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  return one_guid_or_nil(L, r ? r->rides : std::nullopt);
}

int usable(lua_State* L, HostContext& host) {
  auto v = read_guid(L, 1);
  if (!v) return no_values(L);
  bool on = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
  push_request(host, request::Usable{*v, on});
  return no_values(L);
}

// The filter "p" (exactly) leaves the driver out.
int get_riders(lua_State* L, HostContext& host) {
  auto v = read_guid(L, 1);
  std::vector<Guid> riders;
  if (v) riders = riders_of(host, *v);
  std::size_t first = 0;
  if (!riders.empty() && read_text(L, 2) == "p") first = 1;
  lua_newtable(L);
  int n = 0;
  for (std::size_t i = first; i < riders.size(); ++i) {
    push_guid(L, riders[i]);
    lua_rawseti(L, -2, ++n);
  }
  return native_ok(L, 1);
}

int exit_vehicle(lua_State* L, HostContext& host) {
  int n = arg_count(L);
  if (n == 0) return no_values(L);
  std::optional<Guid> who = n >= 2 ? read_guid(L, 2) : std::nullopt;
  if (!who) who = read_guid(L, 1);
  if (!who) return no_values(L);
  if (auto* r = find_record(host, who)) {
    r->rides.reset();
    r->seated = false;
  }
  push_request(host, request::ExitVehicle{*who});
  return no_values(L);
}

int enter_vehicle(lua_State* L, HostContext& host) {
  auto v = read_guid(L, 1);
  if (!v) return one_bool(L, false);
  auto rider = read_guid(L, 2);
  if (!rider) return one_bool(L, false);
  std::string seat = read_text(L, 3).value_or("");
  bool instant = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
  if (auto* r = find_record(host, rider)) {
    r->rides = *v;
    r->seated = instant;
  }
  push_request(host, request::EnterVehicle{*rider, *v, std::move(seat), instant});
  return one_bool(L, true);
}

constexpr NativeEntry kVehicle[] = {
    {"GetDriver", get_driver}, {"GetFromRider", get_from_rider}, {"Usable", usable},
    {"GetRiders", get_riders}, {"Exit", exit_vehicle},           {"Enter", enter_vehicle},
};

}  // namespace

std::span<const NativeEntry> vehicle_natives() { return kVehicle; }

}  // namespace kq::game::api
