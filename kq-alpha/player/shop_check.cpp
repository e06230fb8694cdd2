/*
 * Drives two scripted runs. The shop check is a state machine stepped once a tick: after a steady
 * start it finds a seller for each item, buys it, picks it in the support menu, calls it in and
 * waits for the session's vehicle or strike count to rise, returning the controls to press in that
 * tick. Its results pile up in the check, and the report sums them up. The prompt answerer is
 * separate: it writes straight into the input state, and its tracker carries the prompts last seen
 * and the last press from one call to the next.
 */
#include "kq-alpha/player/shop_check.hpp"

#include <algorithm>
#include <array>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::player {
namespace {

// Seconds, compared with check.timer, which sums dt and starts from zero for each wait.
constexpr float kStartWait = 10.0f;
constexpr float kBuyWait = 3.0f;
constexpr float kFindWait = 3.0f;
constexpr float kComeWait = 60.0f;
constexpr float kSettle = 3.0f;
constexpr std::array<std::string_view, 6> kSellers{"All", "Chi", "Gur", "Pir", "Oil", "Pmc"};

// Takes the next item into the buying phase, or ends the check when none is left, at once if the
// list is empty. `next` moves on before anything is bought, so a failed item is not tried again.
void prepare_next(ShopCheck& check, ShopSession& session) {
  check.timer = 0.0f;
  if (check.next >= check.items.size()) {
    check.over = true;
    check.current.reset();
    return;
  }
  const SupportEntry& entry = check.items[check.next++];
  ShopItemResult item;
  item.name = entry.name;
  item.kind = entry.kind;
  item.thrown = entry.kind == SupportKind::Thrown;
  if (const auto error = session.run_snippet("free recruits")) {
    log_line(kq::format("mission: could not free the recruits: {}", *error));
  }
  // The first code to list the item becomes its seller: one listed under both "Chi" and "Pir" is
  // bought from "Chi". The loop still visits the remaining codes, and closes the shop before
  // looking at the result, so a failed listing is closed too.
  for (const std::string_view code : kSellers) {
    const auto list = session.unlock_all_shop_items(code);
    session.close_script_shop();
    if (item.seller || !list) continue;
    const auto it = std::find_if(list->begin(), list->end(),
                                 [&](const ShopListing& l) { return l.name == item.name; });
    if (it == list->end()) continue;
    item.seller = std::string(code);
    item.price = it->price;
    item.sold = true;
    log_line(kq::format("shop-check: {}: sold by {} for {}", item.name, code, it->price));
  }
  check.current = std::move(item);
  check.phase = 1;
}

// Files the current item's result and moves on to the next. Callers must return right after it,
// since their reference to the current item is no longer valid. The designator goes back to idle
// so that the next item does not start inside this one's menu or aiming.
void end_item(ShopCheck& check, Designator& designator, ShopSession& session,
              std::optional<std::string> failure) {
  ShopItemResult& item = *check.current;
  item.failure = std::move(failure);
  log_line(
      kq::format("shop-check: {}: bought {}, called {}, designator {}, came {} after {:.1} s{}",
                 item.name, item.bought, item.called, item.designator.value_or("none"), item.came,
                 item.seconds, item.failure ? ": " + *item.failure : std::string()));
  check.results.push_back(std::move(item));
  check.current.reset();
  designator.state = designator::Idle{};
  prepare_next(check, session);
}

}  // namespace

