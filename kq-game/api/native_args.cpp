/*
 * Reads script table fields under protected calls. The first error is kept and turns later reads
 * into nil, yet each push still leaves one value for its caller to pop.
 */
#include "kq-game/api/native_args.hpp"

namespace kq::game::api {

// A negative index is made absolute, since later pushes would shift it: with five values on the
// stack, -1 becomes 5.
TableReader::TableReader(lua_State* L, HostContext& host, int table)
    : L_(L), host_(host), table_(table < 0 ? lua_gettop(L) + table + 1 : table) {}

void TableReader::finish(std::expected<void, std::string> read) {
  if (read) return;
  error_ = std::move(read.error());
  lua_pushnil(L_);
}

void TableReader::push(const char* name) {
  if (!failed()) {
    HostRelease given_back(host_);
    finish(get_field_protected(L_, table_, name));
  } else {
    lua_pushnil(L_);
  }
}

void TableReader::push(lua_Integer index) {
  if (!failed()) {
    HostRelease given_back(host_);
    finish(get_index_protected(L_, table_, index));
  } else {
    lua_pushnil(L_);
  }
}

}  // namespace kq::game::api
