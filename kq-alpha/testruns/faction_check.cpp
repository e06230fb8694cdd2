/*
 * Steps a small state machine that places her once and then times what follows by the clock kept
 * in FactionCheck. Placement takes the nearest fitting entry of the world's spawners or music
 * sources through one shared search, to which each list brings its own filter. After that the
 * people list is matched by faction code for the hurt and for the tallies. The caller must pass
 * the same FactionCheck each time and call once per kScenarioStep, since the clock adds that step
 * itself.
 */
#include "kq-alpha/testruns/faction_check.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "kq-alpha/npc/factions.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-alpha/testruns/mission_verify.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

Vec3 vec(const engine::Vec3f& p) { return Vec3(p[0], p[1], p[2]); }
std::array<float, 3> xyz(const Vec3& v) { return {v.x, v.y, v.z}; }

// With no set of loaded layers at all, every layer counts as in, so the search is then not
// narrowed by layer.
bool layer_in(const game::Game& g, std::uint32_t layer) {
  const auto& loaded = g.scene.people.loaded_layers;
  return !loaded || loaded->contains(layer);
}

// A spawner's faction: its unit's when that gives one, else its own name's.
std::optional<npc::FactionCode> spawner_faction(const engine::Spawner& s) {
  // Only the first population entry is asked, so a faction found further down that list has no
  // say.
  if (!s.population.empty())
    if (auto code = npc::faction_code_of_unit_name(s.population.front().name)) return code;
  return npc::faction_code_of_unit_name(s.name);
}

struct Spot {
  std::string name;
  Vec3 position{0, 0, 0};
  float distance = 0;  // she is put this far from it
};

// The nearest of the candidates to her point; the first of equals, a NaN distance never wins.
template <class T, class Take>
std::optional<Spot> nearest(const std::vector<T>& list, const Vec3& her, Take take) {
  std::optional<Spot> best;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const T& item : list) {
    std::optional<Spot> spot = take(item);
    if (!spot) continue;
    const float d = glm::distance(spot->position, her);
    // Strictly nearer is needed once there is a best, which keeps the first of equals. While there
    // is none, even an infinite distance passes here, and only the NaN test below can turn the
    // candidate away.
    if (!(d < best_distance) && best) continue;
    if (std::isnan(d)) continue;
    best_distance = d;
    best = std::move(spot);
  }
  return best;
}

std::optional<Spot> visit_spot(const game::Game& g, const std::string& code) {
  if (!g.scene.stream_world || !g.scene.stream_world->world) return std::nullopt;
  const engine::World& world = *g.scene.stream_world->world;
  const Vec3 her = view_point(g);
  if (code == kRadioCode)
    return nearest(world.placed_music_sources, her, [&](const engine::PlacedMusicSource& r) -> std::optional<Spot> {
      if (!layer_in(g, r.layer_key)) return std::nullopt;
      return Spot{kq::format("radio {:#x}", r.entity), vec(r.position), kRadioDistance};
    });
  return nearest(world.spawners, her, [&](const engine::Spawner& s) -> std::optional<Spot> {
    if (!layer_in(g, s.layer_key) || s.spawner_type == 2) return std::nullopt;
    if (spawner_faction(s) != code) return std::nullopt;
    return Spot{s.name, vec(s.position), kSpawnerDistance};
  });
}

bool of_code(const npc::PersonState& p, const std::string& code) {
  return p.alive && p.faction && *p.faction == code;
}

}  // namespace

VisitFaction visit_faction_of(std::string_view text) {
  // Cutting the suffix leaves the bare code: "Abc:watch" is 9 bytes, so the first 3 are kept,
  // giving "Abc" and true.
  if (text.size() >= kWatchSuffix.size() && text.ends_with(kWatchSuffix))
    return {std::string(text.substr(0, text.size() - kWatchSuffix.size())), true};
  return {std::string(text), false};
}

std::optional<Error> step_faction_check(FactionCheck& c, const VisitFaction& v, float since, game::Game& g,
                                        const FactionPicture& picture) {
  if (!c.placed) {
    if (since < kVisitAfter) return std::nullopt;
    // Set before the search, so the world is searched once even when nothing fits.
    c.placed = true;
    const auto spot = visit_spot(g, v.code);
    if (spot && g.scene.hero) {
      put_her_by(g, spot->position, spot->distance);
      log_line(kq::format("faction-check: {}: put {} m from {} at {:.1}", v.code, spot->distance, spot->name,
                          xyz(spot->position)));
      c.clock = 0;
    } else {
      log_line(kq::format("faction-check: {}: no soldier spawn of theirs in a layer that is in", v.code));
      // An infinite clock makes the finite test below end this call and every later one, so
      // nothing is hurt, tallied or pictured.
      c.clock = std::numeric_limits<float>::infinity();
    }
  }
  if (!std::isfinite(c.clock)) return std::nullopt;
  c.clock += kScenarioStep;
  const Vec3 her = view_point(g);
  auto& people = g.scene.people.people;

  if (!v.watch && at_moment(c.clock, kVisitHurtAt)) {
    npc::PersonState* nearest_one = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (npc::PersonState& p : people) {
      const float d = glm::distance(p.position, her);
      if (of_code(p, v.code) && d < best) {
        best = d;
        nearest_one = &p;
      }
    }
    if (nearest_one) {
      player::hit_person(*nearest_one, kVisitHurt, Vec3(0));
      log_line(kq::format("faction-check: she hurts one of them at {:.1}", xyz(nearest_one->position)));
    }
  }

  if (c.clock < kVisitTallyUntil) {
    const float share = c.clock / kVisitTallyEvery;
    // The fraction of the share, times the interval, is the time since the last multiple of the
    // interval. At 12 s the share is 2.4 and 2 s have gone by, so nothing is logged; at 10 s it is
    // 0 and the tally runs.
    if ((share - std::trunc(share)) * kVisitTallyEvery < kScenarioStep) {
      std::uint32_t near = 0, fighting = 0, alert = 0;
      for (const npc::PersonState& p : people) {
        // Written as a negated <= so that a NaN distance leaves the person out.
        if (!of_code(p, v.code) || !(glm::distance(p.position, her) <= kVisitTallyReach)) continue;
        ++near;
        // As the fight run reads them: fighting her is the hostile flag, on alert the fighting one.
        fighting += p.hostile != 0;
        alert += p.fighting != 0;
      }
      log_line(kq::format("faction-check: {} s: {} of {} within 120 m, {} fighting her, {} on alert; pursuit {:?}; "
                          "hostile {:?}",
                          c.clock, near, v.code, fighting, alert, g.scene.people.pursuits,
                          g.scene.people.hostile_factions));
    }
  }

  if (at_moment(c.clock, kVisitPictureAt) && picture) return picture();
  return std::nullopt;
}

}  // namespace kq::alpha::testruns
