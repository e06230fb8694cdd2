#pragma once
// The HUD thread's body: its set-up (archives, fonts, the GUI script host and the program's own
// single-player replacements) and its intake of the game thread's requests, folded and served
// one turn at a time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-assets/archive/wad.hpp"
#include "kq-assets/table/strings.hpp"
#include "kq-core/channel.hpp"
#include "kq-game/mission/mission_data.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

// What the scene loader reads from the main archive for the scripts: the script library, the
// layer objects and the English string table.
struct MissionData {
  game::MissionScripts scripts;
  assets::StringTable strings;
};
// The scene loader's `load_mission_objects`; its error text begins "archive: " or "script: ".
using MissionLoader = std::function<std::expected<MissionData, std::string>(assets::WadArchive)>;

struct HudThreadInputs {
  std::filesystem::path data_folder;
  bool front_end = false;
  std::optional<std::uint8_t> hero;  // 0 torben, 1 rosalyn, 2 dario
  float hero_health = 0;
  MissionLoader load_mission;
  // The services of the Flash pass, the painter, the pictures and the menu bridges.
  std::function<HudServices()> make_services;
  // The front end's stand-ins for the shell scripts; a failure ends the set-up with its text.
  std::function<std::expected<void, std::string>(game::ScriptHost&)> install_shell_stand_ins;
};

// The set-up: the HUD state, or the failure's text.
std::expected<HudState, std::string> set_up_hud(HudThreadInputs inputs);

// Takes every request already waiting and folds it into `pending`; stops at the first empty
// poll or a closed channel.
void fold_waiting_requests(HudRequest& pending, kq::Receiver<HudRequest>& requests);

// The thread's body: the set-up, then one turn per folded request until a channel closes. A
// failed set-up sends one End reply with its text.
void hud_thread_main(HudThreadInputs inputs, kq::Receiver<HudRequest> requests, kq::Sender<HudReply> replies);

// The product's mission reader: the island's mission layer objects (as the scene's objects
// reader gives them) as the script host's input, and their string table.
std::expected<MissionData, std::string> read_hud_mission(assets::WadArchive archive);

}  // namespace kq::alpha::gamehud
