#pragma once
// The overlay record and its per-frame pass: the frame's request to the HUD thread completed
// and sent without waiting, the loading movie driven, the GUI frame run and its output handed
// to the painter; and the settling variant of the picture runs, which waits for the HUD.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-alpha/gui/gui_context.hpp"
#include "kq-alpha/overlay/hud_request.hpp"
#include "kq-alpha/overlay/menu_windows.hpp"
#include "kq-alpha/overlay/overlay_outcome.hpp"
#include "kq-alpha/overlay/overlay_painter.hpp"
#include "kq-alpha/overlay/overlay_steps.hpp"
#include "kq-alpha/pause/overlay_hud_data.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

// The settings as the game's menus show them; a copy goes into every request.
struct MenuSettings {
  std::uint32_t screen_width = 1600;
  std::uint32_t screen_height = 900;
  std::vector<std::array<std::uint8_t, 2>> keymap;  // the front end's key-remap table
  GameOptions options;
  std::string text;
  std::vector<std::string> list;
  std::vector<std::array<std::string, 3>> records;
  std::array<bool, 8> flags{true, true, true, false, false, true, true, true};
  friend bool operator==(const MenuSettings&, const MenuSettings&) = default;
};

// A game message for the HUD's objective lines, with its 64-bit stamp.
struct StampedMessage {
  std::uint64_t stamp = 0;
  gamehud::ObjectiveMessage message;
  friend bool operator==(const StampedMessage&, const StampedMessage&) = default;
};

// The game's HUD view of a frame, as the frame driver builds it.
struct HudView {
  bool game_running = false;
  std::optional<gamehud::HudRequest> hud_input;  // this frame's HUD input record
  std::optional<gamehud::HudPrompt> prompt;
  std::vector<StampedMessage> messages;
  bool loading = false;
  float loading_progress = 0;  // 0 to 1
  std::optional<kq::render::Vec3> marked_point;
  std::optional<kq::render::Mat4> view_projection;
  bool hide_marked_point = false;
  // What the program's own overlay draws from: the game's HUD data, the hero in play and
  // whether the pad was the device used last.
  pause::OverlayHudData hud_data;
  Hero hero = Hero::Rosalyn;
  bool pad_active = false;
};

// What the pass sends: the view's HUD input record, completed by the pass.
struct OverlayHudRequest {
  gamehud::HudRequest base;
  std::array<float, 2> screen{0, 0};
  double dt = 0;
  MenuSettings menu_settings;
  std::string pending_text;
  std::optional<gamehud::HudPrompt> prompt;  // only when it changed
  bool prompt_cleared = false;  // the view shows none, or no game runs
  std::vector<StampedMessage> messages;  // those past the message mark
  std::vector<gamehud::HudKeyEvent> keys;
  std::optional<std::array<float, 2>> marked_point;
  std::vector<SettlePress> presses;  // the settling runs' presses of this step
};

// The game side of the HUD thread's two channels, as the pass drives it.
class HudExchange {
 public:
  virtual ~HudExchange() = default;
  virtual gamehud::HudLinkState status() const = 0;
  // Sends and applies the replies already waiting; never waits. A stopped link drops it.
  virtual void pump(GuiContext& gui, OverlayHudRequest request) = 0;
  // Sends and waits up to `seconds` for the HUD's next frame update; false when the wait ran
  // out without one.
  virtual bool pump_until(GuiContext& gui, OverlayHudRequest request, double seconds) = 0;
  // Waits up to `seconds` for the answer to the request this sent last, then sends this one
  // without waiting; false when the wait ran out. A stand-in without a thread only sends.
  virtual bool pump_after_last(GuiContext& gui, OverlayHudRequest request, double /*seconds*/) {
    pump(gui, std::move(request));
    return true;
  }
  // The prompt when it differs from the one sent last, else none.
  virtual std::optional<gamehud::HudPrompt> changed_prompt(const std::optional<gamehud::HudPrompt>& prompt) = 0;
  virtual void forget_prompt() = 0;
  // The link itself for the HUD's pictures and frame; none behind a stand-in.
  virtual const gamehud::HudLink* hud_link() const { return nullptr; }
  // Whether the HUD's latest reply shows the game's own pause menu.
  virtual bool pause_menu_shown() const { return false; }

  std::optional<double> last_time;
  std::uint64_t message_mark = 0;
};

// The window input of a frame for the toolkit: events, screen rectangle, time.
struct OverlayInput {
  GuiInput gui;
};

struct OverlayAnswer {
  std::optional<OverlayOutcome> outcome;  // what the overlay windows asked for
  GuiPlatformOutput platform;
};

struct OverlayState {
  std::unique_ptr<HudExchange> hud;
  std::optional<gamehud::LoadingScreen> movie;
  MenuSettings menu_settings;
  std::unique_ptr<GuiPainter> painter;
  std::optional<PendingPaint> pending_paint;
  std::unordered_set<GuiTextureId> uploaded_textures;
  std::shared_ptr<GuiContext> gui;
  std::string pending_text;
  GuiPainterFactory make_painter = make_device_painter;
  bool dev_keys = false;  // set at window creation
  // The program's own menus while they are open; dropped when the menus close.
  std::optional<CheatWindow> cheat_window;
  std::optional<ShopWindow> shop_window;
  // Above 0 (the picture runs), each pass and each settling step waits up to this many seconds
  // for the HUD's answer to its own request, so that what a pass shows does not hang on how
  // fast the HUD thread ran; a wait that runs out turns the waits off, as for a HUD thread that
  // is stuck. The window never waits.
  double hud_reply_wait = 0;
  // With a wait: each pass takes the answer to the pass before and sends its own unanswered,
  // so the HUD thread works beside the pass (the mission run's late HUD, a pass every tick).
  bool hud_answers_next_pass = false;
};

// The picture runs' wait for each answer of the HUD: a HUD thread silent this long is stuck,
// not slow.
inline constexpr double kPictureHudWait = 300.0;  // s

OverlayState new_overlay_state();

// The body the overlay windows run in the GUI frame: the view, the link when it is ready, the
// loading movie, the settings and the frame's outcome slot, which starts the frame empty.
using OverlayWindows = std::function<void(const HudView& view, HudExchange* ready_link,
                                          gamehud::LoadingScreen* movie, MenuSettings& settings,
                                          std::optional<OverlayOutcome>& outcome)>;

OverlayAnswer run_hud_overlay_pass(OverlayState& overlay, const OverlayInput& input, const HudView& view,
                                   const OverlayWindows& windows);

// The picture runs' variant: one request waited for up to `first_wait`, then `seconds` of
// steps at 30 a second, each waited for up to 10 s, with the presses of `mode`; an overlay
// with a wait of its own waits that long for each instead.
void settle_hud(OverlayState& overlay, const HudView& view, std::uint32_t width, std::uint32_t height,
                double seconds, std::span<const std::uint32_t> presses, std::size_t pointer_entries,
                std::uint32_t mode, double first_wait);

// Paints the overlay's pending job into the renderer's target.
void paint_overlay(OverlayState& overlay, const PaintTarget& target);

}  // namespace kq::alpha
