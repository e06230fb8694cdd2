/*
 * Turns the names of layer objects into the keys the host looks things up by: landing zone
 * numbers, the name index and the test for static layers. Names are compared without regard to
 * ASCII case.
 */
#include "kq-game/mission/mission_data.hpp"

#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

// "07_lz_playerone" gives (1, 7) and "-3_llz_playertwo" gives (2, -3). Before the 11-character
// ending there must be one or more "l"s with a "_" in front of them. A signed number has one
// digit, an unsigned one two.
std::optional<std::pair<std::int64_t, std::int64_t>> landing_zone_of(std::string_view name) {
  std::string lower = kq::ascii_lower(name);
  std::string_view s = lower;
  if (s.size() < 11) return std::nullopt;
  std::int64_t group = 0;
  if (s.ends_with("z_playerone")) group = 1;
  else if (s.ends_with("z_playertwo")) group = 2;
  else return std::nullopt;
  std::string_view head = s.substr(0, s.size() - 11);
  size_t ls = 0;
  while (ls < head.size() && head[head.size() - 1 - ls] == 'l') ++ls;
  if (ls == 0 || ls == head.size() || head[head.size() - 1 - ls] != '_') return std::nullopt;
  // Two characters of a number, then "_" (which may be the one before the "l"s).
  if (s.size() < 3 || s[2] != '_') return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::int64_t number = 0;
  if (digit(s[0]) && digit(s[1])) number = (s[0] - '0') * 10 + (s[1] - '0');
  else if (s[0] == '+' && digit(s[1])) number = s[1] - '0';
  else if (s[0] == '-' && digit(s[1])) number = -(s[1] - '0');
  else return std::nullopt;
  return std::pair{group, number};
}

std::map<std::int64_t, std::map<std::int64_t, std::uint32_t>> scan_landing_zones(
    const std::map<std::string, std::vector<LayerObject>>& layers) {
  std::map<std::int64_t, std::map<std::int64_t, std::uint32_t>> out;
  for (const auto& [_, objects] : layers) {
    for (const auto& o : objects) {
      // An object without a guid is entered by its layer id.
      if (auto zone = landing_zone_of(o.name)) out[zone->first][zone->second] = o.guid.value_or(o.id);
    }
  }
  return out;
}

void rebuild_object_name_index(HostContext& host, const std::vector<LayerObject>& objects, bool add) {
  for (const auto& o : objects) {
    if (!o.guid) continue;
    std::string key = kq::ascii_lower(o.name);
    if (add) {
      // Of objects sharing a name the last one added owns the entry, and removal erases it only
      // while it still holds that object's guid. After "gate" is added as 10 and then 20, removing
      // 10 leaves "gate" at 20.
      host.names[key] = *o.guid;
    } else if (auto it = host.names.find(key); it != host.names.end() && it->second == *o.guid) {
      host.names.erase(it);
    }
  }
}

bool is_static_layer_name(std::string_view name) {
  return name.size() >= 13 && starts_with_ci(name, "layers_static");
}

}  // namespace kq::game
