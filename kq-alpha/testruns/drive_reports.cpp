#include "kq-alpha/testruns/drive_reports.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <variant>

#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

// A pause timer counts only while above 0; one that is not a number does not.
bool pausing(float timer) { return timer > 0; }

bool moved(const npc::PersonState& p, const engine::Vec3& was) {
  return p.alive && glm::length(p.position - was) > kMovedDistance;
}

}  // namespace

std::string_view person_state_word(const npc::PersonState& p) {
  if (!p.alive) return "dead";
  if (!p.landed) return "landing";
  if (p.fighting) return "fighting";
  if (p.flee) return "fleeing";
  namespace a = npc::activity;
  return std::visit(
      [](const auto& act) -> std::string_view {
        using T = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<T, a::AtPost>) return "at a post";
        if constexpr (std::is_same_v<T, a::Patrol>)
          return pausing(act.pause) ? "pausing on a route" : "patrolling";
        if constexpr (std::is_same_v<T, a::Stroll>)
          return pausing(act.pause) ? "pausing" : "strolling";
        if constexpr (std::is_same_v<T, a::ScriptPath>)
          return "running where the scripts sent them";
        if constexpr (std::is_same_v<T, a::Follow>) return "following her";
      },
      p.activity);
}

std::string people_moved_line(std::span<const engine::Vec3> before,
                              std::span<const npc::PersonState> now) {
  const std::size_t n = std::min(before.size(), now.size());
  std::uint32_t moved_count = 0;
  std::map<std::string_view, std::uint32_t> rest;  // in byte order of the word
  for (std::size_t i = 0; i < n; ++i) {
    if (moved(now[i], before[i])) {
      ++moved_count;
      continue;
    }
    ++rest[person_state_word(now[i])];
  }
  std::string words;
  for (const auto& [word, count] : rest) {
    if (!words.empty()) words += ", ";
    words += kq::format("{} {}", count, word);
  }
  return kq::format("drive: {} of {} people moved more than 0.5 m during the drive; the rest: {}",
                    moved_count, n, words);
}

}  // namespace kq::alpha::testruns
