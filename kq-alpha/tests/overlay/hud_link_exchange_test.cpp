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
  r.screen = {799.6f, 600};
  r.menu_settings.screen_width = 1280;
  r.menu_settings.keymap = {{1, 2}};
  r.keys = {{'A', true}, {0x1B, false}};
  r.pending_text = "hello";
  const gamehud::HudRequest out = hud_thread_request(r);
  EXPECT_EQ(out.hero, 3);
  EXPECT_EQ(out.frame_time, 0.25);
  EXPECT_EQ(out.screen_width, 800u);
  EXPECT_EQ(out.screen_height, 600u);
  EXPECT_EQ(out.settings.video.width, 1280u);
  EXPECT_EQ(out.settings.video.height, 900u);
  EXPECT_EQ(out.keyboard_table, r.menu_settings.keymap);
  EXPECT_EQ(out.key_events, (std::vector<gamehud::HudKeyEvent>{{'A', 1}, {0x1B, 0}}));
  EXPECT_EQ(out.host_texts, (std::vector<std::string>{"hello"}));
  EXPECT_TRUE(hud_thread_request(OverlayHudRequest{}).host_texts.empty());
}

TEST(HudLinkExchange, PumpsOverTheLinkAndReportsItsState) {
  alpha::testing::TempDir dir;
  auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
  HudLinkExchange hud(gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log"));
  GuiContext gui;
  EXPECT_EQ(hud.status(), HudLinkStatus::Starting);
  OverlayHudRequest r;
  r.dt = 0.1;
  hud.pump(gui, r);
  auto got = req_rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->frame_time, 0.1);
  // The same prompt goes once; none forgets it.
  const gamehud::HudPrompt prompt{1, 2, "Press", ""};
  EXPECT_EQ(hud.changed_prompt(prompt), prompt);
  EXPECT_FALSE(hud.changed_prompt(prompt));
  hud.forget_prompt();
  EXPECT_EQ(hud.changed_prompt(prompt), prompt);
  {
    auto gone = std::move(rep_tx);  // the HUD thread ends
  }
  kq::ScopedLogCapture log;
  hud.pump_until(gui, r, 0.5);
  EXPECT_EQ(hud.status(), HudLinkStatus::Stopped);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"game HUD: the HUD thread stopped"}));
}

TEST(HudLinkExchange, LinkPicturesForTheLayer) {
  alpha::testing::TempDir dir;
  auto [req_tx, req_rx] = kq::unbounded_channel<gamehud::HudRequest>();
  auto [rep_tx, rep_rx] = kq::unbounded_channel<gamehud::HudReply>();
  gamehud::HudLink link = gamehud::connect_hud_link(std::move(req_tx), std::move(rep_rx), dir / "hud.log");
  link.picture_textures = {{7, GuiTextureId{9}}, {8, std::nullopt}};
  link.picture_pixels[7] = gamehud::RgbaImage{std::make_shared<const std::vector<std::uint8_t>>(4, 200), 1, 1};
  LinkPictures pictures(link);
  EXPECT_EQ(pictures.picture_texture(7), GuiTextureId{9});
  EXPECT_FALSE(pictures.picture_texture(8));
  EXPECT_FALSE(pictures.picture_texture(6));
  const SharedImage image = pictures.picture_pixels(7);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>(4, 200)));
  EXPECT_EQ(pictures.picture_pixels(7), image);  // copied once, then shared
  EXPECT_FALSE(pictures.picture_pixels(8));
}

TEST(HudLinkExchange, LinkPicturesBecomeRepeatingPremultipliedTextures) {
  GuiContext gui;
  GuiPictureContext context(gui);
  const auto id = context.load_texture("hud 0000abcd",
                                       gamehud::RgbaImage{std::make_shared<const std::vector<std::uint8_t>>(
                                                              std::vector<std::uint8_t>{255, 255, 255, 128}),
                                                          1, 1});
  EXPECT_EQ(gui.texture_name(id), "hud 0000abcd");
  auto frame = gui.run({}, {});
  const auto& set = frame.paint.textures.set.back();
  EXPECT_EQ(set.id, id);
  EXPECT_FALSE(set.options.clamp);
  EXPECT_EQ(set.image.pixels, (std::vector<std::uint8_t>{128, 128, 128, 128}));
  context.release_texture(id);
  EXPECT_EQ(gui.run({}, {}).paint.textures.free, (std::vector<GuiTextureId>{id}));
}

}  // namespace
}  // namespace kq::alpha
