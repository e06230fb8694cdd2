#pragma once
// A small but whole install written in code: "data/vz.wad" with a global component database,
// a static layer and a town block holding two layers, a road with a junction and a traffic
// zone, spawners, people and a start point, two tree species, one terrain cell and the model
// names they use, and the default hero's model. Tests of the world build, streaming, the scene and
// the launches share it; the options only add what one of them needs (a broken block, generated
// objects).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

struct SmallIslandOptions {
  bool global_database = true;
  bool trees = true;
  // The town block's directory claims more entries than it holds, so it does not parse.
  bool broken_town_block = false;
  // Placed objects with a ModelName added to the static layer, on a 100-unit grid.
  std::uint32_t generated_objects = 0;
  // Road segments added as roads of up to ten segments each, in the generated layer.
  std::uint32_t generated_road_segments = 0;
  // Her model (and its clip), under the name the install keeps the heroes' default model by.
  bool hero_model = true;
  // The barrel template is recorded as "global_barrel", one of the props that explode, and
  // one more barrel stands in the static layer near the usual spawn.
  bool barrels_explode = false;
  // Blocks added after the island's own as they stand (a test's mission scripts, say).
  std::vector<WadBlockSpec> extra_blocks;
  // Two crate stacks, a prop template with a physics record (80 kg), stand in the static layer
  // beside the usual spawn, for the props check.
  bool crate_stacks = false;
  // A drivable car parked beside her: its model (a box body on four wheels) carries a texture
  // named as the catalogue finds cars by, so the catalogue parks it; its template
  // "civ_veh_car" in the global database has one hijack entrance (2 m reach) whose hijack
  // script completes the hijack as soon as it starts; "civ_driver", a human template on her
  // model, is a crewman the hijack scripts can spawn (no loader brings him into play, so a
  // run's wait for him runs out). The template is labelled "Car", as the scripts and the HUD's
  // kind table know it.
  bool parked_car = false;
  // With parked_car: the car's front left wheel is a part of its model whose state
  // small_island::kCarHiddenState shows nothing, and the car template's state parameters name
  // that pair, so the hijack data hides the wheel on every such car in play.
  bool car_hidden_part = false;
  // With parked_car: the car's armour class (1 to 4) in its "ObjectHint" class (and a row of
  // the car physics class, so that the world reads the template's own classes), which she
  // takes on for the people while she sits in it.
  std::optional<std::uint8_t> car_armor;
  // The gatehouse layer (small_island::kGatehouseLayer, island_fights.hpp): a gate of the
  // gates' template at (200, 7, 230) that collapses into two loose halves, and a crate 60%
  // inside its box, put up in play by a boot script that loads the layer (left out when an
  // extra block brings a boot script of its own). With the boot script the start-up layers are
  // the ones it loads: the island's static layer is not among them, so its people don't stand.
  bool gatehouse = false;
  // The barracks layer (small_island::kBarracksLayer, island_fights.hpp): "Vz Soldier 1", a
  // soldier hostile to her on her model, standing at (240, 7, 200), brought in by the same boot
  // script. With him her model gets a right hand (kHeroRightHand) and the island its one weapon
  // template, "Fixture Rifle" (island_fights.hpp), with its reserve and class.
  bool fighting_soldier = false;
  // The watch house (small_island::kWatchHouse, island_fights.hpp): a building of the static
  // layer at (230, 7, 240) whose template "Watch House" has 100 health and a collapse.
  bool collapsing_building = false;
  // With parked_car: "Car Spawner", 30 m past the usual spawn, orders the car template along
  // its three-point route; the world then knows the template as a car crewed by "civ_driver"
  // in "seat_driver" and "civ_rider" (a human on her model too) in "seat_front_right", and
  // the island carries the seat tables that sit them in it playing her standing clip.
  bool car_traffic = false;
  // With car_traffic: "civ_veh_car (Full)" (small_island::kCrewedCar), a second car template on
  // the car's model whose rider rows seat "civ_driver" in "seat_driver" and "civ_rider" in
  // "seat_front_right", so that the scripts spawn it with its driver and its crew; its seats
  // are the car's.
  bool crewed_car = false;
  // With car_traffic: "Hill Road" (small_island::kHillRoad), a second road of the coast road's
  // lanes, and "Traffic Zone" (small_island::kTrafficZone), a zone of priority 2 around her
  // start and that road that wants three vehicles of the car traffic's list, so that road
  // traffic orders cars onto the road's points 140 to 320 m from her start. A zone counts only
  // in a layer the start-up loads, so a boot script loads the static layer and "car_traffic"
  // (with the gatehouse or the soldier, their boot script loads these too).
  bool road_traffic = false;
  // The front end's archive (small_island_shell.hpp) with its English strings, and the loading
  // archive beside it, so that the loading screen opens.
  bool loading_screen = false;
  // The island's game sounds (island_sounds.hpp, written beside the archive), with
  // small_island::kSoundRegion, a region over the whole island whose ambience is the ambience
  // table's cue (which may be left out, so that a run can hear the other sounds alone), and
  // the foley sound "step" that the people's walk names in the "fol_shared" bank.
  bool sounds = false;
  bool sound_region = true;
  // With parked_car: the car's hijack script module in place of the kit's (a module defining
  // StartHijack(her, crewman, direction, car)), and the car's model carries one more node,
  // small_island::kCarHardpointName at small_island::kCarHardpoint in its own frame, whose
  // point the hijack host records when it spawns the car for the scripts.
  std::optional<std::string> car_hijack_script;
  // Her gaits beside her standing clip in her model's block: a walk (1.5 m/s), a run (5 m/s)
  // and a sprint (6.5 m/s) straight ahead, each naming the foley sound "step" once a loop, so
  // that her steps are heard when the island has its sounds.
  bool hero_gaits = false;
  // With sounds and parked_car: the parked car's engine bank (small_island::kCarEngineBank,
  // the bank of a car named for no other) and her Vehicle line in her voice set.
  bool car_sounds = false;
  // With sounds: the delivery aircraft's fallback engine bank (small_island::kRotorBank).
  bool rotor_sounds = false;
  // With parked_car: one of the island's own parked vehicles, small_island::kIslandCar, a
  // "civ_veh_car" standing 12 m in front of the usual spawn in the layer "parked_cars"
  // (small_island::kParkedCarsLayer), which the boot script loads as it loads the gatehouse's;
  // the world's name table then knows the template as a car, and the world step takes the car
  // into play by itself.
  bool island_car = false;
  // With fighting_soldier: the fixture rifle lies in the barracks layer as a pickup
  // (small_island::kRiflePickup, its template a "Pickup" of 1.5 m reach) a metre from the
  // usual spawn, so that she stands within its reach.
  bool rifle_pickup = false;
  // With parked_car: the vehicle animation tables give a clip named "crewman_sit_loop"
  // (small_island::kCrewmanLoop, her standing clip under its own name and block) to anyone in
  // the car's seats who is in the state "InVehicle" with the action
  // small_island::kCrewmanLoopAction, and the car template names its animation set, so that a
  // hijack script's crewman plays it; with fighting_soldier his template can be the soldier's.
  bool crewman_loop = false;
  // The terrain cell's ground goes on past its east edge as a shore: from x 400 it drops 60 m
  // over 20 m to a flat seabed (small_island::kShoreFoot) that runs on to x 600, under the
  // default sea, so that water out of a person's depth lies over ground a ray finds.
  bool shore = false;
  // The launchers' models (island_launchers.hpp), so that the rocket launcher and the grenade
  // launcher she carries are drawn; her model gets its right hand (kHeroRightHand) to hold
  // them.
  bool launcher_models = false;
  // The bomber (island_bomber.hpp): "V22 (Driver)", the tilt-rotor aircraft the program builds
  // in code, which the scripts can spawn for her to drive, and "Dumb Bomb Projectile", the
  // bomb its bomb bay drops.
  bool bomber = false;
  // small_island::kSkyRegion, "Island Sky": an atmosphere region of the static layer over the
  // whole island with two settings, small_island::kSkyClear (shown first) and kSkyStorm, that
  // the scripts can switch between.
  bool atmosphere_region = false;
  // With fighting_soldier: his template links a weapon of its own, "Fixture SMG"
  // (small_island::kFixtureSmg, island_fights.hpp), an automatic weapon whose round does
  // kFixtureSmgDamage of the "Bullet" class: his walker record's weapon record, while his
  // template still carries no gun. The damage modifiers then also hold a "Hero" row (1.0 for
  // "Bullet"), so that his rounds hurt her by their own damage. Not with bomber (both bring
  // the rounds' physics).
  bool soldier_own_weapon = false;
  // The boat (island_boat.hpp): "Patrol Boat", a boat template on the island's boat model,
  // which the scripts can spawn at small_island::kBoatMooring (on the water, with shore) and
  // seat her in.
  bool boat = false;
  // With gatehouse: the state layer "lookout" (island_boat.hpp), a crate high over the usual
  // spawn, which the scripts load and unload.
  bool lookout = false;
  // Her model's item-grip bones: the right hand (kHeroRightHand), the left hand
  // (kHeroLeftHand) and the first grip bone (kHeroGripBone) under the right hand, so that the
  // weapon in her hands is drawn there.
  bool hand_grips = false;
  // A gun she can man (island_emplaced.hpp): "Gun Post 1" (small_island::kGunPost) 4 m north of
  // the usual spawn in the layer "gun_post" (small_island::kGunPostLayer), which the scripts
  // load, its weapon "Fixture Mounted Gun" on a model with a
  // barrel tip and a second barrel point, so that the gun vents at its breech, and its shots'
  // muzzle and breech effects. Not with fighting_soldier (both bring the weapons' base table).
  bool emplaced_gun = false;
  // The guerillas' camp (small_island::kGuerillaCampLayer, island_fights.hpp): "Guerilla
  // Soldier 1" and "Guerilla Soldier 2", people of the guerillas (their faction read from their
  // names, as a unit's is) on a human template of their own with an AI block, standing a few
  // metres east of the beach flag the mission tests place at (212, 7, 200), the first the nearer.
  // The boot script loads the layer as it loads the barracks.
  bool guerilla_camp = false;
  // A prop that seats a soldier (island_sentry.hpp): "Sentry Post 1" (small_island::kSentryPost)
  // 8 m north of the usual spawn in the layer "sentry_post" (small_island::kSentryLayer), which
  // the scripts load. Its template's "Rider" row seats "fixture_sentry", a human on her model,
  // in "seat_gunner"; the template's animation set and seat link put him at a node of the
  // post's model, and the seat tables give him her standing clip there. Not with car_traffic
  // or crewman_loop (both bring the seat tables and the car's animation set).
  bool sentry_post = false;
};

