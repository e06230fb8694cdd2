#pragma once
// The renderer-side cache of one renderer: textures uploaded by name hash, materials made from
// the game's material records (identical records share one material), the translucent ones,
// and every description made so that all can be made again with a changed setting.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/model/program_registry.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-render/gpu.hpp"

namespace kq::engine {

using GameMaterial = assets::MaterialRecord;

// The game material's own name hash and program are the record's first word and technique.
inline std::uint32_t material_name(const GameMaterial& m) { return m.first_value; }
inline std::uint32_t material_program(const GameMaterial& m) { return m.technique; }

inline constexpr std::uint8_t kTextureMissing = 2;

struct CachedTexture {
  render::TextureHandle handle;
  bool alpha = false;
  // 1: the alpha channel varies more than the red one; 0: not; 2: never found.
  std::uint8_t alpha_varies = 0;
  friend bool operator==(const CachedTexture&, const CachedTexture&) = default;
};

struct RenderCache {
  std::unordered_map<std::uint32_t, CachedTexture> textures;
  // Keyed by the whole game material, bit for bit, and the terrain-cell flag.
  std::unordered_map<std::string, render::MaterialId> materials;
  std::unordered_set<std::uint32_t> translucent;
  std::uint32_t next_id = 1;
  std::uint32_t reserved = 2048;
  std::vector<std::pair<render::MaterialId, render::MaterialDesc>> records;
  bool force_double_sided = false;
};

RenderCache new_render_cache();

// The switches a material build reads: the tint (read once) and KQ_BEAM and KQ_MATERIAL_DUMP
// (read at each build).
struct MaterialSwitches {
  MaterialTint tint;
  bool beam_old = false;
  std::vector<std::uint32_t> dump;
};
MaterialSwitches current_material_switches();

render::RenderResult<render::MaterialId> material_for_game_material(RenderCache& cache,
                                                                    render::Gpu& gpu,
                                                                    const GameMaterial& m,
                                                                    bool terrain_cell);
render::RenderResult<render::MaterialId> material_for_game_material(
    RenderCache& cache, render::Gpu& gpu, const GameMaterial& m, bool terrain_cell,
    const MaterialSwitches& switches);

// The description alone, as steps 2 to 14 build it (no switch read, no renderer call).
render::MaterialDesc game_material_desc(const RenderCache& cache, const GameMaterial& m,
                                        bool terrain_cell, const MaterialSwitches& switches);

render::RenderResult<render::MaterialId> register_material(RenderCache& cache, render::Gpu& gpu,
                                                           const render::MaterialDesc& desc);
render::RenderResult<void> recreate_materials(RenderCache& cache, render::Gpu& gpu, bool force);

struct TextureKey {
  std::uint32_t hash = 0;
  bool data_map = false;  // the specular or normal map: read as plain values
  friend bool operator==(const TextureKey&, const TextureKey&) = default;
};
std::vector<TextureKey> material_texture_keys(const GameMaterial& m);

// Whether the tint's flag mask or material list selects the material (not the untextured tint).
bool material_is_tinted(std::span<const GameMaterial> materials, std::size_t index,
                        const MaterialTint& tint);
bool render_cache_contains(const RenderCache& cache, std::uint32_t texture);
bool material_is_translucent(const RenderCache& cache, render::MaterialId id);

// "[0000abcd, 00000007]"
std::string texture_hash_list(const std::vector<std::uint32_t>& textures);

}  // namespace kq::engine
