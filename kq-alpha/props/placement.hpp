#pragma once
// Putting props into the props state, naming them, their templates' shapes and models, and
// whether prop work is still pending.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::props {

// Starts the prop worker's threads; a test hands its own starter to the placement calls.
using WorkerStarter = std::function<PropWorkerLink(const PropWorkerConfig&)>;
PropWorkerLink start_prop_worker(const PropWorkerConfig& config);

bool place_prop(PropsState& props, const PropWorkerConfig& config, const engine::World& world,
                std::uint32_t id, const WorkerStarter& start = start_prop_worker);
std::uint32_t place_props(PropsState& props, const PropWorkerConfig& config,
                          const engine::World& world, std::vector<std::uint32_t> ids,
                          const WorkerStarter& start = start_prop_worker);
std::uint32_t place_layer_props(PropsState& props, const PropWorkerConfig& config,
                                const engine::World& world,
                                std::span<const scene::StateLayerEntity> objects,
                                const WorkerStarter& start = start_prop_worker);
// Places one prop from the given object unless `id` is placed already (false then).
bool ensure_prop_placed(PropsState& props, const PropWorkerConfig& config, std::uint32_t id,
                        const engine::PropObject& object,
                        const WorkerStarter& start = start_prop_worker);

// The game-level forms: nothing without a worker config and a streamed world.
bool spawn_game_prop(PropsState& props, const std::optional<PropWorkerConfig>& config,
                     const engine::StreamWorld* stream_world, std::uint32_t id,
                     const WorkerStarter& start = start_prop_worker);
std::uint32_t place_props_by_ids(PropsState& props, const std::optional<PropWorkerConfig>& config,
                                 const engine::StreamWorld* stream_world,
                                 std::vector<std::uint32_t> ids,
                                 const WorkerStarter& start = start_prop_worker);

void set_prop_name(PropsState& props, std::uint32_t id, std::string_view text);
void name_props(PropsState& props, std::span<const std::uint32_t> ids, std::string_view text);

// The placed prop's built template, or none.
const BuiltTemplate* built_template_of(const PropsState& props, std::uint32_t id);
SharedPartSet prop_template_of(const PropsState& props, std::uint32_t id);
std::shared_ptr<const PropModelParts> prop_template_model(const PropsState& props,
                                                          std::uint32_t id);

bool props_settled(const PropsState& props);
// Waits until the prop builders have answered every build asked of them, or `timeout` has
// passed; true when they have (and when none was started).
bool wait_prop_builds_answered(PropsState& props, std::chrono::milliseconds timeout);
PropsStatus props_status(const PropsState& props);

}  // namespace kq::alpha::props
