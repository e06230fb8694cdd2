#pragma once
// The small island's front-end archive, "data/shell.wad": a stand-in of the front end's
// bootstrap script and a menu movie written with the SWF writer. The movie announces its start
// prompt on its first frame; its `startShell` plays the sound "shell_start"; the key L asks to
// load save slot 3 and the key N starts a new game as Rosalyn.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kq::assets::testing {

namespace small_island_shell {
inline constexpr std::string_view kStartSound = "shell_start";
inline constexpr std::uint32_t kLoadSlot = 3;
inline constexpr std::string_view kNewGameCharacter = "Rosalyn";
inline constexpr std::int32_t kLoadKey = 76;     // L, as a Windows virtual-key code
inline constexpr std::int32_t kNewGameKey = 78;  // N
// The loading screen's title and first hint in the English strings, and the colour its movie
// covers the stage with.
inline constexpr std::uint32_t kLoadingTitleKey = 0x39712df8;
inline constexpr std::uint32_t kFirstHintKey = 0x6b7f031f;
inline constexpr std::array<std::uint8_t, 4> kLoadingColour = {40, 90, 160, 255};
}  // namespace small_island_shell

// The menu movie's file bytes.
std::vector<std::uint8_t> build_shell_menu_movie();
// The archive's bytes.
std::vector<std::uint8_t> build_small_island_shell_wad();
// The loading archive, "data/Loading.wad": the loading movie, one frame covered by its colour,
// and the font movie with the font the loading screen writes in.
std::vector<std::uint8_t> build_small_island_loading_wad();
std::filesystem::path write_small_island_loading(const std::filesystem::path& folder);
// Writes the archive as `data/shell.wad` in `folder` (creating the folders); gives its path.
std::filesystem::path write_small_island_shell(const std::filesystem::path& folder);

}  // namespace kq::assets::testing
