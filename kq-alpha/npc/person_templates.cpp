/*
 * Picks the template a person is made from and rolls the look it wears. A name asked for with a
 * model key is a story request until that pair is marked missing; only then, or without a key, do
 * the soldier name rules decide. Templates are appended and found by index, and that index is what
 * the look and voice functions take. Looks draw on one random state shared through the people
 * state, so the order in which people are built decides what each gets.
 */
#include "kq-alpha/npc/person_templates.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "kq-assets/model/mixer.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/loaded_model.hpp"

namespace kq::alpha::npc {
namespace {

// Matched anywhere inside the lowercased name and ahead of the prefix test, so entries must be
// lower case, and a unit such as "VZ Boat Crew" gets no template.
constexpr std::array<std::string_view, 10> kNotPeople{
    "amx30", "scorpion", "hind", "m151", "boat", "target", "_bld_", "heli", "tank", "truck"};

}  // namespace

std::optional<std::string_view> soldier_template_for_unit(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const auto word : kNotPeople) {
    if (lower.find(word) != std::string::npos) return std::nullopt;
  }
  // The space belongs to the prefix: "VZ Heavy Gunner" passes and becomes the elite soldier, while
  // "vz_hum_soldier" itself does not.
  if (lower.size() < 3 || !lower.starts_with("vz ")) return std::nullopt;
  // Tested before the elite words, so a name that holds both gives the death squad.
  if (lower.find("deathsquad") != std::string::npos) return "vz_hum_deathsquad";
  if (lower.find("heavy") != std::string::npos || lower.find("elite") != std::string::npos) {
    return "vz_hum_soldierelite";
  }
  return "vz_hum_soldier";
}

std::optional<std::uint32_t> find_person_template(PeopleState& people, std::string_view name,
                                                  std::optional<std::uint32_t> model_key) {
  if (model_key) {
    StoryKey key{*model_key, std::string(name)};
    // A pair known to be missing skips this block and falls through to the soldier rules; any
    // other pair returns from inside it.
    if (!people.story_missing.contains(key)) {
      for (std::uint32_t i = 0; i < people.templates.size(); ++i) {
        if (people.templates[i].story && people.templates[i].name == name) return i;
      }
      // The set remembers what was asked for, so repeated calls for the same pair queue one
      // request.
      if (people.story_requested.insert(key).second) people.story_requests.push_back(key);
      return std::nullopt;
    }
  }
  const auto soldier = soldier_template_for_unit(name);
  if (!soldier) return std::nullopt;
  for (std::uint32_t i = 0; i < people.templates.size(); ++i) {
    if (!people.templates[i].story && people.templates[i].name == *soldier) return i;
  }
  return std::nullopt;
}

void log_people_kind(PeopleState& people, PersonTemplate kind, std::string_view summary) {
  // Logged before the move below, which leaves the name unspecified.
  log_line(kq::format("people: kind {}: {}", kind.name, summary));
  people.templates.push_back(std::move(kind));
}

PersonBody clone_person_record(const PersonTemplate& kind) { return kind.body; }

// The answer comes from the template's name, not the person's own. A person whose template index
// is out of range also gives false.
bool person_voice_gender(const PeopleState& people, std::size_t person) {
  if (person >= people.people.size()) return false;
  const std::uint32_t t = people.people[person].template_index;
  if (t >= people.templates.size()) return false;
  return ascii_lower(people.templates[t].name).find("female") != std::string::npos;
}

