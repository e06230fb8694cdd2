/*
 * Draws the pause, cheat and shop windows into a ScriptedUi, which plays back prepared clicks,
 * toggles and typed text and lists each drawn widget as a line of text. The windows read their
 * state and express a choice as an OverlayOutcome for the frame to carry out; the pause window
 * also edits some settings directly. A test sets the script, draws once, then compares the lines,
 * the outcome or the settings. The script and the drawn lines live in the same object, so a second
 * draw needs a new one.
 */
#include "kq-alpha/overlay/menu_windows.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/overlay/cheat_filter.hpp"
#include "kq-alpha/overlay/pause_window.hpp"
#include "kq-alpha/tests/overlay/scripted_ui.hpp"

namespace kq::alpha {
namespace {

using testing::ScriptedUi;

// The lines drawn between the first line equal to `from` and its closing "}".
std::vector<std::string> block(const ScriptedUi& ui, std::string_view from) {
  std::vector<std::string> out;
  // -1 means the opening line hasn't been found; from 0 up it counts the blocks open inside it. If
  // the line never appears, the result is empty.
  int depth = -1;
  for (const auto& d : ui.drawn) {
    if (depth < 0) {
      if (d == from) depth = 0;
      continue;
    }
    // Must come before the decrement below, since a "}" at depth 0 closes the block itself and is
    // left out. After "row {", the lines "a", "grid {", "}", "}" give "a", "grid {", "}".
    if (d == "}" && depth == 0) break;
    if (d.ends_with("{")) ++depth;
    if (d == "}") --depth;
    out.push_back(d);
  }
  return out;
}

TEST(MatchesFilterText, TrimsAndFoldsAsciiCase) {
  // Only the filter's outer blanks are dropped: "  AK " finds "ak" in the name, but the inner
  // blank in "a r" keeps it from matching "car". A filter that is empty after trimming passes
  // everything.
  const struct {
    const char* text;
    const char* filter;
    bool passes;
  } cases[] = {
      {"global_weapon_ak47", "  AK ", true},
      {"anything", "   ", true},
      {"anything", "", true},
      {"tank", "TANK", true},
      {"pistol", "pistols", false},
      {"Pistol", "istO", true},
      {"car", "a r", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_filter_text(c.text, c.filter), c.passes) << c.text << "/" << c.filter;
}

struct PauseWindow : ::testing::Test {
  ScriptedUi draw(bool alpha, bool dev_keys, bool offer_loading) {
    // Draws into a copy, so the prepared script stays free of drawn lines and can be used again.
    // The outcome and config are shared by all draws of a test.
    ScriptedUi ui = scripted;
    // The hero shown as selected is fixed here and doesn't follow config.hero.
    pause_window_contents({alpha, outcome, dev_keys, offer_loading, Hero::Rosalyn, config}, ui);
    return ui;
  }
  ScriptedUi scripted;
  std::optional<OverlayOutcome> outcome;
  Config config;
};

TEST_F(PauseWindow, RowsByFaceKeysAndLoading) {
  // Developer keys add the (F5) and (F9) hints, and offer_loading adds the load button. The odd
  // slider limits are the floats 0.0005 and 0.01 printed as doubles.
  ScriptedUi paused = draw(false, true, true);
  EXPECT_EQ(paused.drawn,
            (std::vector<std::string>{
                "width 300",
                "spacing 8",
                "button Resume",
                "row {",
                "button Save game (F5)",
                "button Load game (F9)",
                "}",
                "---",
                "row {",
                "label Play as",
                "button Torben",
                "selected Rosalyn",
                "button Dario",
                "}",
                "---",
                "heading Settings",
                "slider Field of view 40.0..100.0",
                "slider Mouse sensitivity 0.0005000000237487257..0.009999999776482582 log",
                "check Invert mouse Y=false",
                "check Vertical sync=true",
                "row {",
                "label Display",
                "selected Windowed",
                "button Borderless Fullscreen",
                "button Fullscreen",
                "}",
                "button Save settings",
                "---",
                "section Controls",
                "---",
                "button Quit to desktop"}));
  EXPECT_FALSE(outcome);

  // Beside the game's own pause menu there is no "Resume"; without developer keys and with a
  // mission session only "Save game".
  ScriptedUi alpha = draw(true, false, false);
  EXPECT_FALSE(alpha.has("button Resume"));
  // Compares the first row only, which is the save row because nothing above it opens one.
  EXPECT_EQ(block(alpha, "row {"), (std::vector<std::string>{"button Save game"}));
}

TEST_F(PauseWindow, ClicksAskTheFrame) {
  const struct {
    const char* button;
    OverlayOutcome expected;
  } cases[] = {
      {"Resume", outcome::CloseMenus{}},
      {"Save game", outcome::QuickSave{}},
      {"Load game", outcome::QuickLoad{}},
      {"Save settings", outcome::SaveSettings{}},
      {"Quit to desktop", outcome::QuitGame{}},
      {"Dario", outcome::ChooseHero{Hero::Dario}},
      {"Fullscreen", outcome::ChangeDisplay{DisplayMode::Exclusive}},
  };
  for (const auto& c : cases) {
    // Without the reset, a button that asks for nothing would leave the previous row's outcome
    // standing.
    outcome.reset();
    // The number picks among buttons with the same label, counting from 0.
    scripted.clicks = {{c.button, 0}};
    // Developer keys are off so that the labels carry no key hints and match the table's names.
    draw(false, false, true);
    EXPECT_EQ(outcome, std::optional<OverlayOutcome>(c.expected)) << c.button;
  }
  // The hero changes in the settings at once; the display mode only through the frame.
  EXPECT_EQ(config.hero, Hero::Dario);
  EXPECT_EQ(config.window.mode, DisplayMode::Windowed);
}

TEST_F(PauseWindow, SelectedChoicesAskNothing) {
  // Makes "Fullscreen" the choice already selected, as Rosalyn is through the fixture. Clicking
  // either must neither ask the frame nor change the settings.
  config.window.mode = DisplayMode::Exclusive;
  scripted.clicks = {{"Fullscreen", 0}, {"Rosalyn", 0}};
  draw(false, true, true);
  EXPECT_FALSE(outcome);
  EXPECT_EQ(config.hero, Hero::Rosalyn);
}

TEST_F(PauseWindow, BoxesEditTheSettingsInPlace) {
  // A toggle flips the box from its current value: invert goes from false to true and vertical
  // sync from true to false.
  scripted.toggles = {"Invert mouse Y", "Vertical sync"};
  draw(false, true, true);
  EXPECT_TRUE(config.camera.invert_y);
  EXPECT_FALSE(config.window.vsync);
  EXPECT_FALSE(outcome);
}

TEST(ControlsHelp, FromTheOnFootLineToTheEnd) {
  // Everything before the "On foot" line goes, as do the carriage returns. The blank line between
  // sections stays, but the final line break adds no empty line.
  EXPECT_EQ(controls_help_text_lines("usage\r\n\r\nOn foot: W\r\n\r\nIn a vehicle: X\r\n"),
            (std::vector<std::string>{"On foot: W", "", "In a vehicle: X"}));
  // Text without an "On foot" line gives no lines at all.
  EXPECT_EQ(controls_help_text_lines("Options\nnone\n"), std::vector<std::string>{});
  ScriptedUi ui;
  controls_help_lines(ui);
  ASSERT_FALSE(ui.drawn.empty());
  EXPECT_TRUE(ui.drawn.front().starts_with("label On foot"));
}

// Here the outcome is returned by the draw. The fixture keeps one ui, so tests that draw again
// replace it first to drop the old script and lines.
struct CheatWindowTest : ::testing::Test {
  std::optional<OverlayOutcome> draw() { return cheat_window_contents(window, ui); }
  CheatWindow window;
  ScriptedUi ui;
};

TEST_F(CheatWindowTest, EmptyWeaponsShowTheirLabelAboveAnEmptyGrid) {
  draw();
  // The grid is opened and closed even with no rows. Its "}" is kept in the block, while the one
  // closing the scroll area isn't.
  EXPECT_EQ(block(ui, "scroll 420 {"),
            (std::vector<std::string>{"label No weapon templates (the island's data isn't loaded).",
                                      "grid cheat weapons 2 {", "}"}));
  EXPECT_TRUE(ui.has("selected Weapons"));
  EXPECT_TRUE(ui.has("field cheat filter=\"\""));
}

TEST_F(CheatWindowTest, FilterOverNamesAndKindWords) {
  window.tab = CheatTab::Vehicles;
  // "TANK" matches the second entry by its kind and the third by its name; the jeep matches by
  // neither.
  window.vehicles = {
      {"global_veh_jeep", "car"}, {"global_veh_t72", "tank"}, {"global_veh_tank_old", "car"}};
  window.filter = "TANK";
  draw();
  EXPECT_EQ(block(ui, "grid cheat vehicles 3 {"),
            (std::vector<std::string>{"label global_veh_t72", "label tank", "button Spawn",
                                      "label global_veh_tank_old", "label car", "button Spawn"}));
  ui = {};
  window.filter = "  ";
  draw();
  // A blank filter shows all three vehicles, each with three cells: name, kind and button.
  EXPECT_EQ(block(ui, "grid cheat vehicles 3 {").size(), 9u);
}

TEST_F(CheatWindowTest, RowsAskTheirActions) {
  window.weapons = {"pistol", "rifle"};
  // The second "Give" button belongs to the second weapon, so the outcome must name the rifle.
  ui.clicks = {{"Give", 1}};
  EXPECT_EQ(draw(), std::optional<OverlayOutcome>(outcome::Cheat{cheat::GiveWeapon{"rifle"}}));

  window.tab = CheatTab::Support;
  // The outcome carries the key "strike_a", while the row's label shows the title with the key in
  // brackets.
  window.support = {{"strike_a", "Air strike", "cheap"}};
  ui = {};
  ui.clicks = {{"Call in", 0}};
  EXPECT_EQ(draw(),
            std::optional<OverlayOutcome>(outcome::Cheat{cheat::CallInSupport{"strike_a"}}));
  EXPECT_TRUE(ui.has("label Air strike [strike_a]"));

  ui = {};
  ui.typed = {{"cheat filter", "air"}};
  EXPECT_EQ(draw(), std::optional<OverlayOutcome>(outcome::CheatText{"air"}));
  ui = {};
  ui.clicks = {{"Vehicles", 0}};
  // A tab is asked for by its number, and Vehicles is number 1.
  EXPECT_EQ(draw(), std::optional<OverlayOutcome>(outcome::CheatSelect{1}));
  ui = {};
  ui.clicks = {{"Close", 0}};
  EXPECT_EQ(draw(), std::optional<OverlayOutcome>(outcome::CloseCheats{}));
}

TEST_F(CheatWindowTest, PlayerTabHasNoFilter) {
  window.tab = CheatTab::Player;
  // This text matches no row, so the six lines below would be missing if the filter applied to
  // this tab.
  window.filter = "zzz";
  window.invincible = true;
  ui.toggles = {"Infinite ammo (clips, reserves, explosives)"};
  EXPECT_EQ(draw(), std::optional<OverlayOutcome>(outcome::Cheat{cheat::SetEndlessAmmo{true}}));
  // The ammo box is still drawn as false although it was toggled in this draw. The window shows
  // the state it was given, and the change travels in the outcome.
  EXPECT_EQ(block(ui, "scroll 420 {"),
            (std::vector<std::string>{"check God mode (health kept whole)=true",
                                      "check Infinite ammo (clips, reserves, explosives)=false",
                                      "button Heal", "button Give $1,000,000 and 1000 fuel",
                                      "button Teleport 100 m ahead",
                                      "button Teleport to the nearest objective"}));
  for (const auto& d : ui.drawn) EXPECT_FALSE(d.starts_with("field")) << d;
}

TEST(ShopWindowTest, BuyIsEnabledByUnlockCashAndStock) {
  // With 12,500 in cash, the price of 20,000 is too high. A maximum of 0 still allows one: holding
  // 0 can buy, holding 1 can't. A locked item stays unavailable even at price 0.
  const struct {
    bool unlocked;
    double price;
    std::int64_t held, max_stock;
    bool can;
  } cases[] = {
      {true, 100, 0, 1, true},  {true, 20000, 0, 1, false}, {true, 100, 0, 0, true},
      {true, 100, 1, 0, false}, {true, 100, 2, 3, true},    {false, 0, 0, 5, false},
  };
  ShopWindow shop;
  shop.cash = 12500;
  for (const auto& c : cases) {
    ShopItem item;
    item.unlocked = c.unlocked;
    item.price = c.price;
    item.held = c.held;
    item.max_stock = c.max_stock;
    EXPECT_EQ(can_buy(shop, item), c.can) << c.price << " " << c.held << "/" << c.max_stock;
  }
}

TEST(ShopWindowTest, RowsLabelsAndChoices) {
  ShopWindow shop;
  shop.cash = 12500;
  shop.fuel = 300;
  shop.faction = 2;
  // The launcher is unlocked but costs more than the cash, so its button reads "Buy" and is
  // disabled. The ammo is affordable but locked, so it reads "Locked".
  shop.items = {{20000, 0, 1, "rpg", "Launcher", "big", true},
                {50, 0, 0, "ammo", "Ammo", "small", false}};
  ScriptedUi ui;
  EXPECT_FALSE(shop_window_contents(shop, ui));
  EXPECT_TRUE(ui.has("row wrapped {"));
  EXPECT_TRUE(ui.has("selected VURU"));
  EXPECT_TRUE(ui.has("label Cash $12,500    Fuel 300"));
  EXPECT_EQ(block(ui, "grid shop items 4 {"),
            (std::vector<std::string>{"label Launcher [big]", "label $20,000", "label 0 held",
                                      "disabled Buy", "label Ammo [small]", "label $50",
                                      "label 0 held", "disabled Locked"}));

  ui = {};
  ui.toggles = {"Unlock everything (cheat)"};
  EXPECT_EQ(shop_window_contents(shop, ui),
            std::optional<OverlayOutcome>(outcome::SetUnlockAll{true}));
  ui = {};
  ui.clicks = {{"Your PMC", 0}};
  EXPECT_EQ(shop_window_contents(shop, ui), std::optional<OverlayOutcome>(outcome::ShopFaction{5}));
  // Now the launcher's 20,000 is covered and its button can be clicked. The ammo stays locked, so
  // this is the only "Buy" that answers.
  shop.cash = 30000;
  ui = {};
  ui.clicks = {{"Buy", 0}};
  EXPECT_EQ(shop_window_contents(shop, ui), std::optional<OverlayOutcome>(outcome::Buy{"rpg"}));
}

}  // namespace
}  // namespace kq::alpha