HeroControls run_support_check(ShopCheck& check, Designator& designator, ShopSession& session,
                               bool mouse_flag, bool controls_taken, float dt) {
  HeroControls c;
  ++check.ticks;
  // Even ticks press and odd ones release, so a control that must be pressed anew gets a fresh
  // press every second tick.
  const bool other_tick = check.ticks % 2 == 0;
  session.heal_her();
  if (check.over) return c;
  // Once under way, the check stands still while the controls are taken, timers included. Phase 0
  // is let through because it has to restart its own wait in that case.
  if (check.phase != 0 && controls_taken) return c;
  switch (check.phase) {
    case 0: {
      if (!session.host_running()) return c;
      // The wait must be unbroken: nine good seconds followed by one tick without input start
      // again from zero.
      if (mouse_flag && session.input_allowed() && !controls_taken) {
        check.timer += dt;
      } else {
        check.timer = 0.0f;
      }
      if (check.timer < kStartWait) return c;
      for (auto& entry : session.support_menu_items()) {
        const auto named = [&](const std::string& o) {
          return o == entry.name || (!entry.key.empty() && o == entry.key);
        };
        if (check.only && std::none_of(check.only->begin(), check.only->end(), named)) continue;
        check.items.push_back(std::move(entry));
      }
      log_line(kq::format("shop-check: {} items to try", check.items.size()));
      prepare_next(check, session);
      return c;
    }
    case 1: {
      ShopItemResult& item = *check.current;
      check.timer += dt;
      // Her cash gets up to kBuyWait to reach the price; after that the purchase is tried anyway,
      // and the report judges by the cash before and after. An item without a seller is not bought
      // but is still looked for in the menu.
      if (check.timer < kBuyWait && session.cash() < item.price) return c;
      item.cash_before = session.cash();
      if (item.seller) {
        // The search for a seller closed each shop again, so this one is reopened for the
        // purchase.
        session.unlock_all_shop_items(*item.seller);
        session.buy_shop_item(item.name);
        session.close_script_shop();
        item.bought = true;
      }
      item.cash_after = session.cash();
      log_line(kq::format("shop-check: {}: bought {}, cash {} -> {}", item.name, item.bought,
                          item.cash_before, item.cash_after));
      check.phase = 2;
      check.timer = 0.0f;
      return c;
    }
    case 2: {
      // The PDA has to be closed before the menu is used; the search timer does not run meanwhile.
      if (designator.pda_open) {
        c.pda = other_tick;
        return c;
      }
      const auto rows = menu_rows(designator);
      for (std::uint32_t i = 0; i < rows.size(); ++i) {
        // A strike row is passed over before its index is used on the items. The selection below
        // is the place among the rows, i, and not the item index.
        if (rows[i].strike || designator.items[rows[i].index].display_name != check.current->name)
          continue;
        designator.selection = i;
        check.current->row = i;
        c.support = true;
        check.phase = 3;
        return c;
      }
      check.timer += dt;
      if (check.timer >= kFindWait) end_item(check, designator, session, "not in the support menu");
      return c;
    }
    case 3: {
      // The support press came in the previous active call, and the menu must be open by this one;
      // there is no second try.
      if (!std::holds_alternative<designator::Menu>(designator.state)) {
        end_item(check, designator, session, "the support menu did not open");
        return c;
      }
      c.use = true;
      check.current->called = true;
      // Counted before the use press is handed back, so the differences taken in the next phase
      // hold only what came after the call.
      check.vehicles_at_call = session.vehicles_delivered();
      check.strikes_at_call = session.strikes_landed();
      check.phase = 4;
      check.timer = 0.0f;
      return c;
    }
    case 4: {
      ShopItemResult& item = *check.current;
      check.timer += dt;
      item.seconds = check.timer;
      if (item.thrown) c.throw_ = true;
      // The kind of designator stays in the result after the aiming ends. A laser needs fire held
      // on every tick, the other kind a repeated use press.
      if (const auto* d = std::get_if<designator::Designating>(&designator.state)) {
        item.designator =
            d->aim == DesignatorKind::Laser ? "Laser Designator" : "Satellite Designator";
        if (d->aim == DesignatorKind::Laser) {
          c.fire = true;
        } else {
          c.use = other_tick;
        }
      }
      item.vehicles = session.vehicles_delivered() - check.vehicles_at_call;
      item.strikes = session.strikes_landed() - check.strikes_at_call;
      // Arrival is tested before the time limit, so a delivery on the very last tick still counts.
      // With 5 vehicles at the call and 6 now, one has come.
      if (item.vehicles > 0 || item.strikes > 0) {
        item.came = true;
        check.phase = 5;
        check.timer = 0.0f;
      } else if (check.timer >= kComeWait) {
        end_item(check, designator, session, "nothing came");
      }
      return c;
    }
    default: {
      // Phase 5 only lets time pass before the next item; the counts and seconds stay as they were
      // at the arrival.
      check.timer += dt;
      if (check.timer >= kSettle) end_item(check, designator, session, std::nullopt);
      return c;
    }
  }
}

