#include "kq-alpha/player/support_menu.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/designator.hpp"

namespace kq::alpha::player {
namespace {

using namespace designator;

constexpr float kHoldSeconds = 0.5f;
constexpr float kStrikeFlight = 7.2f;
constexpr float kBlastShows = 2.0f;
constexpr float kConfirmShows = 0.2f;
constexpr float kMarkShows = 0.3f;
constexpr float kWheelStart = 0.5f;
constexpr float kLaserHold = 1.5f;
constexpr float kWheelDrift = 5.0f;
constexpr float kShakeSeconds = 1.7f;

float distance(GroundPoint a, GroundPoint b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The stick moves the point at 5 m/s; it stays within 100 m of her.
void move_point(GroundPoint& p, const DesignatorInput& in, const engine::Vec3& hero, float dt) {
  const auto moved =
      designator_point_step(p.x, p.z, {in.move[0], in.move[1]}, dt, {hero.x, hero.z});
  p = {moved[0], moved[1]};
}

bool any_supply(const Designator& d) {
  return std::any_of(d.supplies.begin(), d.supplies.end(),
                     [](const StrikeSupply& s) { return s.count > 0; });
}

std::optional<HitSector> wheel_sector(float turned) {
  const auto sweep = sweep_position(turned);
  if (!sweep) return std::nullopt;
  return centre_hit_sector(sweep->angle);
}

// A landed strike: its blast shows 2 s, and the screen flashes and shakes by its distance.
void strike_lands(Designator& d, GroundPoint at, std::vector<TimedStrike>& showing) {
  showing.push_back({at, kBlastShows});
  const float dist = distance(at, {d.hero_at.x, d.hero_at.z});
  d.flash = std::max(d.flash, 1.0f - clamp_to((dist - 60.0f) / 540.0f, 0.0f, 1.0f));
  const float amplitude = 0.025f * clamp_to(1.0f - dist / 250.0f, 0.0f, 1.0f);
  if (amplitude > 0.0f) {
    d.shake = std::max(amplitude, d.shake * d.shake_time / kShakeSeconds);
    d.shake_time = kShakeSeconds;
  }
}

}  // namespace

std::vector<MenuRow> menu_rows(const Designator& d) {
  std::vector<MenuRow> rows;
  for (std::uint32_t i = 0; i < d.supplies.size(); ++i) {
    if (d.supplies[i].count > 0) rows.push_back({true, i});
  }
  for (std::uint32_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].count > 0) rows.push_back({false, i});
  }
  return rows;
}

bool equip_designator(Designator& d, std::string_view kind) {
  DesignatorKind k;
  if (kind == "Satellite") {
    k = DesignatorKind::Satellite;
  } else if (kind == "Laser") {
    k = DesignatorKind::Laser;
  } else {
    return false;
  }
  d.state = Designating{k, {d.hero_at.x, d.hero_at.z}, 0.0f, 0.0f};
  return true;
}

