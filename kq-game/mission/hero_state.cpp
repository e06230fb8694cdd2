/*
 * Keeps the player's object record, found under guid 1, in step with the game: one function copies
 * positions into it and the other rewrites its identity and health.
 */
#include "kq-game/mission/hero_state.hpp"

#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"

namespace kq::game {

void sync_hero_state(ScriptHost& host, Position position) {
  auto& objects = host.context->objects;
  auto her = objects.find(1);
  if (her == objects.end()) return;
  // Only a direct parent is followed: what that parent itself rides keeps its old position.
  const auto parent = her->second.rides;
  her->second.position = position;
  if (!parent) return;
  if (auto it = objects.find(*parent); it != objects.end()) it->second.position = position;
}

std::size_t set_script_hero(ScriptHost& host, std::string_view name, std::string_view template_name,
                            float health) {
  auto& c = *host.context;
  std::optional<std::vector<std::uint32_t>> labels;
  if (auto it = c.mission.labels_by_name.find(kq::ascii_lower(template_name)); it != c.mission.labels_by_name.end()) {
    labels = it->second;
  }
  std::size_t count = 0;
  if (auto her = c.objects.find(1); her != c.objects.end()) {
    auto& r = her->second;
    r.name = std::string(name);
    r.labels.push_back(kq::ascii_lower(name));
    // An unknown template name leaves the optional empty; her hashes are then cleared and the
    // count is 0.
    r.label_hashes = labels.value_or(std::vector<std::uint32_t>{});
    r.health = health;
    r.max_health = health;
    count = r.label_hashes.size();
  }
  host.log.push_back(kq::format("  t={:.1} the player is {} (template {}, {} labels), {} health", host.clock, name,
                                template_name, count, health));
  return count;
}

}  // namespace kq::game
