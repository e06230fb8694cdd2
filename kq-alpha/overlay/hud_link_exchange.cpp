/*
 * Turns the overlay's request for a frame into the HUD thread's record and passes it to the link's
 * message pump, with the GUI wrapped as the place where pictures become textures. The plain pump
 * and the two waiting ones use the same conversion; the waiting ones also split their time limit.
 * Requests are taken by value and moved along, and all calls work on the one link the exchange
 * owns.
 */
#include "kq-alpha/overlay/hud_link_exchange.hpp"

#include <cmath>
#include <utility>

#include "kq-core/numeric.hpp"

namespace kq::alpha {

GuiTextureId GuiPictureContext::load_texture(std::string_view name, const RgbaImage& image) {
  GuiTextureOptions options;
  options.clamp = false;
  return gui_.load_texture(name, image, options);
}

void GuiPictureContext::release_texture(GuiTextureId texture) { gui_.free_texture(texture); }

gamehud::HudRequest hud_thread_request(OverlayHudRequest r) {
  // The base record is moved out first and the pass's own values are written over it or added to
  // it, so this has to stay ahead of the rest.
  gamehud::HudRequest out = std::move(r.base);
  out.frame_time = r.dt;
  // Rounded before the cast, which alone would cut 1279.5 down to 1279 instead of giving 1280.
  out.screen_width = kq::sat_cast<std::uint32_t>(kq::round_half_away(r.screen[0]));
  out.screen_height = kq::sat_cast<std::uint32_t>(kq::round_half_away(r.screen[1]));
  out.settings.video.width = r.menu_settings.screen_width;
  out.settings.video.height = r.menu_settings.screen_height;
  out.keyboard_table = std::move(r.menu_settings.keymap);
  out.key_events.insert(out.key_events.end(), r.keys.begin(), r.keys.end());
  // A settling step's presses: a control goes as its key event, a pointer press as a button
  // event at the pointer the request holds.
  for (const SettlePress& p : r.presses) {
    if (const auto* c = std::get_if<SettleControlPress>(&p))
      out.key_events.push_back({c->control, static_cast<std::uint8_t>(c->down ? 1 : 0)});
    else
      out.mouse.buttons.push_back(std::get<SettlePointerPress>(p).down ? 1 : 0);
  }
  if (!r.pending_text.empty()) out.host_texts.push_back(std::move(r.pending_text));
  // A new prompt replaces any list the base brought. A cleared prompt makes an empty list only if
  // the base brought none, and with neither the base's value stands.
  if (r.prompt) {
    out.values.prompts.emplace().emplace_back(std::move(r.prompt->text), std::move(r.prompt->second_text));
  } else if (r.prompt_cleared && !out.values.prompts) {
    out.values.prompts.emplace();
  }
  for (StampedMessage& m : r.messages) out.values.messages.push_back(std::move(m.message));
  // Without a marked point the base's reticle is kept.
  if (r.marked_point) out.reticle = r.marked_point;
  return out;
}

void HudLinkExchange::pump(GuiContext& gui, OverlayHudRequest request) {
  GuiPictureContext pictures(gui);
  gamehud::pump_hud_messages(link_, pictures, hud_thread_request(std::move(request)));
}

namespace {

// A wait in seconds as the link's whole seconds and nanoseconds; none below 0 or for NaN.
template <class Pump>
bool pump_waiting(Pump pump, gamehud::HudLink& link, GuiContext& gui, OverlayHudRequest request, double seconds) {
  GuiPictureContext pictures(gui);
  // A wait of 1.25 seconds becomes 1 whole second and 250,000,000 nanoseconds.
  const double whole = std::floor(kq::nan_max(seconds, 0.0));
  const auto nanos = kq::sat_cast<std::uint32_t>(std::floor((kq::nan_max(seconds, 0.0) - whole) * 1e9));
  return pump(link, pictures, hud_thread_request(std::move(request)), kq::sat_cast<std::uint64_t>(whole), nanos);
}

}  // namespace

bool HudLinkExchange::pump_until(GuiContext& gui, OverlayHudRequest request, double seconds) {
  return pump_waiting(gamehud::pump_hud_messages_until, link_, gui, std::move(request), seconds);
}

bool HudLinkExchange::pump_after_last(GuiContext& gui, OverlayHudRequest request, double seconds) {
  return pump_waiting(gamehud::pump_hud_messages_after_last, link_, gui, std::move(request), seconds);
}

std::optional<gamehud::HudPrompt> HudLinkExchange::changed_prompt(const std::optional<gamehud::HudPrompt>& prompt) {
  return gamehud::changed_hud_prompt(link_, prompt);
}

}  // namespace kq::alpha