std::vector<std::string> shop_check_report(const ShopCheck& check) {
  std::uint32_t sold = 0, paid = 0, called = 0, designated = 0, delivered = 0;
  std::uint32_t deliveries = 0, delivery_items = 0, strikes = 0, strike_items = 0;
  std::vector<std::string> missed;
  for (const auto& r : check.results) {
    const bool strike_item = r.kind == SupportKind::Strike;
    // Cash and price are floats, hence the half unit of slack: at a price of 1000, a drop of 999.6
    // counts as paid.
    const bool price_taken = r.bought && r.cash_before - r.cash_after >= r.price - 0.5f;
    // Stricter than the item's own `came`: the price must have been taken, and anything but a
    // strike item needs a vehicle. Thrown items are counted with the deliveries.
    const bool came =
        price_taken && (strike_item ? (r.vehicles > 0 || r.strikes > 0) : r.vehicles > 0);
    sold += r.sold ? 1 : 0;
    paid += price_taken ? 1 : 0;
    called += r.called ? 1 : 0;
    designated += r.designator ? 1 : 0;
    delivered += came ? 1 : 0;
    (strike_item ? strike_items : delivery_items) += 1;
    (strike_item ? strikes : deliveries) += came ? 1 : 0;
    if (!came) missed.push_back(r.name);
  }
  return {
      kq::format("shop-check: {} items: {} sold in a shop, {} bought with the price taken, {} "
                 "called in, {} "
                 "with a designator, {} delivered or struck",
                 check.results.size(), sold, paid, called, designated, delivered),
      kq::format("shop-check: deliveries {}/{}, strikes {}/{}", deliveries, delivery_items, strikes,
                 strike_items),
      kq::format("shop-check: not delivered: {}", join_texts(missed, ", ")),
  };
}

void answer_hijack_prompts(PromptTracker& tracker, const std::vector<HijackPrompt>& prompts,
                           input::InputState& input, float t) {
  using input::Action;
  // Indexed by button number less 5, so button 5 is PadY, 9 is MoveLeft and 12 is MoveBack;
  // numbers outside 5 to 12 have no action and are ignored.
  static constexpr std::array<Action, 8> kButtons{
      Action::PadY,     Action::PadA,      Action::PadX,        Action::PadB,
      Action::MoveLeft, Action::MoveRight, Action::MoveForward, Action::MoveBack};
  const auto action_of = [](std::uint32_t v) -> std::optional<Action> {
    if (v < 5 || v > 12) return std::nullopt;
    return kButtons[v - 5];
  };
  // Releases what earlier calls held, so a press or tap is held until the next call, while a
  // button leading a "hold" prompt stays down as long as that prompt shows.
  for (std::uint32_t v = 5; v <= 12; ++v) {
    const bool held = std::any_of(prompts.begin(), prompts.end(), [&](const HijackPrompt& p) {
      return p.kind == "hold" && !p.buttons.empty() && p.buttons.front() == v;
    });
    if (!held) input.held.erase(*action_of(v));
  }
  const auto press = [&](std::uint32_t v) {
    const auto a = action_of(v);
    if (!a) return;
    input.pressed.insert(*a);
    input.held.insert(*a);
    tracker.last_press = t;
    tracker.last_button = v;
  };
  constexpr float kTapGap = 1.0f / 9.0f;
  std::vector<std::pair<std::string, std::uint32_t>> showing;
  for (const HijackPrompt& p : prompts) {
    const std::uint32_t first = p.buttons.empty() ? 0 : p.buttons.front();
    std::pair<std::string, std::uint32_t> key{p.kind, first};
    // Fresh means not among the previous call's prompts, by kind and first button. "press" and
    // "hold" act only then; a prompt that vanishes for one call and returns is fresh again.
    const bool fresh =
        std::find(tracker.logged.begin(), tracker.logged.end(), key) == tracker.logged.end();
    if (fresh) {
      log_line(
          kq::format("hijack: t={:.1} prompt {} {} {:.2}s left", t, p.kind, first, p.seconds_left));
      tracker.logged.push_back(key);
    }
    showing.push_back(std::move(key));
    if (p.buttons.empty()) continue;
    // At most nine presses a second: after one at t=2.00, 2.10 is too soon and 2.12 is due. A
    // press for an earlier prompt in this same call also delays the later ones.
    const bool due = t - tracker.last_press >= kTapGap;
    if (p.kind == "press" || p.kind == "hold") {
      if (fresh) press(first);
    } else if (p.kind == "tap") {
      if (due) press(first);
    } else if (p.kind == "alternate") {
      tracker.alternates = true;
      if (due) {
        // With buttons 7 and 8, a last press of 7 gives 8 and anything else gives 7; a lone button
        // simply repeats.
        const bool second = p.buttons.size() > 1 && tracker.last_button == first;
        press(second ? p.buttons[1] : first);
      }
    }
  }
  tracker.logged = std::move(showing);
  if (prompts.empty()) {
    for (const Action a : kButtons) input.held.erase(a);
  }
}

}  // namespace kq::alpha::player
