/*
 * Connects the front-end flow to the HUD thread, the movie opener, the subtitle font and the ImGui
 * toolkit. new_front_end packs these as services for the flow, whose start_menus service yields a
 * HudFrontEndLink. Each frame, draw_front_end_frame wraps the toolkit in a ToolkitScreen and
 * passes it to run_movie_screen, which calls back into the link to pump messages and paint quads.
 * The link's state, pending frame and quads all live in link_, which the status, take and paint
 * methods read between pumps.
 */
#include "kq-alpha/frontend/front_end.hpp"

#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "kq-alpha/frontend/shell_bridge.hpp"
#include "kq-alpha/gamehud/hud_layer.hpp"
#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::frontend {

namespace {

ImU32 colour(const Rgba& c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

// Pictures the HUD hands over become textures of the screen's toolkit; a frame painted by
// nobody drops them.
class NoPictures final : public gamehud::HudPictureContext {
 public:
  GuiTextureId load_texture(std::string_view, const RgbaImage&) override { return 0; }
  void release_texture(GuiTextureId) override {}
};

}  // namespace

MenuStatus HudFrontEndLink::status() const {
  switch (link_.state) {
    case gamehud::HudLinkState::Waiting:
      return MenuStatus::Starting;
    case gamehud::HudLinkState::Answered:
      return MenuStatus::Running;
    case gamehud::HudLinkState::Stopped:
      return MenuStatus::Failed;
  }
  // A value outside the enumerators counts as failed.
  return MenuStatus::Failed;
}

gamehud::HudUpdate HudFrontEndLink::take_update() {
  // Leaves an empty update behind, so each one is handed over once.
  return std::exchange(link_.pending_frame.update, {});
}

std::optional<std::string> HudFrontEndLink::take_new_game_choice() {
  // std::exchange also clears the optional. A plain move would leave it engaged with a moved-from
  // string, and the choice would be reported again.
  return std::exchange(link_.pending_frame.new_game_hero, std::nullopt);
}

std::optional<MenuMovieRequest> HudFrontEndLink::movie_request() const {
  const auto& movie = link_.pending_frame.movie;
  // Read without being taken: the same request comes back on each call for as long as the pending
  // frame holds the movie.
  if (!movie) return std::nullopt;
  return MenuMovieRequest{movie->name, movie->rect};
}

std::size_t HudFrontEndLink::movie_depth() const {
  // Without a movie of the menus' own, a movie that plays lies beneath all of them.
  const auto& movie = link_.pending_frame.movie;
  // Counts the quads beneath the movie. With quads_before 4 and 10 quads, 0 to 3 go under it and 4
  // to 9 over it; a depth of 0 leaves the first run empty.
  return movie ? movie->quads_before : 0;
}

void HudFrontEndLink::pump(gamehud::HudRequest request, ScreenPainter& painter) {
  // Declared at function scope because `to` may refer to it until the pump returns.
  NoPictures none;
  gamehud::HudPictureContext* pictures = painter.pictures();
  gamehud::HudPictureContext& to = pictures ? *pictures : none;
  if (reply_wait_ > 0) {
    const double whole = std::floor(reply_wait_);
    // The wait is split into whole seconds and nanoseconds: 2.5 becomes 2 and 500000000.
    if (!gamehud::pump_hud_messages_until(link_, to, std::move(request), static_cast<std::uint64_t>(whole),
                                          static_cast<std::uint32_t>((reply_wait_ - whole) * 1e9))) {
      // A menus thread silent for the whole wait is stuck: the steps after no longer wait.
      log_line(kq::format("front end: no answer from the menus in {:.0} s; they are no longer waited for", reply_wait_));
      // Later pumps take the path without a wait until wait_for_replies sets a new one.
      reply_wait_ = 0;
    }
    // The request has been moved from by now, so falling through would send an emptied one.
    return;
  }
  gamehud::pump_hud_messages(link_, to, std::move(request));
}

void HudFrontEndLink::paint_items(ScreenPainter& painter, std::size_t from, std::size_t to) {
  LayerPainter* layer = painter.layer();
  // The range is half-open. One that ends past the quads is refused whole, not cut short, because
  // subspan must stay inside the span; callers clamp first.
  if (!layer || from >= to || to > link_.frame_quads.size()) return;
  gamehud::paint_hud_layer(
      *layer, gamehud::LinkPictures(link_),
      std::span<const gamehud::HudQuad>(link_.frame_quads).subspan(from, to - from));
}

gamehud::HudThreadInputs front_end_thread_inputs(const std::filesystem::path& data_folder) {
  gamehud::HudThreadInputs in;
  in.data_folder = data_folder;
  in.front_end = true;
  in.load_mission = gamehud::read_hud_mission;
  in.install_shell_stand_ins = install_shell_stand_ins;
  in.make_services = menu_hud_services;
  return in;
}

std::unique_ptr<FrontEndLink> start_front_end_menus(const std::filesystem::path& data_folder) {
  return std::make_unique<HudFrontEndLink>(
      gamehud::start_hud_thread(front_end_thread_inputs(data_folder), gamehud::kShellLogName));
}

ShellFlow new_front_end(const std::filesystem::path& data_folder, bool front_end, bool boot_movies,
                        Hero hero, bool subtitles) {
  FlowServices services;
  services.opener = decoder_movie_opener(data_folder);
  // The lambdas copy the folder because they can run after this call, when the caller's path may
  // be gone.
  services.start_menus = [data_folder] { return start_front_end_menus(data_folder); };
  services.load_font = [data_folder](std::shared_ptr<const assets::StringTable> strings) {
    // Lookup of a name before `::` ignores variables, so the bool parameter `subtitles` does not
    // hide the namespace.
    return subtitles::load_subtitle_font(data_folder, std::move(strings));
  };
  return new_shell_flow(std::move(services), front_end, boot_movies, hero, subtitles);
}

// Keeps references to the input and to pointer_down, so both must outlive the screen.
ToolkitScreen::ToolkitScreen(GuiContext& gui, ImDrawList* list, const GuiInput& input,
                             bool& pointer_down)
    : gui_(gui),
      list_(list),
      input_(input),
      pointer_down_(pointer_down),
      painter_(gui.painter_for(list)),
      pictures_(std::make_unique<GuiPictureContext>(gui)) {}

ToolkitScreen::~ToolkitScreen() = default;

GuiRect ToolkitScreen::screen() const { return input_.screen.value_or(GuiRect{}); }

gamehud::HudMouseInput ToolkitScreen::mouse() {
  gamehud::HudMouseInput m;
  m.position = input_.pointer;
  // Only a change since the last call gives an event, 1 for a press and 0 for a release. A held
  // pointer adds nothing, and a second call in the same frame finds no change.
  if (input_.pointer_down != pointer_down_) {
    m.buttons.push_back(input_.pointer_down ? 1 : 0);
    pointer_down_ = input_.pointer_down;
  }
  return m;
}

void ToolkitScreen::fill(const Rgba& rgba) {
  const GuiRect s = screen();
  list_->AddRectFilled(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), colour(rgba));
}

