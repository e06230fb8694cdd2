#pragma once
// What the cheat window lists when it opens: the weapon names, the vehicles with their kind and
// the scripts' support items, gathered from the running game; and its one-line summary.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/overlay/menu_windows.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::frontend {

struct CheatCatalogueInputs {
  const engine::WorldTables* tables = nullptr;  // none: the game holds no object templates
  bool install_known = false;
  std::vector<std::string> pickup_weapons;  // the weapon names of the pickups lying in the world
  // Whether a layer entity of that name is in the world's marked set.
  std::function<bool(std::string_view)> name_marked;
  // Whether the vehicle lookup for deliveries finds a model for the name.
  std::function<bool(std::string_view)> deliverable;
  std::vector<SupportRow> support;  // the mission session's rows; none without one
};

// Names neither empty nor only white space, sorted without regard to ASCII case, each name
// equal (ASCII case ignored) to the one before it removed.
std::vector<std::string> catalogue_names(std::vector<std::string> names);

// "car", "tank", "boat", "helicopter" for the kinds 0 to 3; empty for any other.
std::string_view vehicle_kind_label(std::uint8_t kind);

// The window's lists on the weapons tab, with an empty filter and no status.
CheatWindow build_cheat_catalogue(const CheatCatalogueInputs& inputs);

// "12 weapons, 30 vehicles, 9 support items".
std::string cheat_catalogue_summary(const CheatWindow& catalogue);

}  // namespace kq::alpha::frontend
