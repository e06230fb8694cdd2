#include "kq-game/api/native_args.hpp"

namespace kq::game::api {

namespace {
int get_thunk(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}
}  // namespace

bool push_field_protected(lua_State* L, int index, const char* name) {
  int table = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushcfunction(L, get_thunk);
  lua_pushvalue(L, table);
  lua_pushstring(L, name);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace kq::game::api
