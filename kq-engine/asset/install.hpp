#pragma once
// Whether a folder is the game's install, where installs usually live, and opening the
// install's main archive.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "kq-assets/archive/wad.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::engine {

struct GameInstall {
  std::filesystem::path root;  // the folder holding the data folder
  std::filesystem::path data;  // the folder holding vz.wad
  friend bool operator==(const GameInstall&, const GameInstall&) = default;
};

inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kMainArchive = "vz.wad";
inline constexpr std::array<std::string_view, 2> kProgramFilesVariables = {"ProgramFiles(x86)", "ProgramFiles"};
inline constexpr std::array<std::string_view, 2> kPublisherFolders = {"Orvane Games", "Wayfare Games"};
inline constexpr std::string_view kProductFolder = "Harrowmark 2 Salt and Smoke";

// The install root (holding data/vz.wad) or the data folder itself (holding vz.wad).
std::expected<GameInstall, AssetError> resolve_data_dir(const std::filesystem::path& folder);

// The Program Files places, ProgramFiles(x86) first; `getenv` reads a variable.
std::optional<GameInstall> find_install_dir(
    const std::function<std::optional<std::string>(std::string_view)>& getenv);
// The process's own environment variable, for `find_install_dir`.
std::optional<std::string> process_env(std::string_view name);

// The two candidate install folders under one Program Files root, in search order.
std::array<std::filesystem::path, 2> product_folder_path(const std::array<std::string_view, 2>& publishers,
                                                         const std::filesystem::path& root);

std::filesystem::path archive_path(const GameInstall& install);

// The main archive as a store with an empty cache and the full budget.
std::expected<AssetStore, AssetError> open_game_archive(const GameInstall& install);

// The entry of `dir` named `name`: the exact name, else on Linux the one equal to it without
// regard to ASCII case (the smallest in byte order when several are).
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& dir, std::string_view name);

}  // namespace kq::engine
