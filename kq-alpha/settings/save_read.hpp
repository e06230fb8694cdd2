#pragma once
// The record readers of a saved game, over the TOML library's nodes: for the save reader
// itself and its tests.
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/settings/toml_read.hpp"

namespace kq::alpha {

// The record readers: unknown keys skipped, required keys reported in field order.
TomlResult<SaveGame> read_save_game(const toml::table& root);
TomlResult<PlayerSave> read_player_save(const toml::node& v);
TomlResult<PmcSave> read_pmc_save(const toml::node& v);
TomlResult<VehicleSave> read_vehicle_save(const toml::node& v);

}  // namespace kq::alpha
