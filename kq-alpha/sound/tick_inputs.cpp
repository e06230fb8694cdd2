/*
 * Turns the game's state into the plain values that the sound calls after the step consume.
 * gather_game_sounds drives the other functions here and fills a record whose camera is already
 * set, since the region and the foley are looked up from it. SoundsMemory carries the bark latch
 * and the seated flag from one call to the next, which is how the start of a stretch is told from
 * its continuation. Gathering also takes: the hero's reactions are moved out of the game, so a
 * second call would not find them again.
 */
#include "kq-alpha/sound/tick_inputs.hpp"

#include <utility>

#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/scene/anim_sound_events.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::alpha::sound {

namespace {

bool wants_to_bark(const npc::PersonState& p) {
  return p.alive == 1 && (p.fighting != 0 || p.burst_left != 0);
}

// Parity comes from the place in the list, not from the latch key, so a person may bark from the
// pair's other table after the list shifts. A soldier at index 3 gets kSoldierBarks[1].
std::uint32_t bark_table(const npc::PeopleState& people, std::size_t i) {
  const std::size_t odd = i % 2;
  if (people.people[i].soldier != 0) return kSoldierBarks[odd];
  return npc::person_voice_gender(people, i) ? kFemaleBarks[odd] : kMaleBarks[odd];
}

}  // namespace

// Bit 32 marks an object id: id 5 gives 0x100000005, while seed 5 stays 5, so the two do not meet
// in the latch.
std::uint64_t bark_key(const npc::PersonState& p) {
  return p.object_id ? (std::uint64_t{1} << 32) | *p.object_id : std::uint64_t{p.seed};
}

std::vector<Bark> choose_barks(const npc::PeopleState& people, SoundsMemory& memory) {
  // Only the people who qualify this tick keep their latch: one who stops, or leaves the
  // list, is cleared.
  std::set<std::uint64_t> latched;
  std::vector<Bark> out;
  for (std::size_t i = 0; i < people.people.size(); ++i) {
    const npc::PersonState& p = people.people[i];
    if (!wants_to_bark(p)) continue;
    const std::uint64_t key = bark_key(p);
    // The insert must come first: it renews the latch even for someone who has barked already,
    // which keeps the rest of the stretch quiet. Two people with one key give one bark, the
    // earlier one's.
    if (!latched.insert(key).second || memory.barked.contains(key)) continue;
    out.push_back(
        Bark{bark_table(people, i), Vec3{p.position.x, p.position.y + kBarkHeight, p.position.z}});
  }
  memory.barked = std::move(latched);
  return out;
}

bool sits_in_bodied_vehicle(const game::Game& game) {
  const scene::SceneState& scene = game.scene;
  // The seat holds an index into the vehicles, so one past the end of the list counts as not
  // seated.
  if (!scene.hero || !scene.hero->seat || scene.hero->seat->vehicle >= scene.vehicles.size())
    return false;
  return scene.vehicles[scene.hero->seat->vehicle].body.has_value();
}

std::optional<std::uint32_t> ambience_region_key(std::span<const engine::MusicRegionRecord> regions,
                                                 float x, float z) {
  const engine::MusicRegionRecord* r = engine::ambience_region_at(regions, x, z);
  if (!r) return std::nullopt;
  return r->ambience;
}

std::vector<HelicopterInput> helicopter_inputs(const traffic::DeliveryState& deliveries) {
  std::vector<HelicopterInput> out;
  out.reserve(deliveries.flights.size());
  for (const traffic::Flight& f : deliveries.flights)
    out.push_back(
        HelicopterInput{f.id, Vec3{f.position.x, f.position.y, f.position.z}, f.engine_sound});
  return out;
}

std::optional<DrivenVehicleInput> driven_engine_input(const game::Game& game) {
  const auto e = game::driven_vehicle_engine_state(game);
  if (!e) return std::nullopt;
  return DrivenVehicleInput{e->bank, e->speed, e->top_speed, e->throttle};
}

void gather_game_sounds(game::Game& game, SoundsMemory& memory, TickSoundsAfterStep& in,
                        bool scripts_placed) {
  scene::SceneState& scene = game.scene;
  const Vec3& camera = in.camera.position;
  if (scene.stream_world) {
    // When stream_world is set but its world is null, the outer optional is still filled, with an
    // empty region inside.
    const auto& world = scene.stream_world->world;
    in.region = world ? ambience_region_key(world->music_regions, camera[0], camera[2])
                      : std::optional<std::uint32_t>{};
  }
  in.near_buildings = game::building_within_150m_of_view(game);
  in.barks = choose_barks(scene.people, memory);
  in.foley = scene::collect_anim_sound_events(scene, camera, scene::kAnimSoundRadius);
  in.vehicle = driven_engine_input(game);
  in.helicopters = helicopter_inputs(scene.flights);
  in.reactions = std::exchange(game.hero_reactions, {});
  const bool seated = sits_in_bodied_vehicle(game);
  if (seated && !memory.seated && !scripts_placed)
    in.reactions.push_back(static_cast<std::uint8_t>(engine::VoiceReaction::Vehicle));
  // Stored even when the scripts placed her; otherwise the next tick would look like a fresh entry
  // and add the reaction after all.
  memory.seated = seated;
}

}  // namespace kq::alpha::sound
