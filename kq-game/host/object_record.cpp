/*
 * Builds a record from name and position; other fields keep their defaults.
 */
#include "kq-game/host/object_record.hpp"

namespace kq::game {

ObjectRecord new_object_record(std::string name, Position position) {
  ObjectRecord r;
  r.name = std::move(name);
  r.position = position;
  return r;
}

}  // namespace kq::game
