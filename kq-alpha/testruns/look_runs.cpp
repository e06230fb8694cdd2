/*
 * Sets up a view or a series of hits for a test run and logs what was chosen. The two camera runs
 * pick the nearest target, take the horizontal direction from it toward her so that the eye stands
 * on her side, and pass eye and target to the same aiming function. The pickup run stops there,
 * while the marker run goes on to tick and draw until the streaming has settled. The hit run
 * leaves the camera alone and works on her combat state only.
 */
#include "kq-alpha/testruns/look_runs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

constexpr std::string_view kObjectivePrefix = "HUD_objective_";

std::array<float, 3> shown(const Vec3& v) { return {v.x, v.y, v.z}; }

float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

// The horizontal unit direction from `from` toward `to`; `fallback` when one is straight above
// the other.
std::array<float, 2> toward(const Vec3& from, const Vec3& to, std::array<float, 2> fallback) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  // Height is left out of the length, so a step of (3, 5, 4) gives 5 and the direction {0.6, 0.8}.
  const float len = std::sqrt(dx * dx + dz * dz);
  // Written as a negated test so that a not-a-number length takes the fallback as well as a zero
  // one, and no division by zero follows.
  if (!(len > 0)) return fallback;
  return {dx / len, dz / len};
}

}  // namespace

