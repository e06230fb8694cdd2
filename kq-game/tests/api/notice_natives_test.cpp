#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;
using testing::lua_error_of;

TEST(NoticeNatives, AssertAndContractNotices) {
  auto host = testing::make_host();
  const std::vector<ApiCall> calls = {
      {"Tq.ContractCompleted('any', 5)", {"Notify(\"Tq.ContractCompleted\")"}},
      {"Tq.ContractActivated()", {"Notify(\"Tq.ContractActivated\")"}},
      {"Tq.ContractCancelled({})", {"Notify(\"Tq.ContractCancelled\")"}},
      {"ASSERT(false, 'x')", {}},
      {"ASSERT(nil, 5)", {}},
      {"ASSERT()", {}},
      {"ASSERT(0, 'zero is true')", {}},
      {"ASSERT(true, 'fine')", {}},
  };
  testing::expect_calls(*host, calls);
  EXPECT_EQ(host->context->prints,
            (std::vector<std::string>{"ASSERT failed: x", "ASSERT failed: ", "ASSERT failed: "}));
}

// A body's message reaches the script bare, raised at the line that called the native.
TEST(NoticeNatives, ErrorTextsAtTheCallingLine) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  struct Case {
    std::string message;
    std::string raised;
  };
  const std::vector<Case> cases = {
      {"runtime error: runtime error: no such guid", "test:2: no such guid"},
      {"runtime error:", "test:2: runtime error:"},  // 14 bytes: not the prefix
      {"runtime error: ", "test:2: "},               // 15 bytes: all prefix
      {"plain", "test:2: plain"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(wrap_native(L, [m = c.message](lua_State* L) { return native_fail(L, m); }));
    lua_setglobal(L, "Fails");
    EXPECT_EQ(lua_error_of(L, "local x = 1\nFails(x)"), c.raised) << c.message;
  }
  // A native's own failure: a PDA mission list entry that is not a table.
  EXPECT_EQ(lua_error_of(L, "\n\nNet.SendEvent_AddPDAMission(0, { { 'a', 'b' }, 5 })"),
            "test:3: error converting Lua number to table");
}

}  // namespace
}  // namespace kq::game
