#pragma once
// One turn of the HUD thread: the game turn (steps G1 to G19) or the front-end turn (F1 to
// F14), over the thread's own state, giving one reply.
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// The request's frame time capped at 0.25 s; 0.25 or more, or not a number, gives 0.25.
double capped_step(double frame_time);

// Never fails: errors become log lines, a missing GUI runtime the End reply "no GUI runtime".
HudReply hud_loop(HudState& state, const HudRequest& request);

HudReply front_end_turn(HudState& state, const HudRequest& request);

// Paints the items in order except those left out; gives the pictures the painter used.
std::vector<std::uint32_t> paint_items(HudState& state, const std::vector<HudPaintItem>& items,
                                       const std::vector<bool>& left_out, std::vector<HudQuad>& quads);

}  // namespace kq::alpha::gamehud
