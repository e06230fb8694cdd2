/*
 * Turns game materials into renderer materials and keeps them in a cache, so equal materials share
 * one id. A request builds a byte key, looks it up, and on a miss derives a description from the
 * technique, flags, constants and loaded textures, then registers it with the GPU. Textures have
 * to be in the cache, or recorded there as missing, before a material is kept. Each registered
 * description is also recorded, which lets recreate_materials make all of them again under their
 * old ids.
 */
#include "kq-engine/model/render_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/material_debug.hpp"

namespace kq::engine {
namespace {

using render::BlendMode;
using render::MaterialDesc;
using render::MaterialId;
using render::RenderResult;
using render::TextureHandle;

void put_word(std::string& key, std::uint32_t w) {
  char b[4];
  std::memcpy(b, &w, 4);
  key.append(b, 4);
}

// Two materials share an id when these bytes match. The texture count comes first so that a longer
// list cannot read like a shorter one followed by other fields. Constants go in by bit pattern, so
// 0.0 and -0.0 give different keys. last_value is left out, and so are the switches: a cached
// material keeps the look it was made with.
std::string material_key(const GameMaterial& m, bool terrain_cell) {
  std::string key;
  put_word(key, static_cast<std::uint32_t>(m.textures.size()));
  for (auto t : m.textures) put_word(key, t);
  put_word(key, m.first_value);
  put_word(key, m.technique);
  for (float c : m.constants) put_word(key, std::bit_cast<std::uint32_t>(c));
  put_word(key, m.flags);
  key.push_back(terrain_cell ? 1 : 0);
  return key;
}

std::uint32_t slot(const GameMaterial& m, std::size_t i) {
  // A slot past the end reads as 0, the same as an empty one, so callers need no size check.
  return i < m.textures.size() ? m.textures[i] : 0;
}

// The cached, found texture of a non-zero slot.
const CachedTexture* usable(const RenderCache& cache, std::uint32_t hash) {
  if (hash == 0) return nullptr;
  auto it = cache.textures.find(hash);
  // A texture recorded as missing is in the map but gives null here, so the material is drawn
  // without it.
  if (it == cache.textures.end() || it->second.alpha_varies == kTextureMissing) return nullptr;
  return &it->second;
}

bool is_translucent_blend(const BlendMode& b) {
  return b.kind == BlendMode::Kind::Translucent || b.kind == BlendMode::Kind::Additive;
}

// Beam textures: both slots the same, or only an empty slot 0.
bool beam_textures(const GameMaterial& m) {
  // A filled slot 1 decides alone: {5, 5} passes and {0, 5} fails. With slot 1 empty, {0, 0}
  // passes and {5, 0} fails.
  if (m.textures.size() >= 2 && m.textures[1] != 0) return m.textures[0] == m.textures[1];
  return m.textures.empty() || m.textures[0] == 0;
}

bool tint_selects(const GameMaterial& m, const MaterialTint& tint) {
  return (tint.flag_mask & m.flags) != 0 || tint.materials.contains(material_name(m));
}

std::string terrain_suffix(bool terrain_cell) { return terrain_cell ? " (terrain cell mesh)" : ""; }

void log_dump(const RenderCache& cache, const GameMaterial& m, bool terrain_cell,
              const MaterialDesc& desc) {
  const Technique* t = find_technique(material_program(m));
  const std::string technique = t ? kq::debug(*t) : std::string("None");
  std::vector<bool> have;
  for (auto h : m.textures) have.push_back(h != 0 && cache.textures.contains(h));
  log_line(kq::format("material dump {:08x}: technique {:08x} {}, flags {:04x}, textures {} (have "
                      "{:?}), constants {:?}{}",
                      material_name(m), material_program(m), technique, m.flags,
                      texture_hash_list(m.textures), have, m.constants,
                      terrain_suffix(terrain_cell)));
  log_line("  draws with " + kq::debug(desc));
}

}  // namespace

RenderCache new_render_cache() { return RenderCache{}; }

std::string texture_hash_list(const std::vector<std::uint32_t>& textures) {
  return kq::format("{:08x}", textures);
}

MaterialSwitches current_material_switches() {
  MaterialSwitches s;
  s.tint = render_switches().tint;
  s.beam_old = parse_beam_old(read_switch_now("KQ_BEAM"));
  s.dump = parse_material_dump(read_switch_now("KQ_MATERIAL_DUMP"));
  return s;
}

MaterialDesc game_material_desc(const RenderCache& cache, const GameMaterial& m,
                                bool terrain_cell, const MaterialSwitches& switches) {
  const auto& c = m.constants;
  const Technique* t = find_technique(material_program(m));
  MaterialDesc d;

  const CachedTexture* base = usable(cache, slot(m, 0));
  const bool base_alpha = base && base->alpha;

  if (t && t->specular) {
    render::Specular s;
    s.color = {c[3], c[4], c[5]};
    s.power = std::max(c[13], 1.0f);
    // Slot 1 holds the glow map when the technique is emissive, so the specular map is taken from
    // it only otherwise.
    if (!t->emissive) {
      if (const CachedTexture* map = usable(cache, slot(m, 1))) s.map = map->handle;
    }
    d.specular = s;
  }
  // With no glow colour above zero there is no emissive part, and the beam test below then fails
  // too.
  if (t && t->emissive && (c[9] > 0 || c[10] > 0 || c[11] > 0)) {
    render::Emissive e;
    e.color = {c[9], c[10], c[11]};
    if (const CachedTexture* map = usable(cache, slot(m, 1))) e.map = map->handle;
    d.emissive = e;
  }
  if (t && (t->reflection || t->metal) && c[14] > 0) {
    render::Reflection r;
    r.strength = c[14];
    if (t->metal) {
      const float n = std::max(c[15], 1.0f);
      // The reflectance at normal incidence for a refractive index n: n = 1.5 gives q = 0.5 / 2.5
      // = 0.2 and a result of 0.04. Clamping n to at least 1 keeps the divisor at 2 or more.
      const float q = (n - 1.0f) / (n + 1.0f);
      r.fresnel = q * q;
    }
    d.reflection = r;
  }
  if (t && t->normal) {
    if (const CachedTexture* map = usable(cache, slot(m, 2))) {
      d.normal_map = render::NormalMap{map->handle, map->alpha_varies == 1};
    }
  }

  // The order sets the precedence: flags 0x3 blend additively and 0x9 translucently. Alpha in the
  // base texture matters only when none of the three bits is set.
  if (m.flags & 0x2) d.blend = BlendMode::additive();
  else if (m.flags & 0x1) d.blend = BlendMode::translucent();
  else if (m.flags & 0x8) d.blend = BlendMode::masked(0.5f);
  else if (base_alpha) d.blend = BlendMode::masked(0.5f);
  else d.blend = BlendMode::opaque();

  // Base alpha makes the surface double-sided even when a flag chose the blend mode.
  d.double_sided = (m.flags & 0x10) != 0 || base_alpha;
  d.beam = (m.flags & 0x1) != 0 && d.emissive.has_value() && beam_textures(m);

  const float opacity = std::clamp(c[12], 0.0f, 1.0f);
  float alpha = opacity;
  if (switches.beam_old) {
    d.soft_edge = d.beam;
  } else {
    d.soft_edge = false;
    // A beam ignores the material's opacity here; under beam_old it keeps the opacity and gets a
    // soft edge instead.
    if (d.beam) alpha = 1.0f;
  }

  if (t) {
    d.direct = {c[0], c[1], c[2]};
    d.ambient = {c[6], c[7], c[8]};
    d.rim = t->rim;
    d.vertex_color = t->ambient_occlusion;
  } else {
    d.direct = {1, 1, 1};
    d.ambient = {1, 1, 1};
    d.rim = false;
    d.vertex_color = false;
  }

  // Magenta replaces the base texture as well, so a tinted surface stands out, but its alpha is
  // kept. The untextured switch also catches a base texture that is still loading.
  const bool tinted = tint_selects(m, switches.tint) || (!base && switches.tint.untextured);
  if (tinted) {
    d.color = {1, 0, 1, alpha};
  } else {
    if (base) d.texture = base->handle;
    const float g = base ? 1.0f : 0.6f;
    d.color = {g, g, g, alpha};
  }

  d.lit = true;
  d.fog = true;
  d.clamp = false;
  d.ground = false;
  d.water = false;
  d.water_sky = 1.0f;
  d.water_waves = 1.0f;
  d.water_fade = 8.0f;
  d.depth_bias = terrain_cell;
  return d;
}

RenderResult<MaterialId> material_for_game_material(RenderCache& cache, render::Gpu& gpu,
                                                    const GameMaterial& m, bool terrain_cell) {
  return material_for_game_material(cache, gpu, m, terrain_cell, current_material_switches());
}

RenderResult<MaterialId> material_for_game_material(RenderCache& cache, render::Gpu& gpu,
                                                    const GameMaterial& m, bool terrain_cell,
                                                    const MaterialSwitches& switches) {
  std::string key = material_key(m, terrain_cell);
  // A hit returns before the switches are looked at, so changed switches show up only in materials
  // not yet cached.
  if (auto it = cache.materials.find(key); it != cache.materials.end()) return it->second;

  const MaterialDesc desc = game_material_desc(cache, m, terrain_cell, switches);
  if (std::find(switches.dump.begin(), switches.dump.end(), material_name(m)) !=
      switches.dump.end()) {
    log_dump(cache, m, terrain_cell, desc);
  }
  auto id = register_material(cache, gpu, desc);
  // A failed creation is returned without being cached, so the next request tries again.
  if (!id) return id;

  // A material made while one of its textures is still loading is made again later.
  bool complete = true;
  // Presence is enough: a texture recorded as missing counts as settled, or its material would
  // never be cached. Until all keys are present, each request registers a fresh id.
  for (const auto& k : material_texture_keys(m)) complete = complete && cache.textures.contains(k.hash);
  if (complete) {
    cache.materials.emplace(std::move(key), *id);
    const bool base = usable(cache, slot(m, 0)) != nullptr;
    // Repeats the tint test of game_material_desc; placed inside the cached branch, it logs once
    // per key rather than at each retry.
    if (tint_selects(m, switches.tint) || (!base && switches.tint.untextured)) {
      log_line(kq::format("tinted material {:08x}: technique {:08x}, flags {:04x}, textures {}{}",
                          material_name(m), material_program(m), m.flags,
                          texture_hash_list(m.textures), terrain_suffix(terrain_cell)));
    }
  }
  return id;
}

RenderResult<MaterialId> register_material(RenderCache& cache, render::Gpu& gpu,
                                           const MaterialDesc& desc) {
  const MaterialId id{cache.next_id};
  ++cache.next_id;  // advances even when creation fails
  // The forced flag goes into a copy, and the record keeps the caller's description, so
  // recreate_materials can later restore single-sided drawing.
  MaterialDesc given = desc;
  if (cache.force_double_sided) given.double_sided = true;
  if (auto r = gpu.create_material(id, given); !r) return std::unexpected(r.error());
  cache.records.emplace_back(id, desc);
  if (is_translucent_blend(desc.blend)) cache.translucent.insert(id.value);
  return id;
}

RenderResult<void> recreate_materials(RenderCache& cache, render::Gpu& gpu, bool force) {
  // Set before the loop so that later registrations follow the same mode. An error stops the loop
  // with the flag already changed and the remaining materials not yet recreated.
  cache.force_double_sided = force;
  for (const auto& [id, desc] : cache.records) {
    MaterialDesc given = desc;
    if (force) given.double_sided = true;
    if (auto r = gpu.create_material(id, given); !r) return r;
  }
  return {};
}

// Has to name the same slots that game_material_desc reads, because material_for_game_material
// waits for exactly these. Slot 1 is skipped when the technique is neither emissive nor specular.
// Specular and normal maps carry true, base and glow textures false. A beam with one texture in
// both slots lists it twice.
std::vector<TextureKey> material_texture_keys(const GameMaterial& m) {
  std::vector<TextureKey> out;
  if (slot(m, 0) != 0) out.push_back({slot(m, 0), false});
  if (const Technique* t = find_technique(material_program(m))) {
    if (t->emissive) {
      if (slot(m, 1) != 0) out.push_back({slot(m, 1), false});
    } else if (t->specular) {
      if (slot(m, 1) != 0) out.push_back({slot(m, 1), true});
    }
    if (t->normal && slot(m, 2) != 0) out.push_back({slot(m, 2), true});
  }
  return out;
}

bool material_is_tinted(std::span<const GameMaterial> materials, std::size_t index,
                        const MaterialTint& tint) {
  // An index out of range counts as not tinted. The untextured switch is not considered here,
  // since that needs the cache.
  return index < materials.size() && tint_selects(materials[index], tint);
}

bool render_cache_contains(const RenderCache& cache, std::uint32_t texture) {
  // Also true for a texture recorded as missing, so it answers whether an upload was settled, not
  // whether the texture can be drawn.
  return cache.textures.contains(texture);
}

bool material_is_translucent(const RenderCache& cache, MaterialId id) {
  // Covers translucent and additive blends; masked materials are not in this set.
  return cache.translucent.contains(id.value);
}

}  // namespace kq::engine
