#include "kq-alpha/launch/offscreen.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "kq-alpha/app/frame.hpp"
#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/app/game_hud_start.hpp"
#include "kq-alpha/app/game_hud_values.hpp"
#include "kq-alpha/app/hud_snapshot.hpp"
#include "kq-alpha/app/loading_screen_picture.hpp"
#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/app/spawn_report.hpp"
#include "kq-alpha/app/window_rules.hpp"
#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/display/display_modes.hpp"
#include "kq-alpha/frontend/cheat_catalogue.hpp"
#include "kq-alpha/frontend/shell_bridge.hpp"
#include "kq-alpha/game/apply_save.hpp"
#include "kq-alpha/game/atmosphere_blend.hpp"
#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/overlay/overlay_windows.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/scene/catalogue_thread.hpp"
#include "kq-alpha/scene/scene_update.hpp"
#include "kq-alpha/settings/front_end_names.hpp"
#include "kq-alpha/testruns/coop_run.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha {

namespace {

using RunClock = std::function<double()>;

std::expected<void, Error> fail(Error e) { return std::unexpected(std::move(e)); }

Error not_built(std::string_view option) {
  return Error::msg(kq::format("{}: its part of the picture run is not built yet", option));
}

// One step of the waits: a world step with neutral controls, then a drawn frame.
std::optional<Error> tick_and_draw(FrameRenderer& renderer, game::Game& game, float fov,
                                   float aspect) {
  player::HeroControls controls = game::neutral_controls();
  game::step_world(game, controls, kTickStep);
  return stream_draw_present(renderer, game, fov, aspect);
}

bool she_has_landed(const game::Game& game) { return game::hero_mode(game) == game::kOnFoot; }

SettleFacts settle_facts(game::Game& game, double elapsed) {
  SettleFacts f;
  f.waiting_for_layers = waiting_for_startup_layers(game);
  f.on_foot = she_is_on_foot(game);
  f.landed = she_has_landed(game);
  f.start_counter = game.parking_attempts;
  for (const auto& v : game.scene.vehicles) {
    f.vehicle_without_loads |= !v.model && !v.rig && !v.body;
    f.riders_seated += v.riders;
    f.riders_expected += static_cast<std::uint32_t>(v.crew.size());
  }
  f.props_settled = props::props_settled(game.scene.props);
  f.elapsed = elapsed;
  return f;
}

std::string atmosphere_region_line(const engine::AtmosphereRegion& r) {
  std::string settings;
  for (const auto& [hash, a] : r.settings) {
    if (!settings.empty()) settings += "; ";
    settings +=
        kq::format("{:08x} light time {:?} intensity {}", hash, a.light_time, a.light_intensity);
  }
  return kq::format("atmosphere region {} {:08x}: {} corners, {:.0} m², {}", r.name, r.id,
                    r.polygon.size(), r.area, settings);
}

void report_load_wait(const game::Game& game, double waited) {
  log_line(kq::format("{:?} after {:.1} s", game.scene.stream_world->stats, waited));
  std::optional<engine::Atmosphere> base;
  if (game.atmosphere_set) base = game.atmosphere_set->island_default;
  log_line(kq::format("atmosphere: {:?}", base));
  if (game.atmosphere_set)
    for (const auto& r : game.atmosphere_set->regions) log_line(atmosphere_region_line(r));
}

double millis(double seconds) { return seconds * 1000.0; }

// The 60 measured frames, each part timed on its own.
std::optional<Error> measure_frames(FrameRenderer& renderer, game::Game& game, float fov,
                                    float aspect, const RunClock& clock) {
  double tick = 0, island = 0, draws = 0, submit = 0;
  const double began = clock();
  for (std::uint32_t i = 0; i < kMeasuredFrames; ++i) {
    double t0 = clock();
    player::HeroControls controls = game::neutral_controls();
    game::step_world(game, controls, kTickStep);
    double t1 = clock();
    tick += t1 - t0;
    game.fov = fov;
    game.aspect = aspect;
    const render::FrameDescription frame = game::blend_atmosphere(game, fov, aspect);
    t0 = clock();
    if (auto e = stream_frame_part(renderer, game)) return e;
    t1 = clock();
    island += t1 - t0;
    t0 = t1;
    if (auto e = draw_frame_part(renderer, game, frame)) return e;
    t1 = clock();
    draws += t1 - t0;
    if (auto e = present_frame_part(renderer)) return e;
    submit += clock() - t1;
  }
  const double n = kMeasuredFrames;
  const double mean = millis(clock() - began) / n;
  // The props stream inside the island's update; their part is not timed apart from it. The
  // vehicles and people move in the tick's own scene phase, which the tick's time holds.
  const double props = 0, people = 0;
  log_line(
      kq::format("frames: {:.2} ms each ({:.0} fps) over {}, with a tick each: tick {:.2}, "
                 "streaming {:.2} (the island "
                 "{:.2}, vehicles and people {:.2}, props {:.2}), draws {:.2}, submit {:.2} ms",
                 mean, 1000.0 / std::max(mean, 0.000001), kMeasuredFrames, millis(tick) / n,
                 millis(island + people) / n, millis(island) / n, millis(people) / n, props,
                 millis(draws) / n, millis(submit) / n));
  return std::nullopt;
}

void report_people(const game::Game& game, double since_start) {
  const auto& p = game.scene.people;
  std::uint32_t soldiers = 0, story = 0, patrolling = 0, landed = 0;
  for (const auto& person : p.people) {
    soldiers += person.hostile ? 1 : 0;
    story += person.story ? 1 : 0;
    patrolling += std::holds_alternative<npc::activity::Patrol>(person.activity) ? 1 : 0;
    landed += person.landed ? 1 : 0;
  }
  log_line(kq::format(
      "people: {} kinds, {} about ({} soldiers, {} story characters, {} patrolling, {} landed) "
      "after {:.1} s",
      p.templates.size(), p.people.size(), soldiers, story, patrolling, landed, since_start));
}

// What the world step handed on for the sounds and the scripts and nobody here takes: her
// reactions and the people's script events, as they wait in their bounded lists; and the
// combat's cues, which the effects phase takes every tick.
void report_tick_lists(const game::Game& game) {
  std::vector<engine::VoiceReaction> reactions;
  for (const std::uint8_t r : game.hero_reactions)
    reactions.push_back(static_cast<engine::VoiceReaction>(r));
  std::vector<std::string_view> events;
  for (const npc::PersonEvent& e : game.person_events) events.push_back(e.name);
  log_line(kq::format("tick lists: her reactions {:?}, the people's events {:?}, {} combat cues "
                      "left untaken, {} effect requests dropped",
                      reactions, events, game.scene.combat.cues.size(),
                      game.list_drops.effect_requests));
}

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

std::string_view gait_word(Gait g) {
  switch (g) {
    case Gait::Idle:
      return "idle";
    case Gait::Walk:
      return "walk";
    case Gait::Run:
      return "run";
    case Gait::Sprint:
      return "sprint";
  }
  return "idle";
}

float sea_level_of(const game::Game& game) {
  return game.scene.stream_world ? game.scene.stream_world->settings.sea_level : 0.0f;
}

std::string depth_text(const game::Game& game) {
  const auto& hero = *game.scene.hero;
  const float depth = sea_level_of(game) - hero.body.position.y;
  return depth > 0 ? kq::format("{:.2} m", depth) : std::string("none");
}

std::size_t grenades_out(const game::Game& game) {
  std::size_t n = 0;
  for (const auto& p : game.scene.combat.projectiles)
    n += std::holds_alternative<combat::projectile::Grenade>(p);
  return n;
}

// Her walk before the picture: the gait, the one-off presses at the lead tick before the end,
// and a line each second.
// The carried weapon's slot each choice gives: the rocket launcher, or the supply crate's
// grenade launcher.
std::uint8_t carried_slot(bool rocket_launcher) { return rocket_launcher ? 1 : 2; }

// --weapon: the rifle, or the launcher taken into her hands; --slung: the launcher on her back
// with the rifle in her hands.
void give_walk_weapons(combat::HeroCombat& c, const LaunchOptions& o) {
  if (o.weapon == WeaponChoice::Rifle) c.weapon = 0;
  if (o.weapon == WeaponChoice::Rpg || o.weapon == WeaponChoice::Gl)
    combat::equip_from_slot(c, carried_slot(o.weapon == WeaponChoice::Rpg), 0);
  if (o.slung) {
    combat::equip_from_slot(c, carried_slot(*o.slung == SlungChoice::Rpg), 0);
    c.weapon = 0;
  }
}

// --bash-clip: her figure plays that clip once as a bash, without the strike.
void play_bash_clip(player::HeroCharacter& hero, std::uint32_t clip) {
  const std::optional<std::uint32_t> index =
      hero.figure && hero.figure->clips ? scene::clip_by_id(*hero.figure, clip) : std::nullopt;
  if (!index) {
    log_line(kq::format("--bash-clip {:08x}: she has no such clip", clip));
    return;
  }
  engine::anim_set_overlay(hero.figure->player, 0, nullptr);
  engine::anim_play_once(hero.figure->player, *index);
  hero.action = player::HeroAction{0, 0.0f, *index};
}

// --npc-swim: the soldier put out of his depth, watched each second.
constexpr float kSwimRingStep = 10.0f, kSwimRingSpan = 390.0f, kSwimDepth = 2.0f;
constexpr float kGroundCastRise = 30.0f, kGroundCast = 400.0f;
constexpr int kSwimDirections = 16;

// The ground under a point of the sea: a ray cast down from above the surface.
std::optional<float> ground_under(game::Game& game, float x, float z) {
  engine::PhysicsWorld* physics = testruns::physics_of(game);
  if (!physics) return std::nullopt;
  const float top = sea_level_of(game) + kGroundCastRise;
  const auto hit = engine::ray_cast(*physics, {x, top, z}, {0, -1, 0}, kGroundCast);
  if (!hit) return std::nullopt;
  return top - hit->distance;
}

std::uint32_t person_clip(const npc::PersonState& p) {
  const scene::Figure& f = p.body.figure;
  if (!f.player.current || !f.clips || f.player.current->clip >= f.clips->size()) return 0;
  return (*f.clips)[f.player.current->clip].clip_id;
}

// Puts the nearest living soldier where the water is deeper than 2 m, on rings from `metres`
// out, and her that far short of him on the same line, facing him; the soldier's index.
std::optional<std::size_t> put_soldier_in_the_sea(game::Game& game, float metres) {
  auto& hero = *game.scene.hero;
  const engine::Vec3 she = hero.body.position;
  auto& people = game.scene.people.people;
  std::optional<std::size_t> nearest;
  for (std::size_t i = 0; i < people.size(); ++i)
    if (people[i].alive && people[i].soldier &&
        (!nearest || flat_distance(people[i].position, she) < flat_distance(people[*nearest].position, she)))
      nearest = i;
  const float sea = sea_level_of(game);
  if (nearest) {
    for (float ring = metres; ring <= metres + kSwimRingSpan; ring += kSwimRingStep)
      for (int k = 0; k < kSwimDirections; ++k) {
        const float a = hero.facing + 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kSwimDirections;
        const float x = she.x + ring * std::sin(a), z = she.z + ring * std::cos(a);
        // Only water whose ground the cast finds counts: a cast that starts under high land
        // finds none either.
        const auto ground = ground_under(game, x, z);
        if (!ground || sea - *ground <= kSwimDepth) continue;
        npc::PersonState& p = people[*nearest];
        const engine::Vec3 from = p.position, to{x, sea, z};
        p.position = to;
        p.velocity = engine::Vec3(0, 0, 0);
        // Put in the water as one already down, so that the people's step takes him as out of
        // his depth: a person landing over water deeper than a metre would hang unlanded at
        // its surface, never swimming.
        p.landed = 1;
        p.flee.reset();
        p.sliding = 0;
        p.activity = npc::activity::AtPost{p.yaw};
        const float back = ring - metres;
        const engine::Vec3 her_place{she.x + back * std::sin(a), she.y, she.z + back * std::cos(a)};
        hero.body.position = her_place;
        hero.facing = hero.yaw = a;
        log_line(kq::format("npc-swim: {:08x} put from {:.1} to {:.1}, {:.0} m from where she was; she goes to {:.1}",
                            p.object_id.value_or(npc::kNoObjectId), std::array{from.x, from.y, from.z},
                            std::array{to.x, to.y, to.z}, ring,
                            std::array{her_place.x, her_place.y, her_place.z}));
        return nearest;
      }
  }
  log_line(kq::format("npc-swim: no water out of his depth within {:.0} m", metres + kSwimRingSpan));
  return std::nullopt;
}

void log_swimmer(game::Game& game, std::size_t index, float seconds) {
  const auto& people = game.scene.people.people;
  if (index >= people.size()) return;
  const npc::PersonState& p = people[index];
  const float sea = sea_level_of(game);
  const auto ground = ground_under(game, p.position.x, p.position.z);
  const float over = sea - p.position.y;
  log_line(kq::format(
      "npc-swim: {:.0} s {:08x} at {:.2}, water {} over his feet, ground {} under the surface, {}, clip {:08x}, {:.1} m from her",
      seconds, p.object_id.value_or(npc::kNoObjectId), std::array{p.position.x, p.position.y, p.position.z},
      over > 0 ? kq::format("{:.2} m", over) : std::string("none"),
      ground ? kq::format("{:.2} m", sea - *ground) : std::string("none"),
      p.water == npc::kOnFoot ? "on his feet" : "swimming", person_clip(p),
      flat_distance(p.position, game.scene.hero->body.position)));
}

// --jump-with-enter: her controls are taken this many ticks into the jump, and a line is
// written every sixth tick from the jump on.
constexpr std::uint32_t kHoldAfterJump = 5, kHeldLineEvery = 6;

std::expected<void, Error> walk_on_foot(game::Game& game, const LaunchOptions& o) {
  const Gait gait = o.gait.value_or(Gait::Idle);
  give_walk_weapons(game.scene.combat, o);
  if (o.reload) {
    auto& rounds = game.scene.combat.rifle_rounds;
    rounds.clip -= std::min<std::uint32_t>(rounds.clip, 5);
  }
  const std::uint32_t ticks = walk_ticks(o.walk_seconds);
  const std::uint32_t lead = lead_ticks(o.lead);
  const std::uint32_t action_tick = ticks > lead ? ticks - lead : 0;
  const std::optional<std::size_t> swimmer =
      o.npc_swim ? put_soldier_in_the_sea(game, *o.npc_swim) : std::nullopt;
  const engine::Vec3 from = game.scene.hero->body.position;
  for (std::uint32_t t = 0; t < ticks; ++t) {
    auto& hero = *game.scene.hero;
    if (t == 0) {
      if (o.face) hero.facing = hero.yaw = radians(*o.face);
      if (o.pitch) hero.pitch = radians(*o.pitch);
    }
    player::HeroControls c = game::neutral_controls();
    if (gait != Gait::Idle) {
      c.move_y = 1.0f;
      c.walk = gait == Gait::Walk;
      c.sprint = gait == Gait::Sprint;
    }
    if (o.jump_with_enter && t == action_tick + kHoldAfterJump) {
      game.scripts_hold_controls = true;
      log_line(kq::format("held: her controls taken {} ticks into the jump", kHoldAfterJump));
    }
    if (t == action_tick) {
      if (o.bash_clip) play_bash_clip(hero, *o.bash_clip);
      c.jump = o.jump || o.jump_with_enter;
      c.throw_ = o.throw_;
      c.melee = o.bash;
      c.use = o.pickup;
      c.fire = o.fire;
      if (o.switch_)
        c.weapon_slot = game.scene.combat.weapon == 0 ? player::kSlotLauncher : player::kSlotRifle;
    }
    testruns::tick(game, c, kTickStep);
    if (o.jump_with_enter && t >= action_tick && (t - action_tick) % kHeldLineEvery == 0) {
      const auto& h = *game.scene.hero;
      log_line(kq::format("held: tick {}, she is at {:.2}, landed {}, grounded {}, rising {:.2} m/s", t,
                          std::array{h.body.position.x, h.body.position.y, h.body.position.z},
                          game::hero_mode(game) == game::kOnFoot, h.body.grounded, h.body.vertical_velocity));
    }
    if ((t + 1) % 60 == 0) {
      const auto& h = *game.scene.hero;
      log_line(
          kq::format("walk: {:.0} s at {:.1}, sea {} over her feet, {}", (t + 1) / 60.0,
                     std::array<float, 3>{h.body.position.x, h.body.position.y, h.body.position.z},
                     depth_text(game), h.swimming ? "swimming" : "on her feet"));
      if (swimmer) log_swimmer(game, *swimmer, (t + 1) / 60.0f);
    }
  }
  const auto& h = *game.scene.hero;
  const auto& combat = game.scene.combat;
  log_line(
      kq::format("player: {} from {:.2} to {:.2}, grounded {}, clip {}, upper {}, throwing {}, "
                 "grenade in hand {}, grenades "
                 "out {}, bashing {}",
                 gait_word(gait), std::array<float, 3>{from.x, from.y, from.z},
                 std::array<float, 3>{h.body.position.x, h.body.position.y, h.body.position.z},
                 h.body.grounded, combat.rifle_rounds.clip, h.action.clip, h.throwing,
                 combat.throw_pending, grenades_out(game), combat.bash_kind != combat::kNoBash));
  return {};
}


// The frame's HUD view; --pda wants her PDA drawn and --pause has the game's pause menu open.
HudView game_hud_view(game::Game& game, const LaunchOptions& o, float fov, float aspect,
                      bool loading = false) {
  HudView view = build_hud_snapshot(game, nullptr, fov, aspect);
  view.hud_input->pda_wanted = o.pda;
  view.hud_input->paused = o.pause;
  view.loading = loading;
  return view;
}

// The pause menu's results as the window would carry them out, from the HUD's pending ones.
void report_pause_results(const HudExchange* hud, std::span<const std::string> arguments) {
  const gamehud::HudLink* link = hud ? hud->hud_link() : nullptr;
  if (!link) return;
  const News& news = link->pending_state;
  const gamehud::HudUpdate& u = news.update;
  if (u.video) log_line(video_kept_line(*u.video, "pause"));
  if (u.settings)
    log_line(kq::format(
        "pause: settings kept: brightness {}, view distance {}, wide {}, subtitles {}",
        u.settings->brightness, u.settings->view_distance, u.settings->wide,
        u.settings->subtitles));
  if (news.unloading)
    log_line(kq::format("pause: Quit: the alpha would start again with {:?}",
                        restart_arguments(arguments)));
  log_line(kq::format("pause news: {:?}", news));
}

// The cheat window as --cheat-menu opens it: the catalogue of the game, at its page, over an
// opaque backdrop so that the picture shows the window alone.
CheatWindow cheat_menu_window(const game::Game& game, bool install_known, CheatTab page) {
  frontend::CheatCatalogueInputs in;
  if (game.scene.stream_world && game.scene.stream_world->world)
    in.tables = &game.scene.stream_world->world->tables;
  in.install_known = install_known;
  CheatWindow window = frontend::build_cheat_catalogue(in);
  window.tab = page;
  window.opaque_backdrop = true;
  return window;
}

GuiInput picture_input(std::uint32_t width, std::uint32_t height, double time) {
  GuiInput in;
  in.screen = GuiRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
  in.time = time;
  return in;
}

// The --pda-key list as the settling run presses it: a click stands as all bits set.
std::vector<std::uint32_t> settle_press_list(const LaunchOptions& o) {
  std::vector<std::uint32_t> presses;
  for (const std::int32_t key : o.pda_keys)
    presses.push_back(key < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(key));
  return presses;
}

// The first wait of the HUD's settling, and its press mode: one control after another.
constexpr double kHudFirstWait = 10.0;
constexpr std::uint32_t kPressesInTurn = 2, kNoPresses = 0;

}  // namespace