// The loop strips the prefix as often as it leads, so "HUD_objective_HUD_objective_Find_car"
// becomes "Find car". A prefix further inside the text stays, with its underscores turned to
// blanks.
std::string objective_text_after_marker(std::string_view text) {
  while (text.starts_with(kObjectivePrefix)) text.remove_prefix(kObjectivePrefix.size());
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

void aim_free_camera(game::Game& game, const Vec3& eye, const Vec3& target) {
  float yaw = 0, pitch = 0;
  const Vec3 d = target - eye;
  const float len = glm::length(d);
  // With eye and target at the same point there is no direction to divide out, and yaw and pitch
  // stay 0.
  if (len > 0) {
    const Vec3 dir = d / len;
    // Yaw is 0 toward +z and grows toward +x, so a target straight along +x gives a quarter turn.
    yaw = std::atan2(dir.x, dir.z);
    // Rounding in the division can leave dir.y slightly beyond 1, for which asin would give
    // not-a-number.
    pitch = std::asin(std::clamp(dir.y, -1.0f, 1.0f));
  }
  game.free_camera = game::FreeCamera{eye, yaw, pitch};
  game.camera_follows_hero = false;
}

void run_look_pickup_shot(game::Game& game, float metres) {
  if (!game.scene.hero) return;
  const Vec3 her = game.scene.hero->body.position;
  const auto& pickups = game.scene.flights.pickups;
  const traffic::LoosePickup* nearest = nullptr;
  // Taken pickups are passed over, and the strict comparison keeps the earlier of two equally near
  // ones.
  for (const auto& p : pickups) {
    if (p.taken) continue;
    if (!nearest || distance(p.position, her) < distance(nearest->position, her)) nearest = &p;
  }
  if (!nearest) {
    log_line("look-pickup: nothing lies to be taken");
    return;
  }
  const auto model = nearest->leaves.model;
  const auto& models = game.scene.flights.supply.models;
  // A pickup without a model gets the end iterator, so the test below is false without a lookup. A
  // model that has an entry but no value in it also counts as not loaded.
  const auto found = model ? models.find(*model) : models.end();
  const bool loaded = found != models.end() && found->second.has_value();
  log_line(kq::format("look-pickup: {:#x} at {:.1}, {:.1} m from her, model {:?} {}",
                      nearest->source, shown(nearest->position), distance(nearest->position, her),
                      model, loaded ? "loaded" : "not loaded"));

  // The distance is measured from the pickup, not from her, and must be under 3 m; someone at
  // exactly 3 m is not named.
  const npc::PersonState* person = nullptr;
  for (const auto& p : game.scene.people.people) {
    const float d = distance(p.position, nearest->position);
    if (d < kNearPickupPerson && (!person || d < distance(person->position, nearest->position)))
      person = &p;
  }
  if (person)
    // The people keep no limp state of their own: a dead one lies limp.
    log_line(kq::format("look-pickup: a person {:.1} m away, {}, {}",
                        distance(person->position, nearest->position),
                        person->alive ? "alive" : "dead", person->alive ? "not limp" : "limp"));

  const Vec3 target = nearest->position + Vec3(0, kPickupRaise, 0);
  // When she stands right over the pickup the +z fallback still moves the eye off the vertical,
  // which keeps the yaw defined.
  const auto u = toward(nearest->position, her, {0, 1});
  // `metres` is the height above the aim point, and half of it goes sideways toward her. With 4
  // the eye is 4 m up and 2 m to the side, about 4.5 m away, looking down at some 63 degrees.
  const Vec3 eye(target.x + 0.5f * metres * u[0], target.y + metres, target.z + 0.5f * metres * u[1]);
  aim_free_camera(game, eye, target);
}

std::expected<void, Error> run_mission_look_shot(ScenarioInputs& in, float metres,
                                                 mission::MissionSession& session) {
  game::Game& game = in.game;
  const mission::MissionHudSnapshot snapshot = mission::mission_hud_snapshot(session);
  if (snapshot.blip_markers.empty()) {
    log_line("mission look: no markers");
    return {};
  }
  const Vec3 her = view_point(game);
  const auto at = [](const mission::BlipEntry& b) {
    return Vec3(b.position[0], b.position[1], b.position[2]);
  };
  // Points into the local snapshot, which therefore has to outlive the log line that reads the
  // label.
  const mission::BlipEntry* nearest = &snapshot.blip_markers.front();
  for (const auto& b : snapshot.blip_markers)
    if (distance(at(b), her) < distance(at(*nearest), her)) nearest = &b;
  const Vec3 marker = at(*nearest);
  const auto u = toward(marker, her, {1, 0});
  // Here `metres` is the horizontal distance and the rise comes on top: 10 puts the eye 10 m out
  // and 4 m up.
  const Vec3 eye = marker + Vec3(u[0] * metres, kMarkerEyeRise * metres, u[1] * metres);
  log_line(kq::format("mission look: {} at {:.1} from {:.1}",
                      objective_text_after_marker(nearest->label), shown(marker), shown(eye)));
  aim_free_camera(game, eye, marker);

  // The streaming catches up with the new view: a frame every 10th tick.
  const double began = game::game_seconds(game);
  for (std::uint32_t n = 0;; ++n) {
    // The cap is tested before the tick and skipped at n = 0, so at least one tick and one frame
    // are made. Reaching the cap ends the wait as a success, not as an error.
    if (n > 0 && game::game_seconds(game) - began > kMissionLookCap) break;
    tick(game, game::neutral_controls());
    if (n % kMissionLookDrawEvery == 0)
      if (auto e = frame(in)) return std::unexpected(std::move(*e));
    // The earliest end is n = 121, after 122 ticks, so the frame at n = 120 has been drawn.
    // Without physics the pending count is not read and the minimum is enough.
    if (n + 1 >= kMissionLookTicks &&
        (!physics_of(game) || game.scene.stream_world->stats.pending == 0))
      break;
  }
  return {};
}

void run_hit_from_shot(game::Game& game, std::span<const float> degrees) {
  if (!game.scene.hero) return;
  // Read once before the loop, so every bearing is taken around the same point.
  const Vec3 her = game.scene.hero->body.position;
  combat::HeroCombat& combat = game.scene.combat;
  for (const float d : degrees) {
    const float a = d * kq::kRadiansPerDegree;
    const Vec3 source =
        her + Vec3(std::sin(a) * kHitFromDistance, kHitFromHeight, std::cos(a) * kHitFromDistance);
    // The hits follow one another on the same combat state with no tick between them, and each
    // logged health is the value after that hit.
    combat::hurt_hero_from(combat, kHitFromAmount, source);
    log_line(kq::format("hit-from: {} degrees, a hit of {:.0} from {:.1}; health {:.0}", d,
                        kHitFromAmount, shown(source), combat.health));
  }
}

}  // namespace kq::alpha::testruns
