/*
 * Passes the store to the engine's world builder and returns its world or error unchanged.
 */
#include "kq-alpha/gamehud/hud_world.hpp"

#include "kq-engine/world/build_world.hpp"

namespace kq::alpha::gamehud {

std::expected<engine::World, engine::AssetError> read_layer_classes(engine::AssetStore& store) {
  return engine::build_world(store);
}

}  // namespace kq::alpha::gamehud
