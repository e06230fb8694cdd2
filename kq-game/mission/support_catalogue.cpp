/*
 * Walks two Lua tables of support items and copies each distinct key into one plain record. The
 * walk runs inside lua_cpcall, so an error raised between the separately protected field reads is
 * caught as well. read_support_items reports either kind of failure as a single error and gives no
 * partial list. It sorts at the end because lua_next has no fixed order.
 */
#include "kq-game/mission/support_catalogue.hpp"

#include <algorithm>
#include <set>

#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

// The catalogue's fields are read through Lua, each under its own protected call: a script's
// metamethod that raises must not unwind through the reader's frames. The first failure is
// kept, later reads give nil, and the whole read fails with it.
struct Reads {
  std::optional<std::string> error;
};

// The nil stands in for a failed or skipped read, so callers can pop one value either way.
void push_field(lua_State* L, Reads& reads, int table, const char* name) {
  if (!reads.error) {
    if (auto r = get_field_protected(L, table, name); r)
      return;
    else
      reads.error = r.error();
  }
  lua_pushnil(L);
}

std::string text_field(lua_State* L, Reads& reads, int table, const char* name) {
  push_field(L, reads, table, name);
  std::string out = read_string(L, -1).value_or("");
  lua_pop(L, 1);
  return out;
}

double number_field(lua_State* L, Reads& reads, int table, const char* name) {
  push_field(L, reads, table, name);
  double out = read_number(L, -1).value_or(0);
  lua_pop(L, 1);
  return out;
}

// A quantity function that raises or gives no number counts as 0 and does not fail the whole read.
// An error while looking the function up is recorded in `reads` and does. A `pmc` of 0 means there
// is no `ZuvPmc` table.
std::int64_t quantity(lua_State* L, Reads& reads, int pmc, const char* fn, const std::string& key) {
  if (pmc == 0) return 0;
  StackGuard guard(L);
  push_field(L, reads, pmc, fn);
  if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
  push_string(L, key);
  if (!pcall(L, 1, 1)) return 0;
  if (auto n = read_number(L, -1)) return sat_cast<std::int64_t>(*n);
  return 0;
}

// Lives in read_support_items and reaches read_all through a pointer, because lua_cpcall discards
// whatever its function returns.
struct Job {
  std::vector<SupportItem> items;
  Reads reads;
};

int read_all(lua_State* L) {
  auto* job = static_cast<Job*>(lua_touserdata(L, 1));
  auto* out = &job->items;
  auto* reads = &job->reads;
  // Clears the argument once its pointer is taken, so that the two globals land at the fixed
  // indices 1 and 2 used below.
  lua_settop(L, 0);
  lua_getglobal(L, "ZuvSupportData");
  // Without the table the result is an empty list, not an error.
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  lua_getglobal(L, "ZuvPmc");
  int pmc = lua_type(L, 2) == LUA_TTABLE ? 2 : 0;
  // Shared by both catalogues, so a key found in both keeps the record from `tSupportData`, which
  // is read first.
  std::set<std::string> seen;
  for (const char* catalogue : {"tSupportData", "tFreebieData"}) {
    push_field(L, *reads, 1, catalogue);
    int t = lua_gettop(L);
    if (lua_type(L, t) == LUA_TTABLE) {
      lua_pushnil(L);
      while (lua_next(L, t) != 0) {
        int kt = lua_type(L, -2);
        // An entry of another kind ends the walk of this catalogue; the items read before it are
        // kept.
        if ((kt != LUA_TSTRING && kt != LUA_TNUMBER) || lua_type(L, -1) != LUA_TTABLE) {
          lua_pop(L, 2);
          break;
        }
        // lua_tostring turns a number into a string in place, which would confuse lua_next if done
        // to the key itself. The copy takes the change, and a key of 7 is stored as "7".
        lua_pushvalue(L, -2);
        std::string key = lua_tostring(L, -1);
        lua_pop(L, 1);
        int item = lua_gettop(L);
        if (seen.insert(key).second) {
          SupportItem s;
          s.key = key;
          s.cash_cost = number_field(L, *reads, item, "nCashCost");
          s.fuel_cost = number_field(L, *reads, item, "nFuelCost");
          s.kind = text_field(L, *reads, item, "sType");
          s.name = text_field(L, *reads, item, "sName");
          s.description = text_field(L, *reads, item, "sDescription");
          s.icon = text_field(L, *reads, item, "sIcon");
          push_field(L, *reads, item, "bActive");
          s.active = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
          lua_pop(L, 1);
          push_field(L, *reads, item, "oSupport");
          // Without an `oSupport` table the module, vehicle, cargo and designation texts stay
          // empty.
          if (lua_type(L, -1) == LUA_TTABLE) {
            int support = lua_gettop(L);
            s.module_name = text_field(L, *reads, support, "sModuleName");
            s.delivery_vehicle = text_field(L, *reads, support, "sDeliveryVehicle");
            s.cargo_to_deliver = text_field(L, *reads, support, "sCargoToDeliver");
            push_field(L, *reads, support, "oDesignator");
            if (lua_type(L, -1) == LUA_TTABLE) {
              s.designation_type = text_field(L, *reads, lua_gettop(L), "sDesignationType");
            }
            lua_pop(L, 1);
          }
          lua_pop(L, 1);
          s.support_qty = quantity(L, *reads, pmc, "GetSupportQty", key);
          s.freebie_qty = quantity(L, *reads, pmc, "GetFreebieQty", key);
          out->push_back(std::move(s));
        }
        // Removes the value but leaves the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
      }
    }
    // Drops the catalogue and anything above it, leaving just the two globals for the next round.
    lua_settop(L, 2);
  }
  return 0;
}

}  // namespace

std::expected<std::vector<SupportItem>, std::string> read_support_items(lua_State* L) {
  Job job;
  if (lua_cpcall(L, read_all, &job) != 0) return std::unexpected(pop_error_text(L));
  if (job.reads.error) return std::unexpected(*job.reads.error);
  auto& items = job.items;
  std::sort(items.begin(), items.end(), [](const SupportItem& a, const SupportItem& b) { return a.key < b.key; });
  return items;
}

}  // namespace kq::game
