/*
 * Takes finished loads one message at a time and puts them into the running scene. Catalogue lists
 * and failure notices are stored at once; a message with a model first gets its textures and
 * render model made, then goes by its type to the vehicles, people, weapons, supplies or chunk
 * models. Crews, guns and spawn details are looked up in the streamed world as it stands at that
 * moment. Story people's requests are also queued for loading from here.
 */
#include "kq-alpha/scene/scene_objects.hpp"

#include <cstring>
#include <memory>
#include <utility>

#include "kq-alpha/npc/person_templates.hpp"
#include "kq-alpha/npc/weapon_use.hpp"
#include "kq-alpha/scene/bomb_bay.hpp"
#include "kq-alpha/scene/model_jobs.hpp"
#include "kq-alpha/scene/spawn_records.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

namespace {

std::optional<engine::Vec3> node_point(const std::optional<std::array<float, 3>>& t) {
  if (!t) return std::nullopt;
  return engine::Vec3((*t)[0], (*t)[1], (*t)[2]);
}

// A weapon model with its grip point and its barrel tip and second point, when it has them.
traffic::LoadedWeapon loaded_weapon(std::shared_ptr<const engine::RenderModel> model,
                                    const std::array<float, 3>& grip,
                                    const WeaponNodeTranslations& nodes) {
  return {
      std::move(model), {grip[0], grip[1], grip[2]}, node_point(nodes[0]), node_point(nodes[1])};
}

// Null while no streamed world is loaded: mission_crew then gives an empty crew, and the spawn and
// bomb bay helpers are handed the null. The pointer borrows from that world.
const engine::WorldTables* world_tables(const SceneState& scene) {
  if (!scene.stream_world || !scene.stream_world->world) return nullptr;
  return &scene.stream_world->world->tables;
}

// Uploads the textures the loader decoded that the cache lacks, loads the ones still missing,
// and builds the render model.
std::expected<std::shared_ptr<const engine::RenderModel>, Error> make_drawable(SceneState& scene, render::Gpu& gpu,
                                                                               const TexturedModel& loaded,
                                                                               std::uint32_t key) {
  const auto refs = engine::model_texture_refs(loaded.model);
  for (const TextureSlot& slot : loaded.textures) {
    if (engine::render_cache_contains(scene.render_cache, slot.key)) continue;
    bool linear = false;
    for (const auto& [ref, flag] : refs) {
      if (ref == slot.key) {
        // Bit 0 of the reference's flag asks for a linear upload: flag 3 gives true, flag 2 false.
        // The first reference with the key decides.
        linear = (flag & 1) != 0;
        break;
      }
    }
    if (auto up = engine::upload_texture_once(scene.render_cache, gpu, slot.key, slot.texture, linear); !up)
      return std::unexpected(Error::from(up.error()));
  }
  // Has to come before the render model is prepared from the cache. The asset store is present
  // because handle_scene_load returns early without one.
  if (auto missing = load_missing_textures(scene.render_cache, gpu, *scene.asset_store, refs); !missing)
    return std::unexpected(Error::from(missing.error()));
  auto model = engine::prepare_render_model(gpu, scene.render_cache, engine::draw_model_source(loaded.model, key));
  if (!model) return std::unexpected(Error::from(model.error()));
  return std::make_shared<const engine::RenderModel>(std::move(*model));
}

// What differs between the ways a vehicle arrives. Callers fill it by position, so the field order
// matters. A mission vehicle's wreck key is its guid, a parked one's is its slot.
struct NewVehicle {
  std::optional<std::uint32_t> guid;
  std::optional<traffic::SpawnPlace> parked;
  std::vector<CrewEntry> crew;
  std::optional<std::uint32_t> wreck_key;  // the key the mission's wrecked set names it by
};

void add_vehicle(SceneState& scene, engine::DrivableRig spawn, std::shared_ptr<const engine::RenderModel> model,
                 NewVehicle v) {
  traffic::VehicleInPlay vehicle;
  vehicle.rig = std::make_shared<const engine::DrivableRig>(std::move(spawn));
  vehicle.damage_source = vehicle.rig->damage_source;
  // Runs with only the rig and damage source set; the name, crew, model and wrecked flag are
  // filled in afterwards.
  traffic::enter_play(vehicle);
  vehicle.model_box = {{vehicle.rig->model_bounds.min.x, vehicle.rig->model_bounds.min.y, vehicle.rig->model_bounds.min.z},
                       {vehicle.rig->model_bounds.max.x, vehicle.rig->model_bounds.max.y, vehicle.rig->model_bounds.max.z}};
  // Its name and kind word are its spawn record's, as every log line and name test reads them.
  vehicle.name = vehicle.rig->template_name;
  vehicle.kind = vehicle.rig->drivable_kind;
  vehicle.guid = v.guid;
  vehicle.spawn = v.parked;
  vehicle.model = std::move(model);
  vehicle.crew = std::move(v.crew);
  // A vehicle the mission already counts as wrecked throws no wreck chunks.
  vehicle.wrecked = v.wreck_key && scene.wrecked_vehicles.contains(*v.wreck_key);
  vehicle.debris_thrown = vehicle.wrecked;
  vehicle.bomb_bay = bomb_bay_for(world_tables(scene), *vehicle.rig);
  scene.vehicles.push_back(std::move(vehicle));
}

// Picks the crew set for this guid, else the one the world's seat links give for the name. A guid
// entry with an empty crew counts as none.
std::vector<CrewEntry> mission_crew(const SceneState& scene, std::uint32_t guid, std::string_view name) {
  if (auto it = scene.crews_by_guid.find(guid); it != scene.crews_by_guid.end() && !it->second.empty()) {
    log_line(kq::format("mission vehicle {:#x}: its own crew {:?}", guid, it->second));
    return it->second;
  }
  std::vector<CrewEntry> crew;
  if (const auto* tables = world_tables(scene)) {
    for (auto& link : engine::seat_links_by_name(*tables, name)) crew.emplace_back(link.seat, link.linked);
  }
  return crew;
}

// The gun of the first walker of the island with the person's name.
std::optional<engine::WeaponTemplate> person_gun(const SceneState& scene, std::string_view name) {
  if (!scene.stream_world || !scene.stream_world->world) return std::nullopt;
  for (const auto& w : scene.stream_world->world->walkers) {
    if (w.name == name) return w.weapon_template;
  }
  return std::nullopt;
}

std::string gun_text(const std::optional<engine::WeaponTemplate>& gun) {
  if (!gun) return "none of its own";
  return kq::format("{} (model {:08x}, {:.0} a minute, {} a round)", gun->name, gun->model.value_or(0),
                    gun->rate_of_fire, gun->projectile.on_death.damage);
}

void add_person(SceneState& scene, PersonLoaded& p, std::shared_ptr<const engine::RenderModel> model) {
  // Empty when there is no people rig or the clips don't fit; the person is then dropped, and
  // recorded as missing only if loaded on demand.
  auto figure = bind_person_clips(scene.people_rig, p.rig.skeleton);
  if (!figure) {
    log_line(kq::format("person {}: the clips don't fit its skeleton; left out", p.name));
    if (p.on_demand) leave_person_out(scene, p.key, p.name);
    return;
  }
  std::optional<engine::WeaponTemplate> gun;
  if (p.on_demand) gun = person_gun(scene, p.name);
  const std::size_t clips = figure->clips ? figure->clips->size() : 0;
  log_line(kq::format("person {} ({:08x}): {} bones, {} clips, gun {}", p.name, p.key, p.rig.skeleton.bone_count(),
                      clips, gun_text(gun)));
  npc::PersonTemplate kind;
  kind.body.figure = std::move(*figure);
  // Moves the loaded model out of the message into one shared object that the body and the kind
  // both hold. The render model has to be built by now, since it reads the same source.
  auto loaded = std::make_shared<const engine::LoadedModel>(std::move(p.model.model));
  kind.body.model = loaded;
  kind.model = std::move(loaded);
  kind.render = std::move(model);
  // Reads the gun, so it has to come before the move on the next line.
  if (gun) kind.weapon_use = npc::weapon_use_of(*gun);
  kind.gun = std::move(gun);
  kind.name = p.name;
  kind.model_hash = p.key;
  kind.story = p.on_demand;
  npc::log_people_kind(scene.people, std::move(kind), kq::format("{} clips", clips));
}

const engine::Skeleton* hero_skeleton(const SceneState& scene) {
  if (!scene.hero || !scene.hero->figure || !scene.hero->figure->skeleton) return nullptr;
  return scene.hero->figure->skeleton.get();
}

// Lays the four rows end to end without transposing: m[3][1] lands at index 3 * 4 + 1 = 13.
render::Mat4 flat(const assets::Mat4& m) {
  render::Mat4 out;
  for (int i = 0; i < 4; ++i) std::memcpy(out.data() + 4 * i, m[i].data(), 4 * sizeof(float));
  return out;
}

traffic::DeliveryModel delivery_model(const SupplyModelLoaded& s, std::shared_ptr<const engine::RenderModel> model) {
  traffic::DeliveryModel out;
  for (const auto& m : s.node_transforms) out.node_transforms.push_back(flat(m));
  for (const auto& pivot : s.special_nodes) {
    out.spinners.push_back({pivot.nodes, {pivot.position[0], pivot.position[1], pivot.position[2]},
                            {pivot.axis[0], pivot.axis[1], pivot.axis[2]}});
  }
  // Six floats, split into the first three and the last three for the two corners. They are read
  // before the move below leaves the model pointer null.
  const auto& b = model->bounds;
  out.bounds = {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}};
  out.model = std::move(model);
  return out;
}

