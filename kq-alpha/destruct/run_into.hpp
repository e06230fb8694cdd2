#pragma once
// A moving vehicle that drives into the island's placed objects and props breaks, flattens,
// knocks loose or is held by them. One call decides this for one vehicle in one tick and
// reports how much mass it shoved loose and whether something it touched was destroyed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/destruct/box_overlap.hpp"
#include "kq-alpha/props/destruction_state.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::destruct {

// What a template does when run into, from the world's crashable table.
enum class CrashHow : std::uint8_t { Breaks = 0, KnockedOver = 1, Flattened = 2 };
struct Crash {
  CrashHow how = CrashHow::Breaks;
  float takes = 0.0f;  // kg: the vehicle mass the response needs
};
std::optional<Crash> crash_of(const engine::WorldTables& tables, std::uint32_t template_key);
void debug_fmt(DebugFormatter& f, CrashHow how);
void debug_fmt(DebugFormatter& f, const Crash& c);

struct RunIntoOutcome {
  float shoved_mass = 0.0f;  // kg knocked loose in this call
  std::uint8_t contact_destroyed = 0;
};

// `source` is the prop worker's set-up: without it only the knock-loose pass runs over the
// contacts. `contacts` is rewritten in place.
void step_layer_objects(engine::StreamWorld& stream_world, RunIntoOutcome& outcome,
                        props::PropsState& props, DestructionState& state,
                        const std::optional<props::PropWorkerConfig>& source,
                        const RammingVehicle& vehicle, std::vector<engine::HitTarget>& contacts,
                        std::string_view label, float speed,
                        const props::WorkerStarter& start = props::start_prop_worker);

// The note that ends the destruction lines: the template's collapse, its break sound or none.
std::string template_sound_text(const engine::World& world, std::uint32_t template_key);
// The line logged when something holds the vehicle.
std::string held_by_text(const engine::World& world, const RammingVehicle& vehicle,
                         const engine::HitTarget& target, std::uint32_t entity,
                         std::uint32_t template_key, const std::optional<Crash>& crash);

// Queues the template's break sound, when it has one, at `at`.
void queue_break_sound(const engine::World& world, DestructionState& state,
                       std::uint32_t template_key, const Vec3& at);

}  // namespace kq::alpha::destruct
