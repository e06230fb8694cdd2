/*
 * Lays out the cheat window and the shop from state it may only read, and returns at most one
 * request for the frame. The widgets of a window write to one shared optional, so a later press
 * replaces an earlier one and Close, drawn last, wins. Editable controls work on local copies, and
 * a changed value leaves only inside the returned request. The caller has to apply it to the
 * window state before the next frame can show it.
 */
#include "kq-alpha/overlay/menu_windows.hpp"

#include <algorithm>

#include "kq-alpha/overlay/cheat_filter.hpp"
#include "kq-alpha/pause/overlay_helpers.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

constexpr float kWindowMinWidth = 560;
constexpr float kScrollMaxHeight = 420;

void cheat_tab_row(const CheatWindow& w, OverlayUi& ui, std::optional<OverlayOutcome>& out) {
  ui.row([&] {
    for (CheatTab t :
         {CheatTab::Weapons, CheatTab::Vehicles, CheatTab::Support, CheatTab::Player}) {
      // The button is called before the comparison so that the current tab is drawn too; swapping
      // the two would leave it out. Pressing the current tab asks for nothing.
      if (ui.toggle_button(cheat_tab_label(t), t == w.tab) && t != w.tab)
        out = outcome::CheatSelect{static_cast<std::uint8_t>(t)};
    }
  });
}

void cheat_filter_row(const CheatWindow& w, OverlayUi& ui, std::optional<OverlayOutcome>& out) {
  ui.row([&] {
    ui.label("Filter");
    // The field edits a copy, and a request is made only when the text really differs from the
    // stored filter.
    std::string text = w.filter;
    if (ui.text_field("cheat filter", text) && text != w.filter)
      out = outcome::CheatText{std::move(text)};
  });
}

void cheat_tab_contents(const CheatWindow& w, OverlayUi& ui, std::optional<OverlayOutcome>& out) {
  const auto pick = [&](CheatAction a) { out = outcome::Cheat{std::move(a)}; };
  switch (w.tab) {
    case CheatTab::Weapons:
      // This tests the unfiltered list, so a filter that hides every row leaves an empty grid
      // without the message.
      if (w.weapons.empty()) ui.label("No weapon templates (the island's data isn't loaded).");
      ui.grid("cheat weapons", 2, [&] {
        for (const std::string& name : w.weapons) {
          // Rows are skipped before their first cell. Skipping after a label would shift all later
          // cells of the grid by one column.
          if (!matches_filter_text(name, w.filter)) continue;
          ui.label(name);
          if (ui.button("Give")) pick(cheat::GiveWeapon{name});
        }
      });
      break;
    case CheatTab::Vehicles:
      if (w.vehicles.empty()) ui.label("No vehicle templates (the island's data isn't loaded).");
      ui.grid("cheat vehicles", 3, [&] {
        for (const VehicleRow& v : w.vehicles) {
          // Either field may match, so "tank" lists every vehicle of that kind whatever its name.
          if (!matches_filter_text(v.name, w.filter) && !matches_filter_text(v.kind, w.filter))
            continue;
          ui.label(v.name);
          ui.label(v.kind);
          if (ui.button("Spawn")) pick(cheat::SpawnVehicle{v.name});
        }
      });
      break;
    case CheatTab::Support:
      if (w.support.empty()) ui.label("No support catalogue until the mission scripts run.");
      ui.grid("cheat support", 4, [&] {
        for (const SupportRow& s : w.support) {
          // The key is searched as well, although the row shows it only on hover.
          if (!matches_filter_text(s.key, w.filter) && !matches_filter_text(s.name, w.filter) &&
              !matches_filter_text(s.detail, w.filter))
            continue;
          ui.label_with_hover(s.name, s.key);
          ui.label(s.detail);
          if (ui.button("Stock")) pick(cheat::StockSupport{s.key});
          if (ui.button("Call in")) pick(cheat::CallInSupport{s.key});
        }
      });
      break;
    case CheatTab::Player: {
      // The check box changes the copy, and that new value goes into the action. The window's own
      // switches stay as they are here.
      bool invincible = w.invincible, endless = w.endless_ammo;
      if (ui.check_box("God mode (health kept whole)", invincible))
        pick(cheat::SetInvincible{invincible});
      if (ui.check_box("Infinite ammo (clips, reserves, explosives)", endless))
        pick(cheat::SetEndlessAmmo{endless});
      if (ui.button("Heal")) pick(cheat::Heal{});
      if (ui.button(give_money_label())) pick(cheat::GiveMoney{});
      if (ui.button(teleport_ahead_label())) pick(cheat::TeleportAhead{});
      if (ui.button("Teleport to the nearest objective")) pick(cheat::TeleportToObjective{});
      break;
    }
  }
}

}  // namespace

