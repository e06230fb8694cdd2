/*
 * Follows a HUD request from the overlay's state to the HUD thread, and the link's pictures back
 * to the GUI. hud_thread_request translates the record, and HudLinkExchange sends it and remembers
 * the last prompt so that an unchanged one isn't repeated. The tests hold the far ends of both
 * channels and so play the HUD thread: they read requests from req_rx, and dropping rep_tx ends
 * the thread.
 */
#include "kq-alpha/overlay/hud_link_exchange.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

TEST(HudLinkExchange, RequestCarriesThePassCompletions) {
  OverlayHudRequest r;
  r.base.hero = 3;
  r.dt = 0.25;
  // The width is fractional to show rounding: 799.6 becomes 800, where truncation would give 799.
  r.screen = {799.6f, 600};
  r.menu_settings.screen_width = 1280;
  r.menu_settings.keymap = {{1, 2}};
  r.keys = {{'A', 1}, {0x1B, 0}};
  r.pending_text = "hello";
  const gamehud::HudRequest out = hud_thread_request(r);
  EXPECT_EQ(out.hero, 3);
  EXPECT_EQ(out.frame_time, 0.25);
  EXPECT_EQ(out.screen_width, 800u);
  EXPECT_EQ(out.screen_height, 600u);
  EXPECT_EQ(out.settings.video.width, 1280u);
  // The menu settings' height was not set above, so 900 is a default. The screen's 600 must not
  // leak into it.
  EXPECT_EQ(out.settings.video.height, 900u);
  EXPECT_EQ(out.keyboard_table, r.menu_settings.keymap);
  EXPECT_EQ(out.key_events, (std::vector<gamehud::HudKeyEvent>{{'A', 1}, {0x1B, 0}}));
  EXPECT_EQ(out.host_texts, (std::vector<std::string>{"hello"}));
  // With no pending text the list is empty; it must not hold one empty string.
  EXPECT_TRUE(hud_thread_request(OverlayHudRequest{}).host_texts.empty());
  // A settling step's presses follow the typed keys.
  r.presses = {SettleControlPress{0x20, true}, SettlePointerPress{0, true}, SettleControlPress{0x20, false}};
  const gamehud::HudRequest pressed = hud_thread_request(r);
  // Control presses become key events, 1 for down and 0 for up, in the order given. The pointer
  // press between them goes to the mouse buttons and leaves no key event.
  EXPECT_EQ(pressed.key_events,
            (std::vector<gamehud::HudKeyEvent>{{'A', 1}, {0x1B, 0}, {0x20, 1}, {0x20, 0}}));
  EXPECT_EQ(pressed.mouse.buttons, std::vector<std::uint8_t>{1});

  // With no prompt shown, a prompt list the record carries itself is kept.
  OverlayHudRequest own;
  // A cleared prompt would normally send an empty list, but here the record's own list has to win
  // over it.
  own.prompt_cleared = true;
  own.base.values.prompts.emplace().emplace_back("use", "E");
  EXPECT_EQ(hud_thread_request(own).values.prompts, own.base.values.prompts);
}

