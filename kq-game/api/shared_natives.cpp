// The bodies that several natives share by name: each answers the same whatever the
// arguments.
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

int shared_nothing(lua_State* L, HostContext&) { return no_values(L); }
int shared_true(lua_State* L, HostContext&) { return one_bool(L, true); }
int shared_false(lua_State* L, HostContext&) { return one_bool(L, false); }
int shared_one(lua_State* L, HostContext&) { return one_number(L, 1); }
int shared_nil(lua_State* L, HostContext&) { return one_nil(L); }

}  // namespace kq::game::api