// Chooses at compile time by the members a message type has: the spawn's model key, then its own
// key, else 0. The lambda must stay generic so that a missing member picks the next branch instead
// of failing to compile.
std::uint32_t model_key(const SceneLoad& m) {
  return std::visit(
      [](const auto& v) -> std::uint32_t {
        if constexpr (requires { v.spawn.model_key; }) return v.spawn.model_key;
        else if constexpr (requires { v.key; }) return v.key;
        else return 0;
      },
      m);
}

// Null for a message type without a textured model. handle_scene_load dereferences the result
// directly, so such messages must have returned before the call. The pointer leads into the
// message itself.
const TexturedModel* carried_model(const SceneLoad& m) {
  return std::visit(
      [](const auto& v) -> const TexturedModel* {
        if constexpr (requires { v.model.textures; }) return &v.model;
        else return nullptr;
      },
      m);
}

}  // namespace

std::optional<Figure> bind_person_clips(const std::optional<Figure>& people_rig, const engine::Skeleton& skeleton) {
  if (!people_rig) return std::nullopt;
  return rebind_figure(*people_rig, std::make_shared<const engine::Skeleton>(skeleton));
}

void queue_story_requests(SceneState& scene) {
  // Takes the whole list and leaves an empty one behind, so a request is not queued again on the
  // next call.
  for (auto& [key, name] : std::exchange(scene.people.story_requests, {}))
    scene.pending_person_loads.emplace_back(key, std::move(name));
}

