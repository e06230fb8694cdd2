// The hint overlay over the toolkit with a HUD link: which frame it reads from the link, and
// the link's quads painted in a headless toolkit frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include "kq-alpha/pause/toolkit_canvas.hpp"
#include "kq-alpha/tests/temp_dir.hpp"

namespace kq::alpha::pause {
namespace {

// A HUD link with both channels in the test's hands: the link gets the sender for requests and the
// receiver for replies, and the opposite ends are kept here. Members are destroyed in reverse
// order, so the link goes before its channel ends and before the directory that holds its log.
struct Link {
  alpha::testing::TempDir dir;
  std::optional<kq::Receiver<gamehud::HudRequest>> requests;
  std::optional<kq::Sender<gamehud::HudReply>> replies;
  std::optional<gamehud::HudLink> link;
  Link() {
    auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
    auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
    requests.emplace(std::move(req_rx));
    replies.emplace(std::move(rep_tx));
    link.emplace(
        gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir.path() / "hud.log"));
  }
};

TEST(ToolkitOverlay, TheLatestFrameByTheLinksState) {
  EXPECT_EQ(latest_hud_frame(nullptr), std::nullopt);
  struct Case {
    gamehud::HudLinkState state;
    bool fanfare_failed;
    std::optional<bool> banner;  // none: no frame
  };
  // Only an answered link yields a frame, and fanfare_failed then decides whether the frame has
  // the contract banner. A stopped link yields none even with the flag set.
  for (const Case& c : {Case{gamehud::HudLinkState::Waiting, false, std::nullopt},
                        Case{gamehud::HudLinkState::Answered, false, false},
                        Case{gamehud::HudLinkState::Answered, true, true},
                        Case{gamehud::HudLinkState::Stopped, true, std::nullopt}}) {
    Link l;
    l.link->state = c.state;
    l.link->fanfare_failed = c.fanfare_failed;
    const auto frame = latest_hud_frame(&*l.link);
    // This must stop the test on a mismatch, because the next line reads c.banner whenever there
    // is a frame.
    ASSERT_EQ(frame.has_value(), c.banner.has_value());
    if (frame) EXPECT_EQ(frame->contract_banner, *c.banner);
  }
}

TEST(ToolkitOverlay, TheLinksFrameIsPaintedInPlaceOfTheStatusPanel) {
  Link l;
  l.link->state = gamehud::HudLinkState::Answered;
  l.link->frame_quads = {
      gamehud::solid_quad(gamehud::rect_corners({10, 10, 20, 20}, 0), {1, 0, 0, 1})};
  GuiContext gui;
  GuiInput input;
  input.screen = GuiRect{0, 0, 640, 480};
  OverlayHudData data;  // playing, no mission HUD
  // Counts vertices of exactly opaque red, the colour of the link's one quad, so its four corners
  // should give 4.
  const auto red_vertices = [](const GuiContext::Frame& f) {
    std::size_t n = 0;
    for (const auto& p : f.paint.primitives) {
      if (const auto* m = std::get_if<ClippedMesh>(&p)) {
        for (const auto& v : m->mesh.vertices)
          n += v.rgba == std::array<std::uint8_t, 4>{255, 0, 0, 255};
      }
    }
    return n;
  };
  // The painting runs inside gui.run because the background draw list belongs to a toolkit frame
  // in progress.
  const auto with = gui.run(input, [&] {
    paint_hint_overlay(data, gui, ImGui::GetBackgroundDrawList(), *input.screen, &*l.link, 20,
                       false);
  });
  EXPECT_EQ(red_vertices(with), 4u);
  // Without a frame the built-in status panel draws: its health bar is green at full health.
  data.health = 100;
  // The red quad is still stored in the link, so a count of 0 shows that the state, not an empty
  // list, keeps it off the screen.
  l.link->state = gamehud::HudLinkState::Stopped;
  const auto without = gui.run(input, [&] {
    paint_hint_overlay(data, gui, ImGui::GetBackgroundDrawList(), *input.screen, &*l.link, 20,
                       false);
  });
  EXPECT_EQ(red_vertices(without), 0u);
  // Without this, painting nothing at all would also pass the check for red.
  EXPECT_GT(without.paint.primitives.size(), 0u);
}

}  // namespace
}  // namespace kq::alpha::pause
