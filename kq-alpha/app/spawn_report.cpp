/*
 * Turns the island's spawners into the text lines of a report. One pass decides which spawners are
 * named for a soldier, a second measures their distance from a point, and an index list is then
 * sorted by that distance. The soldier flags and distances stay in the spawners' own order, so a
 * sorted index finds all the data for one line.
 */
#include "kq-alpha/app/spawn_report.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kq-alpha/npc/person_templates.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

// Height, element 1, is left out: (0, 50, 0) and (3, 0, 4) are 5 apart.
float ground_distance(const engine::Vec3f& a, const engine::Vec3f& b) {
  return std::hypot(a[0] - b[0], a[2] - b[2]);
}

std::string spawn_line(const engine::Spawner& s, float distance, bool soldier) {
  // A spawner of a static layer stands for that layer's object rather than a name of its own.
  const std::string name = s.is_static ? kq::format("static {:08x}", s.layer_key) : s.name;
  // Only the first entry of the population is shown, however many there are.
  const std::string template_name = s.population.empty() ? std::string("none") : s.population.front().name;
  const std::string haste = s.haste ? kq::format(", haste {}", *s.haste) : std::string();
  // The lookup goes by the spawner's own name, even for a static one whose line shows the layer
  // key instead.
  const auto unit = npc::soldier_template_for_unit(s.name);
  const std::string named =
      soldier ? kq::format(", named for the soldier {}", unit.value_or("")) : std::string();
  return kq::format("  spawn {:08x} {} {:.0} m at {:.0}, template {}, layer {} ({}), {} route points, {}{}{}",
                    s.entity, name, distance, s.position, template_name, kq::format("{:08x}", s.layer_key),
                    s.is_static ? "static" : "dynamic", s.route.size(),
                    kq::format("every {} s", s.seconds_per_cycle), haste, named);
}

}  // namespace

// Both halves must hold: the unit name maps to a soldier template, and a kind outside the story
// has that name.
bool spawner_named_for_soldier(const engine::Spawner& spawner,
                               std::span<const npc::PersonTemplate> kinds) {
  const auto soldier = npc::soldier_template_for_unit(spawner.name);
  if (!soldier) return false;
  return std::any_of(kinds.begin(), kinds.end(), [&](const npc::PersonTemplate& k) {
    return !k.story && k.name == *soldier;
  });
}

std::vector<std::string> spawn_report(std::span<const engine::Spawner> spawners,
                                      std::span<const npc::PersonTemplate> kinds,
                                      engine::Vec3f from, std::uint32_t nearest) {
  std::vector<bool> soldier(spawners.size());
  std::uint32_t named = 0;
  for (std::size_t i = 0; i < spawners.size(); ++i) {
    soldier[i] = spawner_named_for_soldier(spawners[i], kinds);
    named += soldier[i] ? 1 : 0;
  }
  // Indices are sorted because the spawners are a read-only view, and because the stable sort can
  // then keep equal distances in their given order.
  std::vector<std::size_t> order(spawners.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<float> distance(spawners.size());
  for (std::size_t i = 0; i < spawners.size(); ++i)
    distance[i] = ground_distance(spawners[i].position, from);
  // The total order keeps a NaN distance (a position off the numbers) after every other.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return kq::total_cmp(distance[a], distance[b]) < 0;
  });
  // Asking for 10 of 3 spawners shows 3, and the heading prints that lowered number.
  const std::size_t shown = std::min<std::size_t>(nearest, spawners.size());
  std::vector<std::string> out;
  out.push_back(kq::format("spawns: {} ({} named for a soldier); nearest: {}", spawners.size(), named, shown));
  for (std::size_t k = 0; k < shown; ++k) {
    const std::size_t i = order[k];
    out.push_back(spawn_line(spawners[i], distance[i], soldier[i]));
  }
  return out;
}

}  // namespace kq::alpha