void step_designator(Designator& d, const DesignatorInput& in, const engine::Vec3& hero_at,
                     float dt) {
  d.expired.clear();
  d.events.clear();
  d.sounds.clear();
  d.flash = std::max(d.flash - dt / 1.2f, 0.0f);
  d.shake_time = std::max(d.shake_time - dt, 0.0f);

  const bool fire_down = in.fire && !d.fire_latch;
  d.fire_latch = in.fire;
  const bool confirm = fire_down || in.confirm;
  d.hero_at = hero_at;

  // The stick steps only on the tick its direction changes.
  const std::int8_t stick = in.move[1] > 0.5f ? 1 : in.move[1] < -0.5f ? -1 : 0;
  const bool stick_moved = stick != 0 && stick != d.stick_latch;
  d.stick_latch = stick;
  const bool step_up = (in.up_pressed && !in.down_pressed) || (stick_moved && stick > 0);
  const bool step_down = (in.down_pressed && !in.up_pressed) || (stick_moved && stick < 0);

  const bool idle = std::holds_alternative<Idle>(d.state);
  if (in.pda && idle) {
    d.pda_open = !d.pda_open;
    d.events.push_back(d.pda_open ? "PDA Open" : "PDA Close");
  }

  const bool cancel = in.cancel || in.hurt;
  const auto rows = menu_rows(d);
  if (!d.pda_open) {
    if (std::holds_alternative<Idle>(d.state)) {
      if ((in.up_pressed || in.down_pressed) && !rows.empty()) d.state = Menu{};
    } else if (std::holds_alternative<Menu>(d.state)) {
      const auto n = static_cast<std::uint32_t>(rows.size());
      if (cancel) {
        d.state = Idle{};
      } else if (confirm) {
        if (n == 0) {
          d.state = Idle{};
        } else {
          d.selection = std::min(d.selection, n - 1);
          const MenuRow row = rows[d.selection];
          if (row.strike) {
            d.state = Holding{kHoldSeconds};
          } else {
            d.requested = d.items[row.index].display_name;
            d.state = Idle{};
          }
        }
      } else if (n > 0 && step_up) {
        d.selection = d.selection == 0 || d.selection >= n ? n - 1 : d.selection - 1;
      } else if (n > 0 && step_down) {
        d.selection = d.selection + 1 >= n ? 0 : d.selection + 1;
      } else {
        d.selection = n == 0 ? 0 : std::min(d.selection, n - 1);
      }
    } else if (auto* h = std::get_if<Holding>(&d.state)) {
      if (cancel || !any_supply(d)) {
        d.state = Idle{};
      } else if (h->left <= dt) {
        d.events.push_back("Satellite Targetting Start");
        d.state = Viewing{{hero_at.x, hero_at.z}, 0.0f};
      } else {
        h->left -= dt;
      }
    } else if (auto* v = std::get_if<Viewing>(&d.state)) {
      if (cancel) {
        d.events.push_back("Satellite Targetting Cancelled");
        d.state = Idle{};
      } else if (confirm) {
        d.sounds.push_back("ui_SatDes_Circular_PopUp");
        d.state = Timing{v->at, v->at, v->open + dt, 0.0f, {false, false}, std::nullopt, 0.0f};
      } else {
        move_point(v->at, in, hero_at, dt);
        v->open += dt;
      }
    } else if (auto* t = std::get_if<Timing>(&d.state)) {
      if (cancel) {
        d.events.push_back("Satellite Targetting Cancelled");
        d.state = Idle{};
      } else {
        move_point(t->at, in, hero_at, dt);
        t->open += dt;
        t->mark_age += dt;
        if (t->mark && t->mark_age >= kMarkShows) t->mark.reset();
        if (confirm) {
          if (const auto sweep = sweep_position(t->turned)) {
            const auto sector = ring_hit_sector(sweep->ring, sweep->angle);
            const std::size_t s = sector == HitSector::Sector1 ? 1 : 0;
            if (sector && !t->hit[s]) {
              t->hit[s] = true;
              d.events.push_back("Satellite Minigame Sector Hit");
              d.sounds.push_back("ui_SatDes_Circular_Timing_Correct");
              t->mark = true;
            } else {
              t->hit = {false, false};
              d.events.push_back("Satellite Minigame Sector Miss");
              d.sounds.push_back("ui_SatDes_Circular_Timing_Fail");
              t->mark = false;
            }
            t->mark_age = 0.0f;
          }
        }
        const float before = t->turned;
        if (before < kWheelStart && before + dt >= kWheelStart) {
          d.events.push_back("Satellite Minigame Start");
        }
        t->turned += dt;
        const auto old_sector = wheel_sector(before);
        const auto new_sector = wheel_sector(t->turned);
        if (new_sector && new_sector != old_sector) d.sounds.push_back("ui_SatDes_Circular_Beep");
        if (distance(t->at, t->from) > kWheelDrift) {
          d.state = Viewing{t->at, t->open};
        } else if (t->hit[0] && t->hit[1]) {
          for (auto& s : d.supplies) {
            if (s.count > 0) {
              --s.count;
              break;
            }
          }
          d.inflight.push_back({t->from, kStrikeFlight});
          d.state = Confirmed{t->at, t->open, t->turned, kConfirmShows};
        }
      }
    } else if (auto* c = std::get_if<Confirmed>(&d.state)) {
      // The strike already flies: only its announcement is left.
      if (c->left <= dt) {
        d.events.push_back("Satellite Targetting Success");
        d.state = Idle{};
      } else {
        c->left -= dt;
      }
    } else if (auto* g = std::get_if<Designating>(&d.state)) {
      if (cancel) {
        d.state = Idle{};
      } else if (g->aim == DesignatorKind::Laser) {
        g->open += dt;
        if (in.fire && in.laser_point) {
          g->held += dt;
          g->at = {in.laser_point->x, in.laser_point->z};
          if (g->held >= kLaserHold) {
            d.designation = Designation{"Laser Designator", *in.laser_point};
            d.state = Idle{};
          }
        } else {
          g->held = 0.0f;
        }
      } else if (confirm) {
        d.designation = Designation{"Satellite Designator", {g->at.x, hero_at.y, g->at.z}};
        d.state = Idle{};
      } else {
        move_point(g->at, in, hero_at, dt);
        g->open += dt;
      }
    }
  }

  // Strikes on their way land; landed blasts stop showing.
  std::vector<TimedStrike> landed;
  std::vector<TimedStrike> flying;
  for (auto s : d.inflight) {
    s.seconds -= dt;
    if (s.seconds <= 0.0f) {
      d.expired.push_back({0, s.at});
      landed.push_back(s);
    } else {
      flying.push_back(s);
    }
  }
  d.inflight = std::move(flying);
  std::vector<TimedStrike> showing;
  for (auto s : d.showing) {
    s.seconds -= dt;
    if (s.seconds <= 0.0f) {
      d.expired.push_back({1, s.at});
    } else {
      showing.push_back(s);
    }
  }
  for (const auto& s : landed) strike_lands(d, s.at, showing);
  d.showing = std::move(showing);
}

