#pragma once
// Pointer, keys and buttons: host input turned into clip, button and listener events.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kq-assets/flash/avm1/scripted_player.hpp"

namespace kq::assets::flash::avm1 {

struct ButtonRegion {
  std::string path;
  bool shown = false;
  std::optional<ClipBox> bounds;
};

void player_mouse_move(ScriptedPlayer& sp, float x, float y);
void player_mouse_down(ScriptedPlayer& sp);
void player_mouse_up(ScriptedPlayer& sp);
// Key codes are Windows virtual-key numbers; the host maps its own key events onto them.
void player_key_down(ScriptedPlayer& sp, int32_t code);
void player_key_up(ScriptedPlayer& sp, int32_t code);
std::optional<uint32_t> player_update_rollover(ScriptedPlayer& sp, float x, float y);
std::vector<ButtonRegion> button_regions(ScriptedPlayer& sp);
bool has_button_handlers(const Interpreter& in, uint32_t index);

}  // namespace kq::assets::flash::avm1
