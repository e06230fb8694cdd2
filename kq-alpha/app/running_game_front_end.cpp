// The running game's share of the front-end flow: the flow's tick with the mixer locked and
// the menus' requests carried out, its screen drawn in a toolkit pass of its own, the keys,
// pad buttons and captured inputs it takes, and play started from a save it chose.
#include <imgui.h>

#include <mutex>

#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/frontend/front_end.hpp"
#include "kq-alpha/frontend/movie_screen.hpp"
#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/overlay/overlay_state.hpp"
#include "kq-alpha/settings/save_slots.hpp"

namespace kq::alpha {

namespace {

// The mission session as the flow asks it for the scripts' movies.
class SessionFlow final : public frontend::FlowSession {
 public:
  explicit SessionFlow(mission::MissionSession& session) : s_(session) {}
  std::optional<frontend::ScriptMovie> next_script_movie() override {
    auto movie = mission::next_script_movie(s_);
    if (!movie) return std::nullopt;
    // The flow shows no subtitles for a movie without a subtitle table.
    return frontend::ScriptMovie{std::move(movie->first),
                                 std::move(movie->second).value_or(std::vector<::kq::game::SubtitleRow>{})};
  }
  bool host_running() const override { return mission::running_host(s_) != nullptr; }
  void finish_script_movie() override { mission::finish_script_movie(s_); }
  std::shared_ptr<const assets::StringTable> string_table() const override {
    return std::make_shared<assets::StringTable>(s_.strings);
  }

 private:
  mission::MissionSession& s_;
};

}  // namespace

bool RunningGame::front_end_menus() {
  return parts_.front_end && parts_.front_end->state != frontend::FlowState::Game;
}

bool RunningGame::front_end_movie_plays() {
  return parts_.front_end && parts_.front_end->state == frontend::FlowState::Game &&
         parts_.front_end->movie != nullptr;
}

void RunningGame::front_end_key(std::string_view key) {
  if (parts_.front_end) frontend::flow_key_press(*parts_.front_end, key);
}

void RunningGame::push_digit_key(input::KeyCode code) {
  front_end_key(input::key_code_name(code));
}

void RunningGame::push_captured_key(std::uint8_t kind, std::uint8_t code) {
  if (front_end_menus()) {
    parts_.front_end->capture_queue.emplace_back(kind, code);
    return;
  }
  captured_.push_back(input::Control{static_cast<input::Control::Kind>(kind), code});
}

std::optional<mission::Video> RunningGame::current_video() {
  if (!parts_.window) return std::nullopt;
  const CurrentDisplay d = current_display(*parts_.window);
  return mission::Video{d.width, d.height,
                        d.fullscreen ? std::optional<std::uint32_t>(d.refresh_hz) : std::nullopt};
}

mission::Settings RunningGame::settings_page(const Config& config) {
  mission::Settings page = probe_settings_record(config_to_shell_options(config), config.hero,
                                                 monitor_modes(), list_save_slots(config.hero));
  if (auto video = current_video()) page.video = *video;
  return page;
}

std::optional<bool> RunningGame::run_front_end(PlayFlags& flags, Config& config) {
  if (!parts_.front_end) return std::nullopt;
  frontend::ShellFlow& flow = *parts_.front_end;
  // 1. and 2. The settings page, made once for the menus, and the display it records as the
  // window has it now.
  if (flow.state == frontend::FlowState::FrontEnd && !flow.settings)
    frontend::replace_display_record(flow, settings_page(config));
  if (flow.settings)
    if (auto video = current_video()) flow.settings->video = *video;
  // 3. The flow's movies and menus drive the mixer that the audio output reads.
  std::optional<SessionFlow> session;
  if (parts_.mission) session.emplace(parts_.mission->session);
  frontend::FlowSession* scripts = session ? &*session : nullptr;
  if (parts_.sound && parts_.sound->mixer) {
    std::lock_guard lock(parts_.sound->mixer->lock);
    frontend::run_shell_flow(flow, scripts, parts_.sound->mixer->mixer);
  } else {
    frontend::run_shell_flow(flow, scripts, silent_mixer_);
  }
  // 4. to 8. What the menus asked for, and the hero of a new game.
  carry_out_front_end_news(flags, config, std::exchange(flow.pending, {}),
                           std::exchange(flow.new_game_hero, std::nullopt), *this);
  // No game frame plays the menus' interface sounds while they hold the picture.
  if (front_end_menus()) frame_sounds();
  return front_end_menus();
}

std::optional<Error> RunningGame::front_end_frame(PlayFlags&, const Config& config) {
  if (parts_.front_end && parts_.overlay) {
    GuiContext::Frame frame =
        frontend::draw_front_end_frame(*parts_.front_end, *parts_.overlay->gui, gui_input_);
    hand_over_paint(parts_.overlay->pending_paint, std::move(frame.paint));
  }
  const auto size = window_size();
  return draw(config.camera.fov, window_aspect(size[0], size[1]));
}

OverlayWindows RunningGame::with_movie_screen(OverlayWindows windows) {
  if (!front_end_movie_plays() || !parts_.overlay) return windows;
  return [this, windows = std::move(windows)](
             const HudView& view, HudExchange* link, gamehud::LoadingScreen* movie,
             MenuSettings& settings, std::optional<OverlayOutcome>& outcome) {
    // The scripts' movie covers the world, beneath the program's own windows.
    frontend::ToolkitScreen screen(*parts_.overlay->gui, ImGui::GetBackgroundDrawList(),
                                   gui_input_, parts_.front_end->pointer_down);
    frontend::run_movie_screen(*parts_.front_end, screen);
    if (windows) windows(view, link, movie, settings, outcome);
  };
}

// ---- play from a save the menus chose -----------------------------------------------------

std::optional<std::string> RunningGame::delete_save_file(const std::filesystem::path& path) {
  return remove_save_file(path);
}

std::filesystem::path RunningGame::save_slot_path(std::uint32_t slot) { return slot_path(slot); }

std::optional<std::uint32_t> RunningGame::newest_readable_slot() { return newest_save_slot(); }

void RunningGame::start_from_save(PlayFlags& flags, Config& config,
                                  const std::filesystem::path& path) {
  alpha::start_from_save(flags, config, path, static_cast<SaveStartCalls&>(*this));
}

Hero RunningGame::game_hero() {
  return parts_.game ? parts_.game->scene.hero_choice : inputs_.config.hero;
}

Result<SaveGame> RunningGame::read_save(const std::filesystem::path& path) {
  return alpha::read_save(path);
}

bool RunningGame::scripts_started() {
  return parts_.mission && mission::running_host(parts_.mission->session) != nullptr;
}

void RunningGame::start_scripts_from(SaveGame save) {
  // The world comes back at once; the scripts' data waits for their boot, which reads it as
  // data only.
  if (parts_.game) put_save_into_world(*parts_.game, save);
  if (!parts_.mission) return;
  mission::MissionSession& s = parts_.mission->session;
  s.pending_restore = std::move(save.scripts);
  if (save.pmc)
    s.pending_resources = mission::MissionSession::SavedResources{save.pmc->cash, save.pmc->fuel,
                                                                  std::move(save.pmc->stock)};
}

}  // namespace kq::alpha
