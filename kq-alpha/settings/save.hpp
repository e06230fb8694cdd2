#pragma once
// Saved games: the record, its TOML reader and writer, and the save files' names and places.
// The mission scripts' data (`scripts`) is kept as text only; nothing here runs it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/toml_error.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha {

inline constexpr uint32_t kSaveVersion = 1;

struct PlayerSave {
  std::array<float, 3> position{};
  float facing = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float hp = 0.0f;
  std::string weapon;
  std::string second = "rpg";  // "grenade launcher", "rpg", or empty when none is carried
  std::optional<std::array<uint32_t, 2>> launcher;
  uint32_t grenades = 9;
  std::optional<std::array<uint32_t, 2>> rifle;
  std::array<std::string, 2> guns;
  std::array<uint32_t, 3> explosives{};
  friend bool operator==(const PlayerSave&, const PlayerSave&) = default;
};

struct VehicleSave {
  uint32_t model = 0;
  std::array<float, 3> position{};
  float yaw = 0.0f;
  bool wrecked = false;
  friend bool operator==(const VehicleSave&, const VehicleSave&) = default;
};

struct PmcSave {
  double cash = 0.0;
  double fuel = 0.0;
  std::vector<std::pair<std::string, int64_t>> stock;
  friend bool operator==(const PmcSave&, const PmcSave&) = default;
};

struct SaveGame {
  uint32_t version = kSaveVersion;
  std::optional<Hero> hero;
  PlayerSave player;
  std::vector<VehicleSave> vehicles;
  std::vector<uint32_t> killed;  // script ids of the scripted people killed, as written
  std::optional<PmcSave> pmc;
  std::optional<std::string> scripts;  // the scripts' data: Lua constructor text, never run here
  friend bool operator==(const SaveGame&, const SaveGame&) = default;
};

void debug_fmt(DebugFormatter& f, const PlayerSave& p);
void debug_fmt(DebugFormatter& f, const VehicleSave& v);
void debug_fmt(DebugFormatter& f, const PmcSave& p);
void debug_fmt(DebugFormatter& f, const SaveGame& s);

// The save as TOML text: top-level values first, then [player], [[vehicles]] and [pmc]. A
// record with a text that is not UTF-8 has no TOML form and is an error.
std::expected<std::string, std::string> save_toml_text(const SaveGame& s);

// "kq-alpha-" + the name's ASCII letters and digits, lower-cased, + ".toml", placed beside the
// other data files ("Save 3" gives kq-alpha-save3.toml).
std::filesystem::path save_file_name(std::string_view name);
// The quick save or the autosave, whichever was written later (the quick save on a tie or
// when the autosave cannot be looked at).
std::filesystem::path pick_save_file();
std::filesystem::path pick_save_file_of(const std::filesystem::path& quick,
                                        const std::filesystem::path& autosave);

// "reading {path}" over the read failure, the reader's report or the version refusal.
Result<SaveGame> read_save(const std::filesystem::path& path);
// "writing {path}" over the failure; the previous file stays whole when writing fails.
Result<void> write_save(const SaveGame& s, const std::filesystem::path& path);

}  // namespace kq::alpha
