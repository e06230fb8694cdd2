#pragma once
// The record of the running world that the scene set-up, the world step, the streaming update
// and the draw share: the streamed world, the opened archive, the render cache, the hero and
// the people, the vehicles in play, the props, the air deliveries, the particles and the
// loader channels. `Game` holds it as its first member and takes it whole at world spawn.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/loading/scene_load.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/props/explosive_props.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-alpha/scene/model_scene.hpp"
#include "kq-alpha/scene/particle_setup.hpp"
#include "kq-alpha/scene/partner_hero.hpp"
#include "kq-alpha/scene/rider_figure.hpp"
#include "kq-alpha/scene/scene_resources.hpp"
#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-alpha/traffic/weapon_holding.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/templates/weapon_template.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

// One falling chunk of a wreck.
struct WreckChunk {
  std::uint32_t model = 0;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> velocity{0, 0, 0};
  std::array<float, 3> spin_axis{0, 1, 0};
  float spin_angle = 0;
  float spin_rate = 5.0f;
  float age = 0;
  float lifetime = 0;
};

struct SceneState {
  std::array<std::optional<std::uint32_t>, 2> item_grip_bones = {};
  std::array<std::optional<std::uint32_t>, 4> hand_grip_bones = {};
  std::map<std::uint32_t, engine::WeaponTemplate> weapons_by_guid = {};
  // The nine hand-weapon slots (in `traffic::kWeaponSlotNames` order) and the weapon models
  // by key, posed on the hero's skeleton as they arrive.
  traffic::WeaponHolding weapon_models = {};
  // The air deliveries with the supply store their models and crates draw from; its flights'
  // model requests are what the streaming update hands to loaders.
  traffic::DeliveryState flights = {};
  std::optional<engine::StreamWorld> stream_world = {};
  // The island's exploding props and the game's own copies of two of the World's tables.
  std::vector<ExplosiveProp> explosives = {};
  engine::EntityMap<engine::PlacedObject> placed_copy = {};
  engine::EntityMap<std::string> names_copy = {};
  std::optional<Figure> people_rig = {};
  // The scene keeps its own sending end, so the channel never reports disconnection.
  Sender<SceneLoad> scene_tx;
  Receiver<SceneLoad> scene_rx;
  std::optional<engine::GameInstall> loader_context = {};
  std::shared_ptr<engine::AssetStore> asset_store = {};
  std::optional<ParticleSystem> particles = {};
  // Off: neither the particles nor the fire and smoke spheres are drawn (a launch switch).
  bool fire_and_smoke = true;
  // Person models that failed or do not fit, by model key: not asked for again.
  std::map<std::uint32_t, std::string> left_out_people = {};
  // The crews the mission session gives its vehicles, by guid, and its wrecked vehicles' keys.
  std::map<std::uint32_t, std::vector<CrewEntry>> crews_by_guid = {};
  std::set<std::uint32_t> wrecked_vehicles = {};
  // The mission vehicles whose load failed since the mission side last took them, by guid.
  std::vector<std::uint32_t> failed_mission_vehicles = {};
  // A key without a model is loading; it is not asked for again.
  std::map<std::uint32_t, std::optional<engine::RenderModel>> chunk_models = {};
  std::optional<std::uint32_t> model_override = {};
  props::PropsState props = {};
  std::vector<std::uint32_t> destroyed = {};
  std::optional<player::HeroCharacter> hero = {};
  // Her combat record: weapons, rounds, health, and the tick's projectiles and running effects.
  combat::HeroCombat combat = combat::new_combat_state();
  std::optional<PartnerHero> partner = {};
  // The catalogue's thread, joined when the scene goes. It stands before the receiver so that
  // the receiver goes first and the thread ends at its next send.
  JoinedLoader catalogue_thread = {};
  // The catalogue thread's receiving end while a catalogue is on its way or unread.
  std::optional<Receiver<SceneLoad>> island_loads = {};
  // Clear in a mission: the catalogue then parks none of its vehicles.
  bool parking = true;
  engine::RenderCache render_cache = {};
  // The people in play, their templates and their behaviour's tuning and random state.
  npc::PeopleState people = {};
  // Where the camera starts: the island set-up and the model scene set it.
  StartView view = {{0, 2, 6}, {0, 1, 0}};
  std::vector<std::pair<std::uint32_t, std::string>> pending_person_loads = {};
  std::vector<ModelSceneEntry> model_figures = {};
  std::vector<traffic::VehicleInPlay> vehicles = {};
  // The people seated in vehicles and on props, as the hijack step last posed them.
  std::vector<RiderFigure> riders = {};
  std::vector<WreckChunk> chunks = {};
  std::optional<CatalogueLists> catalogue_tables = {};
  GroundGrid ground = {};
  UnitSphere sphere = {};
  Hero hero_choice = Hero::Rosalyn;
  // Whether the draw has said once that a person's template index or a carried vehicle's
  // index lay outside its list.
  std::array<bool, 2> draw_faults_logged{};
};


// The empty record with its ground grid, unit sphere and their nine materials made on the
// renderer, in that order; a renderer error is returned and no record is kept.
std::expected<SceneState, Error> new_scene_state(render::Gpu& gpu);

// Opens the install's main archive into the record, replacing any store it held; on failure
// the record is unchanged and the error says "opening " and the archive's path.
std::expected<void, Error> open_install_archive(SceneState& scene,
                                                const engine::GameInstall& install);

}  // namespace kq::alpha::scene
