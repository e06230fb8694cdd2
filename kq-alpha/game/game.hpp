#pragma once
// The game state the world step advances: the scene record first (the streamed world, the
// hero and her combat record, the people, props and vehicles in play), then what the step and
// the action context keep between ticks: the cameras, the designator, traffic, destruction,
// the placed registry, the step's timers, counters and random state, and the tick's lists.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/effect_requests.hpp"
#include "kq-alpha/game/flying_records.hpp"
#include "kq-alpha/hijack/hero_hold.hpp"
#include "kq-alpha/hijack/hijack_game.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/player/raw_clips.hpp"
#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/props/destruction_state.hpp"
#include "kq-alpha/props/moving_props.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/traffic_game.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/atmosphere/atmosphere_regions.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::game {

// The xorshift state the soldiers' drops draw from at start (the golden ratio's bits).
inline constexpr std::uint64_t kDropSeed = 0x9E3779B97F4A7C15ull;

// The hero's modes as the step tells them apart.
inline constexpr std::uint8_t kOnFoot = 0, kLandingAtPoint = 1, kNoHeroPlaced = 2;

struct FreeCamera {
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;
  float pitch = 0;
  friend bool operator==(const FreeCamera&, const FreeCamera&) = default;
};

// A vehicle a save brought back that waits for its model: it is given its body there.
struct SavedSpot {
  std::uint32_t model_key = 0;
  float x = 0, y = 0, z = 0;
  float yaw = 0;
  bool wrecked = false;
  friend bool operator==(const SavedSpot&, const SavedSpot&) = default;
};

// The developer's count of the life around her, every `interval` seconds.
struct Census {
  float interval = 0;
  float total = 0;
  float since = 0;
  friend bool operator==(const Census&, const Census&) = default;
};

// A flying object that reached its target this tick, as the effects phase blows it up.
inline constexpr std::uint32_t kArrivalHasEntity = 1, kArrivalsEnd = 2;
struct OrdnanceArrival {
  std::uint32_t tag = 0;
  std::uint32_t entity = 0;
  std::uint32_t word = 0;
  engine::Vec3 point{0, 0, 0};
  friend bool operator==(const OrdnanceArrival&, const OrdnanceArrival&) = default;
};

// Cash and fuel she walked over this tick, for the mission session to credit.
struct CashTaken {
  std::uint32_t cash = 0;
  std::uint32_t fuel = 0;
  friend bool operator==(const CashTaken&, const CashTaken&) = default;
};

// What the action context offers her to use, by guid, with its prompt text.
struct OfferedContext {
  std::uint32_t guid = 0;
  std::string text;
  friend bool operator==(const OfferedContext&, const OfferedContext&) = default;
};

// The scripts' camera shot of the kind that looks from an eye point at a target point; the
// mission side fills the slot while the shot runs.
struct CameraShot {
  engine::Vec3 eye{0, 0, 0};
  engine::Vec3 target{0, 0, 0};
  friend bool operator==(const CameraShot&, const CameraShot&) = default;
};

struct CameraShake {
  float amplitude = 0;
  float remaining = 0;  // seconds
  friend bool operator==(const CameraShake&, const CameraShake&) = default;
};

// The island's default atmosphere and its regions' settings.
struct AtmosphereSet {
  engine::Atmosphere island_default;
  std::vector<engine::AtmosphereRegion> regions;
};

// Counts of what the bounded tick lists dropped because nobody took them in time.
struct TickListDrops {
  std::uint64_t effect_requests = 0;
  std::uint64_t hero_reactions = 0;
  std::uint64_t person_events = 0;
  std::uint64_t builtin_cues = 0;  // cues naming an effect the effects phase has no entity for
  std::uint64_t non_finite_cues = 0;
  std::uint64_t refused_strikes = 0;  // landing strikes of no known kind or at no finite point
  friend bool operator==(const TickListDrops&, const TickListDrops&) = default;
};

struct Game {
  scene::SceneState scene;

  // Cameras and who holds her controls.
  bool camera_follows_hero = true;
  bool scripts_hold_controls = false;
  FreeCamera free_camera = {};
  std::optional<engine::Vec3> vehicle_camera_target = {};

  // The action context's offers and the view the frame blends.
  std::optional<OfferedContext> offered_context = {};
  std::optional<std::uint32_t> taken_context = {};
  std::set<std::uint32_t> hidden_model_keys = {};
  std::set<std::uint32_t> blocked_vehicle_guids = {};
  CameraShake camera_shake = {};
  std::optional<CameraShot> camera_shot = {};  // none: no shot, or one that keeps her camera
  engine::AtmosphereBlend atmosphere = {};
  std::optional<AtmosphereSet> atmosphere_set = {};  // none: the world has no atmosphere regions
  double brightness = 50.0;                          // 0 to 100
  bool shadows = true;
  float fov = 60.0f;  // degrees
  float aspect = 16.0f / 9.0f;

  // The designator with its state and PDA flag; its lists hold the tick's landings and the
  // interface cues the mission session reads after the step.
  player::Designator designator = {};
  bool designator_up = false;
  float previous_health = 100.0f;
  float vehicle_throttle = 0;  // the forward axis she gives the vehicle she drives
  // The key in the props state of the emplaced gun she mans (the gun itself is in her record).
  std::optional<std::uint32_t> manned_gun_prop = {};

