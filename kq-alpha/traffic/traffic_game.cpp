/*
 * Wraps the launch context in a callable that starts the model load of each order, with its crew,
 * place and yaw passed along.
 */
#include "kq-alpha/traffic/traffic_game.hpp"

namespace kq::alpha::traffic {

StartVehicleLoad vehicle_loader_start(scene::VehicleLaunchContext launch) {
  return [launch](VehicleOrder order) {
    scene::start_vehicle_model_load(launch, order.guid, std::move(order.models),
                                    scene::SpawnPassThrough{std::move(order.crew), order.place, order.yaw});
  };
}

}  // namespace kq::alpha::traffic
