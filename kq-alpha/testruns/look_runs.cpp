#include "kq-alpha/testruns/look_runs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "kq-core/log.hpp"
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
  const float len = std::sqrt(dx * dx + dz * dz);
  if (!(len > 0)) return fallback;
  return {dx / len, dz / len};
}

}  // namespace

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
  if (len > 0) {
    const Vec3 dir = d / len;
    yaw = std::atan2(dir.x, dir.z);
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
  const auto found = model ? models.find(*model) : models.end();
  const bool loaded = found != models.end() && found->second.has_value();
  log_line(kq::format("look-pickup: {:#x} at {:.1}, {:.1} m from her, model {:?} {}",
                      nearest->source, shown(nearest->position), distance(nearest->position, her),
                      model, loaded ? "loaded" : "not loaded"));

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
  const auto u = toward(nearest->position, her, {0, 1});
  const Vec3 eye(target.x + 0.5f * metres * u[0], target.y + metres, target.z + 0.5f * metres * u[1]);
  aim_free_camera(game, eye, target);
}

}  // namespace kq::alpha::testruns