bool waiting_for_startup_layers(game::Game& game) {
  auto& probe = game.startup_probe;
  if (!probe.rx || probe.answer || probe.ended) return false;
  auto message = probe.rx->try_recv();
  if (message) {
    if (*message)
      probe.answer = std::move(**message);
    else
      probe.ended = true;
    return false;
  }
  if (message.error() == TryRecvError::Disconnected) {
    probe.ended = true;
    return false;
  }
  return true;
}

bool she_is_on_foot(const game::Game& game) {
  return game::hero_controlled(game) && !game::her_vehicle(game);
}

OffscreenDevices device_offscreen() {
  OffscreenDevices d;
  d.make_renderer = [](std::uint32_t w,
                       std::uint32_t h) -> std::expected<std::unique_ptr<FrameRenderer>, Error> {
    auto made = render_offscreen(w, h);
    if (!made) return std::unexpected(std::move(made.error()));
    return std::unique_ptr<FrameRenderer>(std::move(*made));
  };
  d.catalogue = catalogue::build_catalogue;
  d.clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return d;
}

std::expected<void, Error> run_offscreen(const Config& config, const LaunchOptions& o,
                                         const std::optional<engine::GameInstall>& install,
                                         const SceneChoice& scene, const std::filesystem::path& out,
                                         const OffscreenDevices& devices,
                                         std::span<const std::string> arguments) {
  const RunClock& clock = devices.clock;
  const double run_began = clock();
  // Two runs of one launch come out alike: loads come in one after another, each before the
  // tick after it started (with `Game::ticks_wait_for_loads`).
  scene::run_loaders_one_at_a_time(true);

  // 1. The renderer.
  const std::uint32_t width = config.window.width, height = config.window.height;
  auto made = devices.make_renderer(width, height);
  if (!made) return fail(std::move(made.error()));
  std::unique_ptr<FrameRenderer> renderer = std::move(*made);
  log_line(kq::format("adapter: {}", renderer->adapter_info()));

  // 2. The world.
  auto spawned = spawn_at_start(renderer->gpu(), config.world.sea_level, install, scene,
                                o.double_sided, o.mission, config.hero, devices.catalogue);
  if (!spawned) return fail(std::move(spawned.error()));
  std::optional<game::Game> held_game(std::move(*spawned));
  game::Game& game = *held_game;
  game.ticks_wait_for_loads = true;
  game.scene.props.take_in_all = true;
  game.scene.people.smarter_ai = config.enhanced.smarter_ai;
  for (const auto& name : o.guns)
    if (!game::equip_weapon_by_name(game.scene, name))
      log_line(kq::format("--gun {}: no hand weapon of that name in the templates", name));
  if (o.fly) game.camera_follows_hero = false;

  // 3. The first frame.
  const float fov = config.camera.fov;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  scene::update_scene(game.scene, kSpawnUpdateStep);
  if (auto e = stream_draw_present(*renderer, game, fov, aspect)) return fail(std::move(*e));

  if (game.scene.stream_world) {
    // 4. The load wait. Its caps count the game's time, which the ticks take: each tick waits
    // for the loads before it, so a busy machine steps as many ticks as a quiet one. The line
    // gives the seconds the wait took here.
    const double load_began = clock();
    const double load_began_in_game = game::game_seconds(game);
    while (load_wait_steps_on(LoadFacts{game.scene.stream_world->stats.pending, she_is_on_foot(game),
                                        she_has_landed(game),
                                        game::game_seconds(game) - load_began_in_game})) {
      if (auto e = tick_and_draw(*renderer, game, fov, aspect)) return fail(std::move(*e));
    }
    report_load_wait(game, clock() - load_began);

    // 5. The settle wait, its caps in the game's time too.
    const double settle_began = clock();
    const double settle_began_in_game = game::game_seconds(game);
    while (settle_wait_steps_on(settle_facts(game, game::game_seconds(game) - settle_began_in_game))) {
      if (auto e = tick_and_draw(*renderer, game, fov, aspect)) return fail(std::move(*e));
    }
    log_line(kq::format("props within reach {} after {:.1} s",
                        props::props_settled(game.scene.props) ? "loaded" : "still loading",
                        clock() - settle_began));
  }

  // 7. The frame measurement.
  if (auto e = measure_frames(*renderer, game, fov, aspect, clock)) return fail(std::move(*e));

  // 8. Props and people.
  log_line(
      kq::format("props: {}", combat::write_props_status(props::props_status(game.scene.props))));
  report_people(game, clock() - run_began);

  // 9. --spawns: the island's population spawners, the nearest to where she is first.
  if (o.spawns > 0) {
    const engine::Vec3 at = game::focus_point(game);
    std::span<const engine::Spawner> spawners;
    if (game.scene.stream_world && game.scene.stream_world->world)
      spawners = game.scene.stream_world->world->spawners;
    for (const std::string& line :
         spawn_report(spawners, game.scene.people.templates, {at.x, at.y, at.z}, o.spawns))
      log_line(line);
  }

  // With --host or --join the co-op check plays in place of the scenarios; its last picture is
  // the main one, and the run ends with it.
  if (o.coop) {
    const std::optional<Gait> gait =
        she_is_on_foot(game) && !o.fly ? o.gait : std::optional<Gait>();
    if (auto ran = testruns::run_coop_offscreen(*renderer, game, *o.coop, o.coop_seconds, gait, fov,
                                                aspect, out);
        !ran)
      return ran;
    log_line(kq::format("wrote {}", out.string()));
    held_game.reset();
    renderer.reset();
    return {};
  }

  // 10 to 13. The scenarios in their order, with the run's own steps between them.
  // The mission scenario runs before the views and keeps its session for them; the mission
  // look looks for the kept session when its turn comes.
  const bool mission_running = o.mission && install.has_value();
  const ScenarioConditions conditions{install.has_value(), she_is_on_foot(game),
                                      game.scene.hero.has_value(), mission_running};
  const std::vector<Scenario> scenarios = scenarios_to_run(o, conditions);
  // A scenario that is not built yet ends the run naming its option before any is played.
  for (const Scenario s : scenarios)
    if (!testruns::scenario_is_built(s)) return fail(not_built(scenario_option(s)));
  testruns::ScenarioInputs scenario_inputs{*renderer, game, fov, aspect, o, install, out, clock};
  const auto run_those = [&](auto&& taken) -> std::expected<void, Error> {
    for (const Scenario s : scenarios)
      if (taken(s))
        if (auto ran = testruns::run_scenario(s, scenario_inputs); !ran) return ran;
    return {};
  };
  if (auto ran = run_those([](Scenario s) { return s <= Scenario::Riders; }); !ran) return ran;
  if (o.old_fx) game.scene.particles.reset();
  if (o.no_fx) game.scene.fire_and_smoke = false;
  if (auto ran = run_those([](Scenario s) { return s == Scenario::Probe || s == Scenario::Mission; }); !ran)
    return ran;
  if (o.load) {
    game::SaveRecord record{o.load->player, o.load->vehicles, o.load->killed};
    if (!game::apply_save(game, std::move(record)))
      log_line("load: the save could not be put into this world");
  }
  if (o.save_to)
    save_now(game, scenario_inputs.mission ? &scenario_inputs.mission->session : nullptr, *o.save_to);
  if (auto ran = run_those([](Scenario s) { return s == Scenario::Gates; }); !ran) return ran;
  // 11. and 12. One of the runs with her on foot, or else her walk.
  if (auto ran = run_those(scenario_is_action); !ran) return ran;
  report_tick_lists(game);
  if (std::ranges::none_of(scenarios, scenario_is_action) && she_is_on_foot(game) && game.scene.hero)
    if (auto walked = walk_on_foot(game, o); !walked) return walked;
  // 13. The views look at her once her walk is done, with the weapons it gave her.
  if (auto ran = run_those(scenario_is_view); !ran) return ran;
  if (o.binoculars && game.scene.hero) {
    game.scene.hero->binoculars = true;
    game.scene.hero->binocular_level = std::clamp<std::uint8_t>(*o.binoculars, 1, 7);
  }

  // 13. --pda opens her PDA (the HUD draws it while the request wants it).
  if (o.pda) game.designator.pda_open = true;

  // 14. The HUD: the game's HUD thread with an install on the island unless --old-hud, the
  // loading picture, and the HUD run for its seconds with the --pda-key presses.
  std::optional<OverlayState> overlay(new_overlay_state());
  overlay->hud_reply_wait = kPictureHudWait;
  if (install && std::holds_alternative<SceneChoice::Island>(scene.v) && !o.old_hud)
    overlay->hud = start_game_hud(*install, game);
  if (auto loading = testruns::loading_screen_picture(install)) overlay->movie.emplace(std::move(*loading));
  // The overlay's own copy of the settings, and its windows: the program's own menus are open
  // for --pause and --cheat-menu.
  Config overlay_config = config;
  const bool menu_open = o.pause || o.cheat_menu.has_value();
  const bool windows_drawn = menu_open || o.loading_screen || o.loading_wipe;
  const OverlayWindows windows =
      windows_drawn ? overlay_window_set(*overlay, menu_open, overlay_config) : OverlayWindows{};
  if (o.pause)
    log_line(kq::format("pause: the monitor offers {} modes", display::list_display_modes().size()));
  const std::vector<std::uint32_t> presses = settle_press_list(o);
  HudView settled_view = game_hud_view(game, o, fov, aspect);
  // The prompt the picture's HUD offers her, as the window would show it.
  if (settled_view.prompt) log_line(kq::format("hud: prompt {:?}", settled_view.prompt->text));
  settle_hud(*overlay, settled_view, width, height, hud_seconds(o), presses,
             o.pda_clicks.size(), presses.empty() ? kNoPresses : kPressesInTurn, kHudFirstWait);
  if (o.pause) report_pause_results(overlay->hud.get(), arguments);
  // The HUD's clock is the game's: a wall-clock start would step the HUD's movies (the loading
  // screen's among them) by how fast the machine ran the run.
  double hud_time = game::game_seconds(game);
  const render::OverlayPainter paint = [&](const render::OverlayTarget& target) {
    paint_overlay(*overlay, target);
  };
  const auto hud_pass = [&](bool loading) {
    run_hud_overlay_pass(*overlay, OverlayInput{picture_input(width, height, hud_time)},
                         game_hud_view(game, o, fov, aspect, loading), windows);
  };

  // The toolkit lays a new window out in its first frame and shows it from the next: the pause
  // window gets that frame here, before the picture's pass.
  if (o.pause) hud_pass(false);

  // 15. and 16. The loading screen with its hint, and the wipe that takes it away.
  if ((o.loading_screen || o.loading_wipe) && overlay->movie) {
    auto& movie = *overlay->movie;
    const char* hint = o.loading_wipe ? "--loading-wipe" : "--loading-screen";
    const auto index = o.loading_wipe ? std::nullopt : loading_hint_index(kq::env_switch("KQ_LOADING_HINT"));
    if (index)
      movie.schedule.hint_cursor = *index;
    else
      movie.hints.assign(gamehud::loading_hint_count, hint);
  }
  if (o.loading_screen)
    for (std::uint32_t i = 0; i < loading_steps(*o.loading_screen); ++i) {
      hud_time += 1.0 / kLoadingStepsPerSecond;
      hud_pass(true);
    }
  if (o.loading_wipe) {
    const bool every = kq::env_switch("KQ_WIPE_EVERY").has_value();
    const std::uint32_t up = loading_steps(o.loading_wipe->first);
    const std::uint32_t down = loading_steps(o.loading_wipe->second.value_or(0));
    for (std::uint32_t i = 0; i < up + down; ++i) {
      hud_time += 1.0 / kLoadingStepsPerSecond;
      hud_pass(i < up);
      if (!every) continue;
      if (auto e = stream_draw_present(*renderer, game, fov, aspect, &paint)) return fail(std::move(*e));
      const std::filesystem::path frame = wipe_frame_picture(out, i + 1);
      if (auto e = write_picture(*renderer, frame)) return fail(std::move(*e));
    }
  }

  // 17. --cheat-menu: the cheat window at its page, ten HUD passes 0.1 s apart.
  if (o.cheat_menu) {
    CheatWindow window = cheat_menu_window(game, install.has_value(), *o.cheat_menu);
    log_line(kq::format("cheat menu: {}, the {} page", frontend::cheat_catalogue_summary(window),
                        cheat_tab_name(*o.cheat_menu)));
    overlay->cheat_window = std::move(window);
    for (int i = 0; i < 10; ++i) {
      hud_time += 0.1;
      hud_pass(false);
    }
  }

  // 18. The picture: one more HUD pass, then the frame with the overlay painted over it.
  hud_pass(o.loading_screen.has_value());
  if (auto e = stream_draw_present(*renderer, game, fov, aspect, &paint))
    return fail(std::move(*e));
  if (auto e = write_picture(*renderer, out)) return fail(std::move(*e));
  log_line(kq::format("wrote {}", out.string()));
  // The same frame again without the HUD's cover, for comparing the two.
  if (kq::env_switch("KQ_PAINT_AB") && overlay->hud) {
    if (auto* exchange = dynamic_cast<HudLinkExchange*>(overlay->hud.get()))
      exchange->cover_off = true;
    hud_time = 1.0;
    hud_pass(o.loading_screen.has_value());
    if (auto e = stream_draw_present(*renderer, game, fov, aspect, &paint))
      return fail(std::move(*e));
    const std::filesystem::path nocover = nocover_picture(out);
    if (auto e = write_picture(*renderer, nocover)) return fail(std::move(*e));
    log_line(kq::format("wrote {}", nocover.string()));
  }

  // 19. Released in order: the HUD link and the overlay, the game, then the renderer.
  overlay.reset();
  held_game.reset();
  renderer.reset();
  return {};
}

}  // namespace kq::alpha