std::vector<std::uint32_t> pick_random_parts(std::span<const std::uint8_t> compatibility,
                                             std::uint32_t part_count,
                                             std::span<const std::uint8_t> candidates,
                                             std::array<std::uint32_t, 2>& look_random) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i] != 0) order.push_back(i);
  }
  // Fewer than two candidates need no shuffle and leave the random state untouched; the test also
  // keeps size() - 1 from wrapping on an empty list.
  if (order.size() >= 2) {
    // A zero state (never the game's) would draw zero for ever: the first index is then kept.
    if (auto rng = Xorshift64::from_words(look_random[0], look_random[1])) {
      // Fisher-Yates from the back: slot i swaps with a slot j from 0 to i, so three candidates
      // take two draws. The min holds j inside the unshuffled part.
      for (std::size_t i = order.size() - 1; i >= 1; --i) {
        const std::size_t j = std::min(Xorshift64::pick_index(i + 1, rng->draw()), i);
        std::swap(order[i], order[j]);
      }
      // Written back so that the next look continues the sequence; without it each person would
      // repeat the same draws.
      look_random = rng->words();
    }
  }
  // Both indices are checked as well as the offset: with 4 parts, row 0 and column 5 would land on
  // entry 5, which is the pair (1, 1). A pair outside the table counts as incompatible.
  const auto compatible = [&](std::uint32_t row, std::uint32_t column) {
    // In 64 bits: the part count comes from the model file, and its square passes a 32-bit
    // size, which would wrap onto an entry of the table that belongs to another pair.
    const std::uint64_t at = static_cast<std::uint64_t>(row) * part_count + column;
    return row < part_count && column < part_count && at < compatibility.size();
  };
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t c : order) {
    // The two directions differ: the newcomer's row must hold exactly 1, the kept part's row any
    // nonzero value. With 4 parts, adding 2 to a kept 0 needs entry 8 equal to 1 and entry 2
    // nonzero.
    const bool fits = std::all_of(kept.begin(), kept.end(), [&](std::uint32_t e) {
      if (!compatible(c, e) || !compatible(e, c)) return false;
      return compatibility[static_cast<std::size_t>(c) * part_count + e] == 1 &&
             compatibility[static_cast<std::size_t>(e) * part_count + c] != 0;
    });
    // Greedy: a rejected part is not tried again, so the shuffled order decides which of two
    // clashing parts appears.
    if (kept.empty() || fits) kept.push_back(c);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::vector<std::uint8_t> build_person_model(PeopleState& people, std::uint32_t template_index,
                                             std::string_view object_name) {
  if (template_index >= people.templates.size()) return {};
  const PersonTemplate& kind = people.templates[template_index];
  if (!kind.model || !kind.model->blend) return {};
  const assets::MixerData& mixer = *kind.model->blend;
  // Story people find their profile under the template's name, others under the object's. The key
  // is lowercased, so the profile map must hold lower-case keys.
  const std::string key = ascii_lower(kind.story ? std::string_view(kind.name) : object_name);
  std::optional<std::uint32_t> profile;
  if (const auto it = people.look_profiles.find(key); it != people.look_profiles.end()) {
    profile = it->second;
  }
  const auto part_count = static_cast<std::uint32_t>(mixer.bones.size());
  // A profile counts only if this model's mixer lists it; otherwise every part is a candidate.
  const bool own = profile && std::any_of(mixer.profiles.begin(), mixer.profiles.end(),
                                          [&](const auto& p) { return p.key == *profile; });
  const std::vector<std::uint8_t> candidates =
      own ? assets::blend_mask(mixer, 1, *profile) : std::vector<std::uint8_t>(part_count, 1);
  const auto chosen = pick_random_parts(mixer.matrix, part_count, candidates, people.look_random);

  // A node is drawn when it is, or hangs below, the node of a chosen part.
  const auto& skeleton = kind.body.figure.skeleton;
  // Without a skeleton the look is empty, though the shuffle above may already have advanced the
  // random state.
  const std::uint32_t nodes = skeleton ? skeleton->bone_count() : 0;
  std::vector<std::uint8_t> roots(nodes, 0);
  for (const std::uint32_t part : chosen) {
    const auto& bone = mixer.bones[part];
    if (bone.present && bone.node < nodes) roots[bone.node] = 1;
  }
  std::vector<std::uint8_t> look(nodes, 0);
  for (std::uint32_t n = 0; n < nodes; ++n) {
    std::optional<std::uint32_t> at = n;
    // Climbs from the node through its parents until a marked one is met. In a chain 0, 1, 2 with
    // node 1 marked, the look is 0, 1, 1. The step limit ends the climb even if the parent links
    // form a loop.
    for (std::uint32_t steps = 0; at && steps <= nodes; ++steps) {
      if (roots[*at]) {
        look[n] = 1;
        break;
      }
      at = skeleton->parents[*at];
    }
  }

  if (people.looks_seen.insert({template_index, look}).second) {
    log_line(kq::format("look: {} in {:08x}, profile {} ({}): parts {}; {} looks so far", key,
                        kind.model_hash,
                        profile ? kq::format("{:08x}", *profile) : std::string("none"),
                        own ? "its own" : "every part", chosen.size(), people.looks_seen.size()));
  }
  return look;
}

}  // namespace kq::alpha::npc
