#pragma once
// The infraction ledger, the reverb selection, the held-items index and the seat sort key.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-game/host/script_request.hpp"

namespace kq::game {

extern const std::vector<std::string_view> kInfractionKinds;

struct InfractionLedger {
  std::map<std::string, std::map<std::string, std::uint32_t>> pending;
  std::map<std::uint32_t, std::map<std::string, std::uint32_t>> by_guid;
  std::map<std::string, float> multiplier_by_name;
  std::map<std::uint32_t, float> multiplier_by_guid;
};

void record_infraction(InfractionLedger& ledger, std::string_view name, std::string_view kind);
void bind_infractions(InfractionLedger& ledger, std::uint32_t guid, std::string_view name);
// Pushes a new table of the seven kinds for the guid.
std::expected<void, std::string> list_infractions(const InfractionLedger& ledger, lua_State* L,
                                                  std::uint32_t guid);

struct ReverbSelection {
  std::optional<std::int64_t> selected;
  std::optional<ReverbPreset> applied;
  std::vector<std::pair<std::int64_t, ReverbPreset>> presets;
  bool reverb_on = false;
};
std::optional<request::Reverb> select_reverb_request(ReverbSelection& r);

struct HeldEntry {
  std::uint32_t holder = 0;
  std::uint32_t listed = 0;
  std::uint32_t reserve = 0;
};
struct HeldItems {
  std::map<std::uint32_t, HeldEntry> item_entry;
  std::map<std::uint32_t, std::vector<std::uint32_t>> items_of;
};
std::optional<HeldEntry> remove_held_item(HeldItems& held, std::uint32_t item);

// False for "seat_driver" (ASCII case-insensitive), so that a stable sort puts driver seats first.
bool is_not_driver_seat(std::string_view name);

}  // namespace kq::game