std::string_view cheat_tab_label(CheatTab tab) {
  switch (tab) {
    case CheatTab::Weapons:
      return "Weapons";
    case CheatTab::Vehicles:
      return "Vehicles";
    case CheatTab::Support:
      return "Support";
    case CheatTab::Player:
      return "Player";
  }
  // Reached only by a value outside the four tabs, which then reads as the first one.
  return "Weapons";
}

std::string_view shop_faction_label(std::uint8_t faction) {
  static constexpr std::string_view kLabels[kShopFactionCount] = {
      "Rorera Ruzevez", "China", "VURU", "Pirates", "Ruzidavur Udavivoda", "Your PMC",
  };
  // A number past 5 gives an empty label instead of reading beyond the table.
  return faction < kShopFactionCount ? kLabels[faction] : std::string_view();
}

std::string give_money_label() {
  // The amounts repeat kCheatCash and kCheatFuel of the cheat actions, so both places must change
  // together.
  return kq::format("Give ${} and {:.0} fuel", pause::format_grouped_number(1'000'000.0), 1000.0);
}

// The distance repeats kTeleportAhead and must change with it.
std::string teleport_ahead_label() { return kq::format("Teleport {:.0} m ahead", 100.0); }

// Cash equal to the price is enough. A stock limit of 0 counts as 1, so such an item can be bought
// while none is held, but not once one is.
bool can_buy(const ShopWindow& shop, const ShopItem& item) {
  return item.unlocked && shop.cash >= item.price &&
         item.held < std::max<std::int64_t>(item.max_stock, 1);
}

std::optional<OverlayOutcome> cheat_window_contents(const CheatWindow& w, OverlayUi& ui) {
  std::optional<OverlayOutcome> out;
  ui.set_min_width(kWindowMinWidth);
  cheat_tab_row(w, ui, out);
  ui.separator();
  // The Player tab holds only switches and buttons, so there is nothing to filter.
  if (w.tab != CheatTab::Player) cheat_filter_row(w, ui, out);
  if (w.status) ui.label(*w.status);
  ui.scroll_area(kScrollMaxHeight, [&] { cheat_tab_contents(w, ui, out); });
  ui.separator();
  if (ui.button("Close")) out = outcome::CloseCheats{};
  return out;
}

std::optional<OverlayOutcome> shop_window_contents(const ShopWindow& w, OverlayUi& ui) {
  std::optional<OverlayOutcome> out;
  ui.set_min_width(kWindowMinWidth);
  ui.row(
      [&] {
        for (std::uint8_t f = 0; f < kShopFactionCount; ++f)
          if (ui.toggle_button(shop_faction_label(f), f == w.faction) && f != w.faction)
            out = outcome::ShopFaction{f};
      },
      true);
  ui.separator();
  ui.label(kq::format("Cash ${}    Fuel {:.0}", pause::format_grouped_number(w.cash), w.fuel));
  if (w.status) ui.label(*w.status);
  ui.scroll_area(kScrollMaxHeight, [&] {
    ui.grid("shop items", 4, [&] {
      for (const ShopItem& item : w.items) {
        ui.label_with_hover(item.name, item.description);
        ui.label("$" + pause::format_grouped_number(item.price));
        ui.label(kq::format("{} held", item.held));
        if (item.unlocked) {
          // The button is drawn either way, but enabled only when the item can be bought.
          if (ui.button("Buy", can_buy(w, item))) out = outcome::Buy{item.id};
        } else {
          // The disabled button fills the fourth cell, so the next item starts on a new row.
          ui.button("Locked", false);
        }
      }
    });
  });
  ui.separator();
  ui.row([&] {
    bool unlock = w.unlock_all;
    if (ui.check_box("Unlock everything (cheat)", unlock)) out = outcome::SetUnlockAll{unlock};
    if (ui.button("Close")) out = outcome::CloseShop{};
  });
  return out;
}

}  // namespace kq::alpha
