#pragma once
// One redraw of the game window: the frame time, the pad, the ticks the time pays for, the
// overlay pass with the HUD exchange, the pause menu's requests, the draw, the title and the
// pace report. The frame's own rules live here; what it asks of the game goes through
// `FrameCalls`, so the order can be checked apart.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/app/play_flags.hpp"
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/error.hpp"
#include "kq-core/profile.hpp"

namespace kq::alpha {

// What the pause menu asked of the game since the last frame.
using News = gamehud::PauseRequests;

// Where a pad event goes, by the first situation that holds.
enum class PadSituation : std::uint8_t { FrontEnd, HudMenu, Menu, Dialog, Play };

struct PadRoute {
  enum class Kind : std::uint8_t { Nothing, FrontEndKey, GuiKey, CloseMenus, HudButton, Selection };
  Kind kind = Kind::Nothing;
  std::string_view name;  // the key or the controller button
  bool shift = false;
  friend bool operator==(const PadRoute&, const PadRoute&) = default;
};

struct PadFacts {
  bool front_end_menus = false;
  bool shop_open = false;
  bool overlay = false;
  bool hud_menu = false;    // the HUD link is in its menu state
  bool hud_arrows = false;  // the HUD link asks for arrow keys
  bool dialog_pending = false;
};

PadSituation pad_situation(const PadFacts& facts, bool menu_open);
PadRoute route_pad_event(std::uint8_t code, PadSituation situation, bool hud_arrows);

// The clocks of the frame, the title and the pace report.
struct FrameTimes {
  Clock::time_point last_frame{};
  Duration tick_debt;
  Clock::time_point title_since{};
  std::uint32_t title_frames = 0;
  std::optional<Clock::time_point> pace_since;
  Clock::time_point pace_last{};
  std::uint32_t pace_frames = 0;
  Clock::duration pace_slowest{};
  std::uint32_t pace_over_50ms = 0;
};

struct PaceCounts {
  std::uint32_t width = 0, height = 0;
  std::uint32_t vehicles = 0, people = 0, riders = 0;
};

// What carrying out the pause menu's requests asks of the game.
class NewsCalls {
 public:
  virtual ~NewsCalls() = default;
  virtual void stop_ui_sound(const std::string& name) = 0;
  virtual void play_ui_sound(const std::string& name) = 0;
  virtual void apply_volumes(const std::array<double, 3>& percent) = 0;
  virtual void call_medevac() = 0;  // nothing without a mission session
  virtual void set_music(const std::string& name) = 0;
  // Writes the settings file; the error text when it could not be written.
  virtual std::optional<std::string> write_settings(const Config& config) = 0;
  virtual std::string settings_file() = 0;  // as the log shows it
  virtual void apply_video_choice(const mission::Video& video, std::string_view prefix) = 0;
  virtual void apply_game_options(const Config& config) = 0;
  virtual void save_settings(const Config& config, std::string_view prefix) = 0;
  virtual bool save_now(const std::filesystem::path& path) = 0;
  virtual void load_save_in_play(PlayFlags& flags, const std::filesystem::path& path) = 0;
  virtual void close_menus(PlayFlags& flags) = 0;
  virtual bool front_end_up() = 0;
  virtual void quit() = 0;  // asks the event loop to exit
};

// Carries out one frame's pause-menu requests in their fixed order.
void carry_out_news(PlayFlags& flags, Config& config, News news, NewsCalls& calls);

class FrameCalls : public NewsCalls {
 public:
  virtual Clock::time_point now() = 0;
  virtual bool in_vehicle() = 0;
  // The pad's rumble, poll and stick; returns the pad's menu events.
  virtual std::vector<std::uint8_t> poll_pad(PlayFlags& flags, double rumble_request, bool in_vehicle,
                                             double dt) = 0;
  virtual PadFacts pad_facts() = 0;
  virtual void front_end_key(std::string_view key) = 0;
  virtual void tick(PlayFlags& flags, Config& config) = 0;
  virtual void update_capture(PlayFlags& flags) = 0;
  virtual void gui_takes_window_input(PlayFlags& flags) = 0;
  virtual bool front_end_menus() = 0;
  // The overlay over the front end and the draw.
  virtual std::optional<Error> front_end_frame(PlayFlags& flags, const Config& config) = 0;
  // The HUD request (snapshot, hijack texts, HUD values, the frame's texts and buttons) and the
  // HUD and overlay pass; none when there is no overlay state.
  virtual std::optional<News> hud_and_overlay(PlayFlags& flags, const Config& config,
                                              std::vector<std::string> texts) = 0;
  virtual void hud_callbacks_and_choices() = 0;
  // The frame's interface sounds, volumes and music, after the exchange with the HUD thread.
  virtual void frame_sounds() = 0;
  virtual void fanfare(bool menu_open) = 0;
  virtual void set_present_mode(bool vsync) = 0;
  virtual void carry_out_overlay_outcome(PlayFlags& flags, Config& config) = 0;
  virtual std::optional<Error> draw(float fov, float aspect) = 0;
  virtual std::array<std::uint32_t, 2> window_size() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual std::array<float, 3> view_position() = 0;
  virtual PaceCounts pace_counts() = 0;
};

float window_aspect(std::uint32_t width, std::uint32_t height);

std::optional<Error> step_frame(PlayFlags& flags, FrameTimes& times, Config& config, const std::string& base_title,
                                FrameCalls& calls);

}  // namespace kq::alpha