DesignatorView designator_view(const Designator& d) {
  DesignatorView v;
  v.flash = d.flash;
  v.pda_open = d.pda_open;
  if (const auto* s = std::get_if<Viewing>(&d.state)) {
    v.point = s->at;
  } else if (const auto* t = std::get_if<Timing>(&d.state)) {
    v.point = t->at;
    if (const auto sweep = sweep_position(t->turned)) v.wheel_angle = sweep->angle;
    v.hit = t->hit;
    v.mark = t->mark;
    v.fade = std::min(2.0f * t->turned, 1.0f);
  } else if (const auto* c = std::get_if<Confirmed>(&d.state)) {
    v.point = c->at;
    if (const auto sweep = sweep_position(c->turned)) v.wheel_angle = sweep->angle;
    v.hit = {true, true};
    v.fade = c->left / kConfirmShows;
  } else if (const auto* g = std::get_if<Designating>(&d.state)) {
    if (g->aim == DesignatorKind::Satellite) v.point = g->at;
    v.designator =
        g->aim == DesignatorKind::Satellite ? "Satellite Designator" : "Laser Designator";
  }
  const auto rows = menu_rows(d);
  if (!rows.empty()) {
    const MenuRow row = rows[std::min<std::size_t>(d.selection, rows.size() - 1)];
    if (row.strike) {
      v.row_name = "Satellite Guided Bomb";
      v.row_short_name = "Satellite";
      v.row_count = d.supplies[row.index].count;
    } else {
      const auto& item = d.items[row.index];
      v.row_name = item.display_name;
      v.row_short_name = item.short_name;
      v.row_count = item.count;
    }
  }
  return v;
}

}  // namespace kq::alpha::player