void leave_person_out(SceneState& scene, std::uint32_t key, std::string name) {
  // Copies the name so that the next line can move it; swapping the two would record a moved-from
  // name here.
  scene.people.story_missing.insert({key, name});
  scene.left_out_people.insert_or_assign(key, std::move(name));
}

// Takes the message by value because its parts are moved into the scene. Only a failure to make
// the drawable returns an error; a person whose clips don't fit still counts as success.
std::expected<void, Error> handle_scene_load(SceneState& scene, render::Gpu& gpu, SceneLoad message,
                                             const traffic::WeaponPoser& poser) {
  // Without an asset store the message is dropped and counts as handled.
  if (!scene.asset_store) return {};
  if (auto* lists = std::get_if<CatalogueLists>(&message)) {
    scene.catalogue_tables = std::move(*lists);
    return {};
  }
  if (auto* failed = std::get_if<MissionVehicleFailed>(&message)) {
    scene.failed_mission_vehicles.push_back(failed->guid);
    return {};
  }
  if (auto* failed = std::get_if<PersonFailed>(&message)) {
    leave_person_out(scene, failed->key, std::move(failed->name));
    return {};
  }
  auto drawable = make_drawable(scene, gpu, *carried_model(message), model_key(message));
  if (!drawable) {
    // Story people and mission vehicles go into the same lists their failure messages fill before
    // the error is returned; other kinds leave only the error.
    if (auto* p = std::get_if<PersonLoaded>(&message); p && p->on_demand) {
      log_line(kq::format("person {} ({:08x}): {:#}; left out", p->name, p->key, drawable.error()));
      leave_person_out(scene, p->key, p->name);
    }
    if (auto* m = std::get_if<MissionVehicleLoaded>(&message))
      scene.failed_mission_vehicles.push_back(m->guid);
    return std::unexpected(std::move(drawable.error()));
  }
  auto model = std::move(*drawable);
  const engine::WorldTables* tables = world_tables(scene);

  if (auto* v = std::get_if<VehicleLoaded>(&message)) {
    add_vehicle(scene, fill_vehicle_spawn(tables, v->spawn), std::move(model), {});
  } else if (auto* m = std::get_if<MissionVehicleLoaded>(&message)) {
    auto spawn = fill_vehicle_spawn(tables, m->spawn);
    log_line(kq::format("mission vehicle {:#x}: {}", m->guid, spawn.template_name));
    auto crew = mission_crew(scene, m->guid, spawn.template_name);
    add_vehicle(scene, std::move(spawn), std::move(model), {m->guid, std::nullopt, std::move(crew), m->guid});
  } else if (auto* p = std::get_if<ParkedVehicleLoaded>(&message)) {
    add_vehicle(scene, fill_vehicle_spawn(tables, p->spawn), std::move(model),
                {std::nullopt, traffic::SpawnPlace{p->slot, p->position, p->yaw}, std::move(p->crew), p->slot});
  } else if (auto* person = std::get_if<PersonLoaded>(&message)) {
    add_person(scene, *person, std::move(model));
  } else if (auto* hand = std::get_if<HandWeaponLoaded>(&message)) {
    // The hero's skeleton is looked up only when there is a poser; otherwise a null goes with the
    // weapon.
    const auto* skeleton = poser ? hero_skeleton(scene) : nullptr;
    traffic::store_weapon_model(
        scene.weapon_models, hand->name,
        loaded_weapon(std::move(model), hand->position, hand->node_translations), skeleton, poser);
  } else if (auto* weapon = std::get_if<WeaponModelLoaded>(&message)) {
    const auto* skeleton = poser ? hero_skeleton(scene) : nullptr;
    traffic::store_keyed_weapon_model(
        scene.weapon_models, weapon->key,
        loaded_weapon(std::move(model), weapon->position, weapon->node_translations), skeleton,
        poser);
  } else if (auto* supply = std::get_if<SupplyModelLoaded>(&message)) {
    traffic::insert_supply_entry(scene.flights.supply, supply->key, delivery_model(*supply, std::move(model)));
  } else if (auto* chunk = std::get_if<ChunkModelLoaded>(&message)) {
    // These counts only feed the log line. Lying means a velocity of exactly zero and is counted
    // over all chunks: with five chunks, two of this model and three at rest, it reads 2 of 5 its,
    // 3 lying.
    std::size_t own = 0, lying = 0;
    for (const auto& c : scene.chunks) {
      own += c.model == chunk->key ? 1 : 0;
      lying += c.velocity == std::array<float, 3>{0, 0, 0} ? 1 : 0;
    }
    log_line(kq::format("chunk model {:08x} up: {} of {} chunks its, {} lying", chunk->key, own, scene.chunks.size(),
                        lying));
    // Hands over the model itself rather than the shared pointer; a later load with the same key
    // replaces it.
    scene.chunk_models.insert_or_assign(chunk->key, *model);
  }
  return {};
}

}  // namespace kq::alpha::scene