TEST(HudLinkExchange, PromptMessagesAndMarkedPointReachTheHudThread) {
  using Prompts = std::vector<std::pair<std::string, std::string>>;
  alpha::testing::TempDir dir;
  auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
  OverlayState overlay = new_overlay_state();
  overlay.hud = std::make_unique<HudLinkExchange>(
      gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log"));
  HudView view;
  view.game_running = true;
  view.hud_input = gamehud::HudRequest{};
  // This message belongs to the record, so it goes out with each pass. Those in view.messages go
  // out once.
  view.hud_input->values.messages = {{9, 0, "the record's own"}};
  view.prompt = gamehud::HudPrompt{1, 2, "use", "E"};
  view.messages = {{3, {1, 7, "go"}}, {4, {2, 0, "hold"}}};
  view.marked_point = kq::render::Vec3{0.5f, -0.25f, 0};
  // With the identity matrix the marked point's x and y come out unchanged as the reticle.
  view.view_projection = kq::render::identity_matrix();
  // Runs one overlay pass and takes its request. try_recv doesn't wait, so the request must
  // already be in the channel when the pass returns. If none came, an empty request lets the test
  // fail on its checks without reading an empty optional.
  const auto pass = [&] {
    run_hud_overlay_pass(overlay, OverlayInput{}, view, {});
    auto got = req_rx.try_recv();
    EXPECT_TRUE(got);
    return got ? std::move(*got) : gamehud::HudRequest{};
  };

  const gamehud::HudRequest first = pass();
  EXPECT_EQ(first.values.prompts, (Prompts{{"use", "E"}}));
  // The record's own messages come first, then the view's in their order. The outer numbers 3 and
  // 4 are not part of what is sent.
  EXPECT_EQ(first.values.messages,
            (std::vector<gamehud::ObjectiveMessage>{{9, 0, "the record's own"}, {1, 7, "go"}, {2, 0, "hold"}}));
  EXPECT_EQ(first.reticle, (std::array<float, 2>{0.5f, -0.25f}));

  // An unchanged prompt is not sent, and the HUD keeps its own; sent messages do not go again.
  const gamehud::HudRequest second = pass();
  EXPECT_FALSE(second.values.prompts);
  EXPECT_EQ(second.values.messages, (std::vector<gamehud::ObjectiveMessage>{{9, 0, "the record's own"}}));

  // A prompt that went clears the HUD's; shown again, it is sent again.
  view.prompt.reset();
  view.marked_point.reset();
  const gamehud::HudRequest third = pass();
  // This list is present but empty, which clears the prompt. The second pass sent no list at all,
  // which keeps it.
  EXPECT_EQ(third.values.prompts, Prompts{});
  EXPECT_FALSE(third.reticle);
  view.prompt = gamehud::HudPrompt{1, 2, "use", "E"};
  // The prompt equals the first one, so it goes out again only because the pass without a prompt
  // forgot it.
  EXPECT_EQ(pass().values.prompts, (Prompts{{"use", "E"}}));
}

TEST(HudLinkExchange, PumpsOverTheLinkAndReportsItsState) {
  alpha::testing::TempDir dir;
  auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
  HudLinkExchange hud(gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log"));
  GuiContext gui;
  // The link exists but no reply has come yet.
  EXPECT_EQ(hud.status(), gamehud::HudLinkState::Waiting);
  OverlayHudRequest r;
  r.dt = 0.1;
  hud.pump(gui, r);
  auto got = req_rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->frame_time, 0.1);
  // The same prompt goes once; none forgets it.
  const gamehud::HudPrompt prompt{1, 2, "Press", ""};
  // Asking also remembers: the first call returns the prompt and records it, so the same question
  // right after returns nothing.
  EXPECT_EQ(hud.changed_prompt(prompt), prompt);
  EXPECT_FALSE(hud.changed_prompt(prompt));
  hud.forget_prompt();
  EXPECT_EQ(hud.changed_prompt(prompt), prompt);
  {
    // The moved sender dies at the closing brace. It was the only one, so the reply channel closes
    // and the next pump can notice.
    auto gone = std::move(rep_tx);  // the HUD thread ends
  }
  // The capture has to start before the pump that finds the channel closed, or the line would be
  // missed. The whole log is compared, so the stop may be reported only once.
  kq::ScopedLogCapture log;
  hud.pump_until(gui, r, 0.5);
  EXPECT_EQ(hud.status(), gamehud::HudLinkState::Stopped);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: the HUD thread stopped"}));
}

TEST(HudLinkExchange, LinkPicturesForTheLayer) {
  alpha::testing::TempDir dir;
  auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
  gamehud::HudLink link = gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log");
  // Picture 7 has a texture, 8 is listed without one and 6 isn't listed. The last two must give
  // the same empty answer.
  link.picture_textures = {{7, GuiTextureId{9}}, {8, std::nullopt}};
  const auto pixels = std::make_shared<const RgbaImage>(RgbaImage{std::vector<std::uint8_t>(4, 200), 1, 1});
  link.picture_pixels[7] = pixels;
  gamehud::LinkPictures pictures(link);
  EXPECT_EQ(pictures.picture_texture(7), GuiTextureId{9});
  EXPECT_FALSE(pictures.picture_texture(8));
  EXPECT_FALSE(pictures.picture_texture(6));
  EXPECT_EQ(pictures.picture_pixels(7), pixels);  // the link's own, not a copy
  EXPECT_FALSE(pictures.picture_pixels(8));
}

TEST(HudLinkExchange, LinkPicturesBecomeRepeatingPremultipliedTextures) {
  GuiContext gui;
  GuiPictureContext context(gui);
  const auto id = context.load_texture("hud 0000abcd", RgbaImage{{255, 255, 255, 128}, 1, 1});
  EXPECT_EQ(gui.texture_name(id), "hud 0000abcd");
  auto frame = gui.run({}, {});
  // The first frame also uploads the GUI's own textures, so the loaded picture is looked up at the
  // end of the list.
  const auto& set = frame.paint.textures.set.back();
  EXPECT_EQ(set.id, id);
  EXPECT_FALSE(set.options.clamp);
  // White at alpha 128 is premultiplied: 255 * 128 / 255 = 128 in each colour channel.
  EXPECT_EQ(set.image.pixels, (std::vector<std::uint8_t>{128, 128, 128, 128}));
  context.release_texture(id);
  // A release is not immediate; it appears in the texture changes of the next frame.
  EXPECT_EQ(gui.run({}, {}).paint.textures.free, (std::vector<GuiTextureId>{id}));
}

}  // namespace
}  // namespace kq::alpha