  // The hijack module's record: the hijack in progress, its table and its caches; what it
  // shares with the rest of the tick (her seat drawing, prop seats, flags and the pad's shake);
  // and the camera it holds on the scene while a hijack runs.
  hijack::HijackState hijack = {};
  hijack::HijackGame hijack_game = {};
  hijack::CameraOverride hijack_camera = {};

  // Traffic, scripted routes and the props that move.
  traffic::RoadTraffic road_traffic = {};
  traffic::SpawnerTraffic spawner_traffic = {};
  traffic::VehicleRoutes vehicle_routes = {};
  props::MovingProps moving_props = {};
  // The prop worker's description of the props; none while no prop data is loaded.
  std::optional<props::PropWorkerConfig> prop_source = {};
  destruct::DestructionState destruction = {};
  // The destroyed placed objects already handed to the destruction links.
  std::unordered_set<std::uint32_t> linked_objects = {};
  player::RawClipTracks timed_events = {};
  EffectCache effect_cache = {};

  // The start-up layers probe and the layers the scripts loaded at start (none before its
  // answer, or when it ended without one: every static layer counts).
  scene::StartUpProbe startup_probe = {};
  bool startup_layers_taken = false;
  traffic::LayersIn startup_layers = {};

  // The people count of the population zone she is in, for the people's spawner (0 outside
  // every zone).
  std::uint32_t zone_people = 0;

  // The step's own clocks and counters. `ticks` counts the world steps taken: the game's time
  // is that many tick steps, and the frames are drawn at it.
  std::uint64_t ticks = 0;
  // Set by the picture runs: each world step, and each frame's streaming (which takes the
  // streaming loader's and the prop builders' results and asks for more), first waits until
  // every load started before it has queued its result, so that what loads comes in at the
  // same tick in every run however fast the threads are. The window never waits.
  bool ticks_wait_for_loads = false;
  float hud_countdown = 0;
  std::optional<float> arrival_clock = {};
  float island_vehicle_timer = 0;
  float parking_timer = 0;
  std::uint32_t parking_attempts = 0;
  float boat_spray_timer = 0;
  float placed_objects_timer = 0;
  std::uint32_t drop_counter = 0;  // wrapping
  std::array<std::uint32_t, 2> drop_random{static_cast<std::uint32_t>(kDropSeed),
                                           static_cast<std::uint32_t>(kDropSeed >> 32)};
  std::optional<Census> census = {};
  // Her grapple line; `reached_entrance` is set when it pulled her to the entrance.
  GrappleRecord grapple = {};
  bool reached_entrance = false;

  // Island vehicles chosen (never asked for twice) and those the scripts mark.
  std::unordered_set<std::uint32_t> chosen_island_vehicles = {};
  std::set<std::uint32_t> marked_island_vehicles = {};
  std::vector<SavedSpot> saved_spots = {};
  std::uint32_t vehicles_parked_near = 0;

  // Placed pickups, crates and guns by their key in the props state, with the pickup key
  // counter the drops share; the pickups reported as left lying.
  destruct::PlacedCrates placed = {};
  std::set<std::pair<std::uint32_t, std::uint32_t>> logged_pickups = {};

  // The tick's lists.
  // The aircraft and ordnance in flight; their arrivals and impacts stay listed until the
  // mission session takes them for the scripts.
  FlyingObjects flying = {};
  std::vector<EffectRequest> effect_requests = {};
  std::vector<CashTaken> cash_taken = {};
  // Her reactions (the combat step's event codes: a kill, a wreck, hurt, down) for her voice,
  // taken whole by the frame's sounds each tick.
  std::vector<std::uint8_t> hero_reactions = {};
  // The people's script events ("DamagePerson", "DestroyPerson"), taken whole by the mission
  // side for the scripts' event queue.
  std::vector<npc::PersonEvent> person_events = {};
  // What the world step took this tick that the scripts hear of after it: the props destroyed
  // (the ones their links brought down too) and the blasts' centres. A tick's lists replace the
  // last tick's, so they never grow without a session to take them.
  std::vector<std::uint32_t> props_destroyed_this_tick = {};
  std::vector<engine::Vec3> blasts_this_tick = {};
  // What each bounded list of the tick dropped since the start; each list's first drop is
  // logged once.
  TickListDrops list_drops = {};
};

inline constexpr double kTicksPerSecond = 60.0;

// The game's time in seconds: the ticks taken times the tick step.
inline double game_seconds(const Game& game) {
  return static_cast<double>(game.ticks) / kTicksPerSecond;
}

// The game around a scene record: every field at its start value; the camera follows her
// when a hero is placed.
Game game_from_scene(scene::SceneState scene);

// A hijack is in progress: she is taking a vehicle from its crew.
bool hijacking(const Game& game);

// 0 on foot, 1 while she waits to land at her spawn point, 2 when no hero is placed.
std::uint8_t hero_mode(const Game& game);

// Her position while the camera follows her and a hero is placed, else the free camera's:
// streaming, the atmosphere and the simulation range centre on it.
engine::Vec3 focus_point(const Game& game);

}  // namespace kq::alpha::game
