#pragma once
// What the scene's loader threads hand back to the game thread: one `SceneLoad` message per
// result, carrying a model read off the main thread with the textures it references already
// decoded, so the game thread only uploads.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/settings/cache.hpp"
#include "kq-assets/model/model_node.hpp"
#include "kq-assets/model/model_queries.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::alpha::scene {

// The largest mip width the loaders keep of a model's textures.
inline constexpr std::uint32_t kLoaderTextureWidth = 2048;

// One texture a model references, decoded on the loader thread; absent when it did not load.
// The flag is the reference's (bit 0 of its material's flags).
struct TextureSlot {
  std::uint32_t key = 0;
  std::optional<engine::TextureImage> texture;
  std::uint8_t flag = 0;
};

// A model read by a loader thread with its collision, and its texture slots.
struct TexturedModel {
  engine::LoadedModel model;
  std::vector<TextureSlot> textures;
};

// A person model's animation side: its skeleton, and the clips bound to it (none from the
// on-demand loader; the game binds them later).
struct PersonRig {
  engine::Skeleton skeleton;
  std::vector<engine::AnimClip> clips;
};

// A seat of a spawned vehicle and who sits in it, as the spawner names them.
using CrewEntry = std::pair<std::string, std::string>;

struct VehicleLoaded {
  engine::DrivableRig spawn;
  TexturedModel model;
};
struct MissionVehicleLoaded {
  engine::DrivableRig spawn;
  TexturedModel model;
  std::uint32_t guid = 0;  // the vehicle the scripts asked for
};
struct ParkedVehicleLoaded {
  engine::DrivableRig spawn;
  std::vector<CrewEntry> crew;
  TexturedModel model;
  std::uint32_t slot = 0;
  std::array<float, 3> position{};
  float yaw = 0;  // radians
};
struct CatalogueLists {
  std::vector<catalogue::Vehicle> vehicles;
  std::vector<catalogue::Person> people;
  std::vector<std::pair<std::string, std::uint32_t>> weapons;
};
struct PersonLoaded {
  std::string name;
  std::uint32_t key = 0;
  TexturedModel model;
  PersonRig rig;
  bool on_demand = false;  // set for a model asked for by key, clear for the catalogue's people
};
struct PersonFailed {
  std::string name;
  std::uint32_t key = 0;
};
// A mission vehicle whose model could not be had: its load is over.
struct MissionVehicleFailed {
  std::uint32_t guid = 0;
};
// The two nodes of a hand weapon's model whose positions go with it, by name hash.
inline constexpr std::array<std::uint32_t, 2> kWeaponNodeKeys{0xb1486ef3, 0x3d106439};
// Their translations in the model, in the order of `kWeaponNodeKeys`; none for a node it lacks.
using WeaponNodeTranslations = std::array<std::optional<std::array<float, 3>>, 2>;

struct HandWeaponLoaded {
  TexturedModel model;
  std::string name;
  engine::QuatXyzw rotation{0, 0, 0, 1};
  std::array<float, 3> position{};
  WeaponNodeTranslations node_translations{};
  // The model's name hash: the key its drawn model carries, by which the templates naming it
  // find it in its slot.
  std::uint32_t key = 0;
};
struct WeaponModelLoaded {
  TexturedModel model;
  std::uint32_t key = 0;
  engine::QuatXyzw rotation{0, 0, 0, 1};
  std::array<float, 3> position{};
  WeaponNodeTranslations node_translations{};
};
struct SupplyModelLoaded {
  TexturedModel model;
  std::vector<assets::Mat4> node_transforms;  // one per node, in node order
  std::vector<assets::PivotNodes> special_nodes;
  std::uint32_t key = 0;
};
struct ChunkModelLoaded {
  TexturedModel model;
  std::uint32_t key = 0;
};

// In this order: the game's intake switches on the index.
using SceneLoad = std::variant<VehicleLoaded, MissionVehicleLoaded, ParkedVehicleLoaded, CatalogueLists,
                               PersonLoaded, PersonFailed, HandWeaponLoaded, WeaponModelLoaded,
                               SupplyModelLoaded, ChunkModelLoaded, MissionVehicleFailed>;

// Appends one slot per reference, in order, with the reference's key and flag; a texture that
// fails to load (its mip chain starting at the first mip no wider than `max_width`) leaves its
// slot empty.
void load_model_texture_slots(std::span<const engine::LoadedTextureRef> refs, engine::AssetStore& store,
                              std::uint32_t max_width, std::vector<TextureSlot>& slots);
// One slot per texture reference of the model; replaces the model's slots.
void attach_model_textures(TexturedModel& model, engine::AssetStore& store, std::uint32_t max_width);

}  // namespace kq::alpha::scene
