#pragma once
// A game for the self-play tests: no world, or a small Bullet world of flat ground at height 0;
// her character placed, grounded and followed by the camera; people, markers and vehicles added
// by the tests; and a fake of what the driver asks beyond the game's record.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq-alpha/autoplay/step_autoplay.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::autoplay::testing {

inline constexpr float kStep = 1.0f / 60.0f;

struct FakeAutoplayWorld final : AutoplayWorld {
  std::set<std::uint32_t> gates, spawners;
  bool is_gate(std::uint32_t guid) const override { return gates.count(guid) > 0; }
  bool is_population_spawner(std::uint32_t guid) const override { return spawners.count(guid) > 0; }
  combat::PickupContents pickup_contents(const traffic::LoosePickup&) const override { return {}; }
  bool slot_matches(std::uint32_t, std::uint32_t, std::optional<std::uint32_t>) const override { return false; }
  std::uint8_t classify_weapon_pickup(const traffic::LoosePickup&) const override { return 0; }
};

struct AutoplayScene {
  render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(game::testing::scene_without_world(gpu));
  AutoplayState state;
  FakeAutoplayWorld world;
  std::vector<ObjectiveMarker> markers;
  std::vector<std::string> texts;
  std::vector<std::string> awaited;
  player::HeroControls controls;
  kq::ScopedLogCapture log;

  AutoplayScene() {
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.hero->body.grounded = true;
    game.scene.hero->yaw = 0;
    game.scene.hero->pitch = -0.2f;
    game.camera_follows_hero = true;
  }

  // Flat ground at height 0, 500 m each way.
  engine::PhysicsWorld& with_world() {
    engine::StreamWorld stream;
    stream.physics = engine::new_physics_world();
    engine::add_object_body(stream.physics, engine::testing::owner(0, 1), engine::testing::flat_ground(0, 500),
                            Vec3(0), engine::Quat(1, 0, 0, 0));
    game.scene.stream_world = std::move(stream);
    return game.scene.stream_world->physics;
  }

  player::HeroCharacter& hero() { return *game.scene.hero; }
  void put_her(Vec3 at) {
    hero().body.position = at;
    hero().body.grounded = true;
    hero().placed = true;
  }

  npc::PersonState& add_person(Vec3 at, std::uint32_t guid = 0) {
    npc::PersonState p;
    p.position = at;
    p.alive = 1;
    p.landed = 1;
    if (guid) p.object_id = guid;
    game.scene.people.people.push_back(std::move(p));
    return game.scene.people.people.back();
  }

  ObjectiveMarker& add_marker(std::string kind, std::string name, std::uint32_t guid, Vec3 at) {
    markers.push_back({std::move(kind), std::move(name), guid, at, true});
    return markers.back();
  }

  // A jeep in play with a body when the world is up.
  traffic::VehicleInPlay& add_jeep(Vec3 at, std::optional<std::uint32_t> guid = std::nullopt) {
    traffic::VehicleInPlay v;
    v.name = "jeep";
    v.kind = "car";
    v.guid = guid;
    v.model_box = {{-0.9f, 0, -2.0f}, {0.9f, 1.4f, 2.0f}};
    traffic::enter_play(v);
    if (game.scene.stream_world) {
      v.body = engine::spawn_vehicle_body(game.scene.stream_world->physics, combat::testing::jeep_view(), at, 0);
    }
    game.scene.vehicles.push_back(std::move(v));
    return game.scene.vehicles.back();
  }

  void tick(float step = kStep) { step_autoplay(controls, state, game, markers, texts, awaited, world, step); }
  void ticks(int n, float step = kStep) {
    for (int i = 0; i < n; ++i) tick(step);
  }

  // The logged lines that hold the text.
  std::vector<std::string> lines_with(std::string_view text) const {
    std::vector<std::string> out;
    for (const std::string& l : log.lines()) {
      if (l.find(text) != std::string::npos) out.push_back(l);
    }
    return out;
  }
};

}  // namespace kq::alpha::autoplay::testing
