/*
 * Puts the state of the people into short texts and changes nothing in it. The combat report
 * tallies the living fighters by the word combat_state_word gives them. The role report describes
 * the person in play if the record has one; otherwise it works out from the record, its name and
 * its class who would stand there, sharing is_model_extra with the placement code.
 */
#include "kq-alpha/npc/people_reports.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "kq-alpha/npc/people_placement.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::npc {

// The order of the tests is the priority: someone in cover who hasn't seen her for a second is "in
// cover", not "chasing". Losing sight for up to 0.3 seconds doesn't count as a chase.
std::string_view combat_state_word(const PersonState& p) {
  if (p.cover) return "in cover";
  if (p.unseen_time > 0.3f) return "chasing";
  if (p.step) return "stepping";
  return "shooting";
}

std::string people_combat_report(const PeopleState& people) {
  // A vector searched by word, not a map, keeps the first-seen order. The views point to string
  // literals, so they stay valid.
  std::vector<std::pair<std::string_view, std::uint32_t>> counts;
  for (const auto& p : people.people) {
    if (p.alive == 0 || p.fighting == 0) continue;
    const std::string_view word = combat_state_word(p);
    auto it =
        std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == word; });
    if (it == counts.end()) {
      counts.emplace_back(word, 1);
    } else {
      ++it->second;
    }
  }
  if (counts.empty()) return "no soldier fighting";
  std::string out = "soldiers ";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) out += ", ";
    out += kq::format("{} {}", counts[i].second, counts[i].first);
  }
  return out;
}

std::string describe_people_roles(const PeopleState& people, const engine::Walker& r,
                                  std::uint32_t spawner_templates) {
  for (const auto& p : people.people) {
    // A person without an id compares unequal to any entity, so anonymous bodies are passed over.
    if (p.object_id != r.entity) continue;
    const PersonTemplate* kind =
        p.template_index < people.templates.size() ? &people.templates[p.template_index] : nullptr;
    const std::string_view fight = p.hostile ? "fights"
                                   : p.story ? "a story character"
                                             : "doesn't fight";
    return kq::format("{} ({} {:08x}), {}", kind ? kind->name : std::string(),
                      kind && kind->story ? "own model" : "role, by name",
                      kind ? kind->model_hash : 0u, fight);
  }
  const bool target = people.targets.contains(r.entity);
  if (is_model_extra(r, target))
    return "nobody (in a model of its own, not fighting, not a story character)";
  // Mirrors the fallback in choose: a target whose class fits no soldier is still reported as the
  // plain one, anyone else as nobody.
  const auto by_class = [&]() -> std::string {
    const auto soldier = soldier_template_for_unit(r.template_name.value_or(""));
    if (!soldier && !target) return "nobody";
    return kq::format("the catalogue's {}, by name", soldier.value_or("vz_hum_soldier"));
  };
  if (!r.name.empty()) {
    if (r.model_flag != 0) {
      const StoryKey key{r.model_key, r.name};
      // Missing is tested first, because a requested key stays in story_requested and may be in
      // both sets.
      const std::string_view state = people.story_missing.contains(key)     ? "won't do"
                                     : people.story_requested.contains(key) ? "asked for"
                                                                            : "not asked for yet";
      return kq::format("its own model {:08x} ({})", r.model_key, state);
    }
    // For a record without its own model, a spawner's templates outrank a match by name.
    if (spawner_templates > 0) return kq::format("a spawner of {} templates", spawner_templates);
    if (const auto soldier = soldier_template_for_unit(r.name)) {
      return kq::format("the catalogue's {}, by name", *soldier);
    }
    return by_class();
  }
  if (spawner_templates > 0) return kq::format("a spawner of {} templates", spawner_templates);
  return by_class();
}

}  // namespace kq::alpha::npc
