#pragma once
// Calls of the native API in a real host: each case is one script expression, the requests it
// queued in their text form, and its results as "count:value,value" (a guid shows as guid:N).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game::testing {

struct ApiCall {
  std::string code;
  std::vector<std::string> requests = {};
  std::string results = "0:";
};

inline constexpr const char* kShowResults = R"(
function __show_results(...)
  local out = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local t = type(v)
    if t == 'userdata' then out[i] = 'guid:' .. Sys.GuidToString(v)
    elseif t == 'string' then out[i] = string.format('%q', v)
    elseif t == 'table' then
      local keys = {}
      for k, x in pairs(v) do
        local kt = type(x) == 'userdata' and ('guid:' .. Sys.GuidToString(x)) or tostring(x)
        keys[#keys + 1] = tostring(k) .. '=' .. kt
      end
      table.sort(keys)
      out[i] = '{' .. table.concat(keys, ' ') .. '}'
    else out[i] = tostring(v) end
  end
  return select('#', ...) .. ':' .. table.concat(out, ',')
end
)";

// Runs each call in order in the host and checks its requests and results.
inline void expect_calls(ScriptHost& host, const std::vector<ApiCall>& calls) {
  lua_State* L = host.L();
  run_lua(L, kShowResults);
  take_requests(*host.context);
  for (const auto& c : calls) {
    std::string got = lua_string(L, "return __show_results(" + c.code + ")");
    EXPECT_EQ(got, c.results) << c.code;
    std::vector<std::string> texts;
    for (const auto& r : take_requests(*host.context)) texts.push_back(kq::debug(r));
    EXPECT_EQ(texts, c.requests) << c.code;
  }
}

}  // namespace kq::game::testing
