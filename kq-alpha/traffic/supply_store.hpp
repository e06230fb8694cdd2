#pragma once
// The models that air deliveries, crates and loose pickups draw, by model key: loaded, or
// asked for and still loading. Keys still to be handed to a loader wait in `wanted`.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::alpha::traffic {

// Nodes of a model that turn about an axis through a pivot (rotors, propellers).
struct Spinner {
  std::vector<std::uint16_t> nodes;
  std::array<float, 3> pivot{};
  std::array<float, 3> axis{0, 1, 0};
  float size = 0;
};

struct DeliveryModel {
  std::shared_ptr<const engine::RenderModel> model;
  std::vector<render::Mat4> node_transforms;  // model space, per node
  ModelBox bounds;
  std::vector<Spinner> spinners;
  std::array<std::string, 2> switch_states;  // the names of switch states 0 and 1
};

struct SupplyStore {
  // A key mapped to none is loading.
  std::unordered_map<std::uint32_t, std::optional<DeliveryModel>> models;
  std::vector<std::uint32_t> wanted;
};

}  // namespace kq::alpha::traffic
