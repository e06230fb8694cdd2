/*
 * Runs a Lua chunk that sorts the scripts' missions into three name lists, then copies those lists
 * into C++ strings. read_mission_states loads and calls the chunk, and text_list converts each
 * returned table. The first failure at any stage ends the read with its error text, so a caller
 * gets all three lists or none.
 */
#include "kq-game/mission/mission_states.hpp"

#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/script_events.hpp"

namespace kq::game {

namespace {

// A status other than "complete" or "active" is left out. `pairs` has no fixed order, so without
// the sorts two reads of the same state could compare as different.
constexpr std::string_view kContracts = R"(
local done, active, offered = {}, {}, {}
for _, s in ipairs(SasMissionFlow.GetMissionStates() or {}) do
  if s[2] == "complete" then done[#done + 1] = s[1]
  elseif s[2] == "active" then active[#active + 1] = s[1] end
end
local saved = SasMissionFlow.SaveSingleton() or {}
for key in pairs(saved.tActiveMissions or {}) do offered[#offered + 1] = tostring(key) end
table.sort(done)
table.sort(active)
table.sort(offered)
return done, active, offered
)";

// Walks up from 1 and stops at the first nil, so an entry after a gap is not read.
std::expected<std::vector<std::string>, std::string> text_list(lua_State* L, int index) {
  if (!lua_istable(L, index)) return std::unexpected(lua_conversion_error(L, index, "Vec"));
  std::vector<std::string> out;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, index, i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      return out;
    }
    auto text = read_string(L, -1);
    if (!text) {
      // The message names the type of the value at -1, so it must be built before that value is
      // popped.
      std::string error = lua_conversion_error(L, -1, "String");
      lua_pop(L, 1);
      return std::unexpected(std::move(error));
    }
    out.push_back(std::move(*text));
    lua_pop(L, 1);
  }
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

}  // namespace

void display_fmt(std::string& out, const MissionStates& s) {
  out += kq::format("{} done [{}], active [{}], on offer [{}]", s.done.size(), joined(s.done), joined(s.active),
                    joined(s.offered));
}

std::expected<MissionStates, std::string> read_mission_states(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = load_text_chunk(L, kContracts, "=kq-contracts"); !r) return std::unexpected(r.error());
  // The loaded chunk is on top here and its results take its place. With the chunk at index 5,
  // base is 4 and the lists land at 5, 6 and 7.
  const int base = lua_gettop(L) - 1;
  if (auto r = pcall(L, 0, 3); !r) return std::unexpected(r.error());
  MissionStates states;
  using Slot = std::pair<std::vector<std::string>*, int>;
  for (auto [list, at] : {Slot{&states.done, 1}, Slot{&states.active, 2}, Slot{&states.offered, 3}}) {
    auto texts = text_list(L, base + at);
    if (!texts) return std::unexpected(texts.error());
    *list = std::move(*texts);
  }
  return states;
}

std::expected<MissionStates, std::string> script_mission_states(ScriptHost& host) {
  return read_mission_states(host);
}

void set_saved_script_text(ScriptHost& host, std::string text) { host.context->saved = std::move(text); }

}  // namespace kq::game
