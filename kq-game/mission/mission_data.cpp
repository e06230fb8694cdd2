#include "kq-game/mission/mission_data.hpp"

#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

static std::optional<std::int64_t> landing_zone_order(const std::string& name, bool& player_two) {
  std::string lower = kq::ascii_lower(name);
  if (lower.size() <= 10) return std::nullopt;
  std::string_view s = lower;
  if (s.ends_with("z_playerone")) player_two = false;
  else if (s.ends_with("z_playertwo")) player_two = true;
  else return std::nullopt;
  std::string_view head = s.substr(0, s.size() - 11);
  size_t ls = 0;
  while (ls < head.size() && head[head.size() - 1 - ls] == 'l') ++ls;
  if (ls == 0 || ls >= head.size() || head[head.size() - 1 - ls] != '_') return std::nullopt;
  size_t i = 0;
  std::int64_t sign = 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') sign = -1;
    ++i;
  }
  if (i + 1 >= s.size() || s[i] < '0' || s[i] > '9' || s[i + 1] != '_') return std::nullopt;
  return sign * (s[i] - '0');
}

std::pair<std::vector<LandingZone>, std::vector<LandingZone>> scan_landing_zones(
    const std::map<std::string, std::vector<LayerObject>>& layers) {
  std::pair<std::vector<LandingZone>, std::vector<LandingZone>> out;
  for (const auto& [_, objects] : layers) {
    for (const auto& o : objects) {
      bool two = false;
      if (auto order = landing_zone_order(o.name, two)) {
        (two ? out.second : out.first).emplace_back(*order, o.id);
      }
    }
  }
  return out;
}

void rebuild_object_name_index(HostContext& host, const std::vector<LayerObject>& objects, bool add) {
  for (const auto& o : objects) {
    if (!o.guid) continue;
    std::string key = kq::ascii_lower(o.name);
    if (add) {
      host.names[key] = *o.guid;
    } else if (auto it = host.names.find(key); it != host.names.end() && it->second == *o.guid) {
      host.names.erase(it);
    }
  }
}

void add_layer_objects_to_context(HostContext& host, const std::vector<LayerObject>& objects, bool add) {
  for (const auto& o : objects) {
    if (!o.guid) continue;
    if (add) {
      ObjectRecord r = new_object_record(o.name, o.position);
      r.yaw = o.yaw;
      r.label_hashes = o.label_hashes;
      insert_script_object(host, *o.guid, std::move(r));
      if (o.region) host.boundary_polygons[*o.guid] = *o.region;
    } else {
      host.objects.erase(*o.guid);
    }
  }
}

bool is_static_layer_name(std::string_view name) {
  return name.size() >= 13 && starts_with_ci(name, "layers_static");
}

}  // namespace kq::game