// The names and ids the island holds, for the tests that check what the build made of them.
namespace small_island {

inline constexpr std::uint32_t kGlobalDatabaseType = 0x5647C35D;
inline constexpr std::uint32_t kModifierKeyType = 0xDE982D61;
inline constexpr std::uint32_t kTerrainMeshType = 0x7C569307;

// Templates of the global database.
inline constexpr std::uint32_t kPalm = 0x100;      // "Palm", a tree species with a model
inline constexpr std::uint32_t kShrub = 0x102;     // "Shrub", a tree species without one
inline constexpr std::uint32_t kVillager = 0x110;  // "Villager", human with a model
inline constexpr std::uint32_t kJeep = 0x120;      // "Jeep", a car
inline constexpr std::uint32_t kPeople = 0x140;    // the population list: villager and jeep
inline constexpr std::uint32_t kCoastRoad = 0x150; // "Coast Road", with lane data
inline constexpr std::uint32_t kBarrel = 0x160;    // "Barrel", a prop with a model
inline constexpr std::uint32_t kCrateStack = 0x180;  // "Crate Stack", barrel_model, _PropPhysics mass 80
inline constexpr std::uint32_t kCar = 0x190;           // "civ_veh_car", kCarModel, with parked_car
inline constexpr std::uint32_t kCarEntrance = 0x191;   // its entrance's parameters
inline constexpr std::uint32_t kCarHijackScript = 0x5c1;  // the entrance's hijack script module
inline constexpr std::uint32_t kCarDriver = 0x192;     // "civ_driver", a human on her model, with parked_car
inline constexpr std::uint32_t kCarRider = 0x193;      // "civ_rider", a human on her model, with car_traffic
inline constexpr std::uint32_t kHeroineTemplate = 0x1F0;  // "Lyn", her template, labelled Hero and Female
inline constexpr std::uint32_t kCarList = 0x194;       // "Car Traffic", the population list: the car
inline constexpr std::uint32_t kCrewedCar = 0x195;     // kCrewedCarName, with crewed_car
inline constexpr const char* kCrewedCarName = "civ_veh_car (Full)";

// The static layer ("island_static").
inline constexpr std::uint32_t kRock = 0x1000;        // ModelName rock_model
inline constexpr std::uint32_t kCampStart = 0x1001;   // "Camp01_Start1"
// The starts the game begins at, on land beside the usual spawn, facing +z: "PmcCon001_Start1"
// (the island's own start) and "VzaCon001_Start1" (the whole game's, with the missions).
inline constexpr std::uint32_t kPmcStart = 0x1007;
inline constexpr std::uint32_t kVzaStart = 0x1008;
inline constexpr std::array<float, 3> kStartAt{196, 7, 196};
inline constexpr std::uint32_t kStaticVillager = 0x1002;  // "Villager 2"
inline constexpr std::uint32_t kStaticJeep = 0x1003;  // "Jeep"
inline constexpr std::uint32_t kBarrelTest = 0x1005;  // "Barrel test"
inline constexpr std::uint32_t kMystery = 0x1006;     // "Mystery", no entry, no asset
inline constexpr std::uint32_t kRoad = 0x1010;        // (0, 0, 0) to (200, 0, 0), 12 wide
inline constexpr std::uint32_t kJunction = 0x1020;
inline constexpr std::uint32_t kZone = 0x1030;        // "Harbour Zone", the square +-1000
inline constexpr std::uint32_t kSpawner = 0x1040;     // "Spawner 1", list kPeople
inline constexpr std::uint32_t kPatroller = 0x1050;   // a villager patrolling kPatrolPath
inline constexpr std::uint32_t kPatrolPath = 0x1060;  // at (10, 0, 10): points (0,0,0), (5,0,0)
inline constexpr std::uint32_t kStaticBarrel = 0x1070;  // template kBarrel at (215, 7, 200), with barrels_explode
inline constexpr std::uint32_t kCrateStackA = 0x1080;  // template kCrateStack at (206, 0, 200), with crate_stacks
inline constexpr std::uint32_t kCrateStackB = 0x1081;  // at (200, 0, 207)
inline constexpr std::uint32_t kSoundRegion = 0x10A0;  // "Island Ambience", with sounds
inline constexpr std::uint32_t kCarSpawner = 0x1090;  // "Car Spawner" at (190, 0, 230), list kCarList, in "car_traffic"
// In "car_traffic", with road_traffic: the road runs from (380, 0, 0) to (380, 0, 380) in
// points 38 m apart; the zone is the square (100, -20) to (420, 400).
inline constexpr std::uint32_t kHillRoad = 0x10B0;
inline constexpr std::uint32_t kTrafficZone = 0x10B1;
inline constexpr std::uint32_t kSkyRegion = 0x10C0;  // "Island Sky", with atmosphere_region
inline constexpr const char* kSkyClear = "Clear";
inline constexpr const char* kSkyStorm = "Storm";
inline constexpr std::uint32_t kFirstGenerated = 0x100000;

// The town block: layers "town" and "town_props" (both rows of the asset table name it),
// a text member, and a Layer row that does not parse.
inline constexpr std::uint32_t kTownBarrel = 0x2000;   // template kBarrel, linked with kSunkBarrel
inline constexpr std::uint32_t kTownJeep = 0x2001;     // "Jeep"
inline constexpr std::uint32_t kSunkBarrel = 0x2002;   // y = -1000.5: skipped
inline constexpr std::uint32_t kDeepBarrel = 0x2003;   // y = -1000: placed
inline constexpr std::uint32_t kTownVillager = 0x2004; // template kVillager, no classes
inline constexpr std::uint32_t kMusicBox = 0x2005;     // a music source
inline constexpr std::uint32_t kCellMarker = 0x2006;   // TerrainObject of the cell
inline constexpr std::uint32_t kPropRock = 0x2100;     // in "town_props"

inline constexpr NameHash kStaticLayer = hash_name("island_static");
inline constexpr NameHash kTownLayer = hash_name("town");
inline constexpr NameHash kTownPropsLayer = hash_name("town_props");
inline constexpr NameHash kGeneratedLayer = hash_name("generated");
// With island_car: the layer "parked_cars" and its car, "civ_veh_car" facing +z.
inline constexpr NameHash kParkedCarsLayer = hash_name("parked_cars");
inline constexpr std::uint32_t kIslandCar = 0x3200;
inline constexpr std::array<float, 3> kIslandCarAt{206, 7, 212};
inline constexpr std::uint32_t kRiflePickup = 0x3102;  // "Rifle Pickup" at kRiflePickupAt, with rifle_pickup
inline constexpr std::array<float, 3> kRiflePickupAt{201, 7, 200};
inline constexpr NameHash kCell = hash_name("cell_0_0");
// With shore: the foot of the shore's drop, in the cell's own frame (x, height), and where the
// seabed ends.
inline constexpr std::array<float, 2> kShoreFoot{420, -60};
inline constexpr float kSeabedEnd = 600;
inline constexpr NameHash kRockModel = hash_name("rock_model");
inline constexpr NameHash kPalmModel = hash_name("palm_model");
inline constexpr NameHash kVillagerModel = hash_name("villager_model");
inline constexpr NameHash kJeepModel = hash_name("jeep_model");
inline constexpr NameHash kBarrelModel = hash_name("barrel_model");
inline constexpr NameHash kFoliage = hash_name("island_trees");
// The parked car's model and its texture, whose stored name is "civ_veh_car".
inline constexpr NameHash kCarModel = hash_name("civ_car_model");
inline constexpr NameHash kCarTexture = hash_name("civ_veh_car");
// The node a car_hijack_script finds on the car's model, and its point in the car's frame.
inline constexpr std::string_view kCarHardpointName = "hardpoint_door";
inline constexpr std::array<float, 3> kCarHardpoint{1.0f, 0.9f, 0.5f};
// With car_hidden_part: the car model's front left wheel node (index 3) and its part state.
inline constexpr NameHash kCarHiddenWheel = 0x2003;
inline constexpr NameHash kCarHiddenState = hash_name("hijack_hidden");

// Two vehicle models: a boat with a textured hull and a propeller node, and a truck with no
// wheels (so no car rig can be built from it).
inline constexpr NameHash kBoatModel = hash_name("patrol_boat_model");
inline constexpr NameHash kBoatTexture = hash_name("boat_hull_texture");
inline constexpr NameHash kTruckModel = hash_name("truck_model");
// A person model with a three-bone skeleton (root, spine, head) and two clips of its bones:
// "soldier_walk" travels 1.5 m in its 1 s, "soldier_idle" stands; the walk fires one sound
// event ("step", "Sound_Step") and one other ("step", "footfx").
inline constexpr NameHash kSoldierModel = hash_name("soldier_model");
inline constexpr NameHash kSoldierRoot = hash_name("bone_root");
inline constexpr NameHash kSoldierSpine = hash_name("bone_spine");
inline constexpr NameHash kSoldierHead = hash_name("bone_head");
inline constexpr NameHash kSoldierWalk = hash_name("soldier_walk");
inline constexpr NameHash kSoldierIdle = hash_name("soldier_idle");
// The default hero's model, under the hash the game keeps it by: a closed box 0.5 m wide,
// 1.8 m tall and 0.3 m deep standing on her root bone, with her pelvis bone 1 m up and one
// standing clip ("hero_idle") in its block; drawn opaque in a plain red texture.
inline constexpr NameHash kHeroModel = 0x15d89832;
inline constexpr NameHash kHeroTexture = hash_name("hero_red_texture");
inline constexpr NameHash kHeroRoot = hash_name("hero_root");
inline constexpr NameHash kHeroPelvis = hash_name("hero_pelvis");
inline constexpr NameHash kHeroLeftHand = 0xeb6f1b2d;   // with hand_grips
inline constexpr NameHash kHeroGripBone = 0xf450ed0d;   // with hand_grips: under her right hand
inline constexpr NameHash kHeroRightHand = 0xd34f7713;  // with fighting_soldier: her right hand
inline constexpr NameHash kHeroIdle = hash_name("hero_idle");
// With crewman_loop: the crewman's looping clip and the action that plays it.
inline constexpr NameHash kCrewmanLoop = hash_name("crewman_sit_loop");
inline constexpr const char* kCrewmanLoopAction = "ActionHijackHijackeeBLoopA";
// With hero_gaits: her walk, run and sprint, the root travelling along +z.
inline constexpr NameHash kHeroWalk = hash_name("hero_walk");
inline constexpr NameHash kHeroRun = hash_name("hero_run");
inline constexpr NameHash kHeroSprint = hash_name("hero_sprint");
// Sounds: the "ui_hud" cue table (file id kUiHud, one cue of two items) and wavebank (two
// mono sounds of 4 and 2 samples at 22050 Hz), and the "fol_shared" wavebank (one stereo
// sound of 3 frames at 44100 Hz). No "music" or "ambience" table.
inline constexpr NameHash kUiHud = hash_name("ui_hud");
inline constexpr NameHash kFoleyBank = hash_name("fol_shared");
inline constexpr NameHash kFoleyStep = hash_name("step");  // with sounds: the walk's foley
inline constexpr NameHash kCueTableType = 0x9F8BCA10;
inline constexpr NameHash kWavebankType = 0xF753F6D0;

}  // namespace small_island

// A model of one triangle strip, the stand-in for every plain model of the test installs.
std::vector<std::uint8_t> one_triangle_model();

// The archive's bytes.
std::vector<std::uint8_t> build_small_island_wad(const SmallIslandOptions& options = {});
// The same archive before it is built, for generators that add blocks and asset rows to it
// (the sound files that `sounds` writes beside it are not among them).
WadBuilder small_island_wad_builder(const SmallIslandOptions& options = {});
// Writes `wad` as the main archive of an install in `folder` (`data/vz.wad`, creating the
// folders) and returns the archive's path.
std::filesystem::path write_install_archive(const std::filesystem::path& folder,
                                            const std::vector<std::uint8_t>& wad);

// Writes the small island as the install in `folder` and returns the archive's path.
std::filesystem::path write_small_island(const std::filesystem::path& folder,
                                         const SmallIslandOptions& options = {});

}  // namespace kq::assets::testing
