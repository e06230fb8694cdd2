#pragma once
// The mission layers' objects in the script host: each object with one generated object per
// named member, registered when its layer loads and removed when it unloads, and the faction
// zones' callbacks around those two moments.
#include <cstdint>
#include <string>
#include <vector>

#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/mission_data.hpp"

namespace kq::game {

inline constexpr std::uint32_t kFactionZoneClass = 0x67267cc1;  // NameHash("FactionZone")
inline constexpr std::uint32_t kLastVirtualGuid = 0x3fffffff;

// Registers (`add`) or unregisters the objects and their members. A member's guid comes from
// the host's one object counter, "seat_driver" members first.
void register_layer_objects(HostContext& host, const std::vector<LayerObject>& objects, bool add);

// Calls `FactionZone.OnActivate` (or `OnDeactivate`) with the guid of every present faction
// zone among the objects, in order; one line per failure.
std::vector<std::string> faction_zone_callbacks(ScriptHost& host, const std::vector<LayerObject>& objects,
                                                bool activate);

}  // namespace kq::game
