#pragma once
// What a moving prop needs to be posed, loaded from the game's store on first use: the
// skeleton of its model, the clip its layer object names bound to that skeleton, and its
// fixed node angles.
#include <cstdint>
#include <expected>
#include <memory>

#include "kq-alpha/props/moving_props_step.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/prop_records.hpp"

namespace kq::alpha::props {

// Fails only when the model cannot be read. A clip that is missing, unreadable or has bones the
// skeleton lacks leaves the rig without one; a hinge (node name hash, the bits of its angle in
// degrees as an f32) whose node is no bone is left out. The status is the number of hinges
// bound, -1 when the entry names hinges and the model has none of their nodes.
std::expected<MovingPropRig, engine::AssetError> load_moving_prop_rig(
    engine::AssetStore& store, std::uint32_t model, const engine::MovingPropEntry& entry);

// The moving props' rig loader over the game's store; an empty loader without one, so that
// every rig fails.
RigLoader store_rig_loader(std::shared_ptr<engine::AssetStore> store);

}  // namespace kq::alpha::props