GuiTextureId ToolkitScreen::create_texture(std::string_view name, const RgbaImage& image) {
  return gui_.load_texture(name, image, GuiTextureOptions{true, true, true});
}

void ToolkitScreen::update_texture(GuiTextureId texture, const RgbaImage& image) {
  gui_.update_texture(texture, image);
}

void ToolkitScreen::image(GuiTextureId texture, const GuiRect& r) {
  // The id is brought to pointer width before the reinterpret_cast. The corners (0, 0) and (1, 1)
  // cover the whole texture.
  list_->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                  ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ImVec2(0, 0), ImVec2(1, 1),
                  IM_COL32_WHITE);
}

void ToolkitScreen::centred_text(std::array<float, 2> at, float size, const Rgba& rgba,
                                 std::string_view text) {
  ImFont* font = ImGui::GetFont();
  // The end pointer is passed because a string_view need not end in a null; a wrap width of 0
  // turns wrapping off.
  const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  // Half the measured box is taken off each way: text 120 wide centred at x 400 starts at 340.
  list_->AddText(font, size, ImVec2(at[0] - box.x / 2, at[1] - box.y / 2), colour(rgba),
                 text.data(), text.data() + text.size());
}

void ToolkitScreen::subtitles(subtitles::SubtitleFont& font, std::optional<std::string_view> plain,
                              std::optional<std::string_view> flagged) {
  subtitles::draw_subtitles(font, *painter_, gui_, plain, flagged);
}

GuiContext::Frame draw_front_end_frame(ShellFlow& flow, GuiContext& gui, const GuiInput& input) {
  return gui.run(input, [&] {
    // Built inside the pass because the background draw list belongs to the current ImGui frame.
    // The screen is new each frame, so the pointer's last state is kept in the flow.
    ToolkitScreen screen(gui, ImGui::GetBackgroundDrawList(), input, flow.pointer_down);
    run_movie_screen(flow, screen);
  });
}

}  // namespace kq::alpha::frontend
