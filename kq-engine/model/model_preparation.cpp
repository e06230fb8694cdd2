/*
 * Turns a model source into a model ready to draw: it resolves materials through the render cache,
 * uploads vertex and index buffers, and gives the draw ranges their material ids and translucency.
 * Materials come first, because the ranges refer to their ids by position. The texture functions
 * fill the same cache, storing one entry per key with a mark for missing images and a measure of
 * the alpha channel. gather_position_uv stands apart and derives a texture rate from a range's
 * positions and coordinates.
 */
#include "kq-engine/model/model_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/draw_steps.hpp"
#include "kq-render/resources.hpp"
#include "kq-render/texture.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::engine {
namespace {

using render::RenderResult;

// Up to `n` float components of one vertex's element; none past the bytes.
std::optional<std::array<float, 3>> read_components(const DrawGeometry& g,
                                                    const render::LayoutElement& e,
                                                    std::uint32_t vertex, int n) {
  // Computed in 64 bits so that a large vertex number cannot wrap round and pass the bounds test.
  const std::uint64_t at = std::uint64_t{vertex} * g.layout.stride + e.offset;
  const std::uint32_t size = assets::vertex_format_size(e.format);
  if (at + size > g.vertices.size()) return std::nullopt;
  const std::uint8_t* p = g.vertices.data() + at;
  std::array<float, 3> out{0, 0, 0};
  using F = render::VertexFormat;
  // The sign tells the encoding and the size the number of components: positive for 32-bit floats,
  // negative for half floats. Components the format lacks stay 0, so Float16x2 read as a position
  // has z 0.
  int have = 0;
  switch (e.format) {
    case F::Float1: have = 1; break;
    case F::Float2: have = 2; break;
    case F::Float3: have = 3; break;
    case F::Float4: have = 4; break;
    case F::Float16x2: have = -2; break;
    case F::Float16x4: have = -4; break;
    default: return std::nullopt;
  }
  for (int i = 0; i < n && i < std::abs(have); ++i) {
    if (have > 0) out[i] = assets::load_le_f32(p + 4 * i);
    else out[i] = render::half_to_float(assets::load_le16(p + 2 * i));
  }
  return out;
}

// The index is read low byte first, and a position past the end of the bytes gives none, as a
// range may ask for more indices than the buffer holds.
std::optional<std::uint32_t> index_at(const DrawGeometry& g, std::uint64_t i) {
  const std::uint32_t size = render::index_size(g.index_format);
  if ((i + 1) * size > g.indices.size()) return std::nullopt;
  const std::uint8_t* p = g.indices.data() + i * size;
  return size == 2 ? std::uint32_t(p[0] | (p[1] << 8)) : assets::load_le32(p);
}

// An entry in the cache is not enough, because keys whose image was absent are stored too, marked
// kTextureMissing.
bool usable_base(const RenderCache& cache, const GameMaterial& m) {
  if (m.textures.empty() || m.textures[0] == 0) return false;
  auto it = cache.textures.find(m.textures[0]);
  return it != cache.textures.end() && it->second.alpha_varies != kTextureMissing;
}

std::string material_summary(const GameMaterial& m) {
  return kq::format("(flags {:04x}, textures {})", m.flags, texture_hash_list(m.textures));
}

}  // namespace

// Estimates how far the texture moves per unit of z and along which coordinate, as a signed rate
// in either u or v. Missing elements, unreadable vertices, fewer than two points or no usable
// movement give the default of 0 and 0.5. Two points with z 0 and 2, v 0 and 3 and equal u and
// height give c = 6, e = 0 and d = 4, so the result is 0 and 1.5.
std::array<float, 2> gather_position_uv(const DrawGeometry& g, std::uint32_t first,
                                        std::uint32_t count) {
  const std::array<float, 2> start{0.0f, 0.5f};
  const auto* pos = render::find_layout_element(g.layout, render::Semantic::position());
  const auto* uv = render::find_layout_element(g.layout, render::Semantic::tex_coord(0));
  if (!pos || !uv) return start;
  std::vector<std::array<float, 3>> p;
  std::vector<std::array<float, 2>> t;
  for (std::uint64_t i = first; i < std::uint64_t{first} + count; ++i) {
    auto idx = index_at(g, i);
    if (!idx) return start;
    auto a = read_components(g, *pos, *idx, 3);
    auto b = read_components(g, *uv, *idx, 2);
    if (!a || !b) return start;
    p.push_back(*a);
    t.push_back({(*b)[0], (*b)[1]});
  }
  if (p.size() < 2) return start;
  // The mean height splits the points into an upper and a lower part for the sign test below.
  float h = 0.0f;
  for (const auto& v : p) h += v[1];
  h /= static_cast<float>(p.size());
  float e = 0, c = 0, d = 0, a = 0, b = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const float dz = p[i + 1][2] - p[i][2];
    const float du = t[i + 1][0] - t[i][0];
    const float dv = t[i + 1][1] - t[i][1];
    // Magnitudes are summed over the whole range, so runs in opposite directions add up. Dividing
    // by the summed squares of dz later turns the larger sum into a rate weighted towards the
    // longer steps.
    e += std::fabs(du * dz);
    c += std::fabs(dv * dz);
    d += dz * dz;
    // Only steps with both ends below the mean height decide the sign. On a closed loop whose
    // texture runs on around it, the upper and lower runs have opposite signs and would cancel.
    // With no such step the sum stays 0 and the rate is positive.
    if (p[i][1] < h && p[i + 1][1] < h) {
      a += du * dz;
      b += dv * dz;
    }
  }
  const float m = std::max(c, e);
  if (!(m > 0.0f)) return start;
  const float size = d > 0.0f ? m / d : 0.5f;
  std::array<float, 2> out{0.0f, 0.0f};
  // The stronger coordinate alone gets a rate and the other stays 0; equal sums go to u.
  if (c > e) out[1] = b < 0.0f ? -size : size;
  else out[0] = a < 0.0f ? -size : size;
  return out;
}

// Reads the material switches and the foliage logging switch anew for this call; the overload
// below takes them as arguments and does the work.
RenderResult<RenderModel> prepare_render_model(render::Gpu& gpu, RenderCache& cache,
                                               const DrawModelSource& model) {
  return prepare_render_model(gpu, cache, model, current_material_switches(),
                              parse_log_foliage(read_switch_now("KQ_LOG_FOLIAGE")));
}

RenderResult<RenderModel> prepare_render_model(render::Gpu& gpu, RenderCache& cache,
                                               const DrawModelSource& model,
                                               const MaterialSwitches& switches,
                                               bool log_foliage) {
  std::vector<render::MaterialId> ids;
  std::vector<std::optional<render::MaterialId>> alternates;
  for (const auto& m : model.materials) {
    auto id = material_for_game_material(cache, gpu, m, false, switches);
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
    // The glow material gets a second version with constants 9 to 11 set to zero. Other materials
    // push an empty entry, since this list is indexed by material number and must stay in step
    // with ids.
    if (material_name(m) == kGlowMaterialName) {
      GameMaterial unlit = m;
      unlit.constants[9] = unlit.constants[10] = unlit.constants[11] = 0.0f;
      auto second = material_for_game_material(cache, gpu, unlit, false, switches);
      if (!second) return std::unexpected(second.error());
      alternates.push_back(*second);
    } else {
      alternates.push_back(std::nullopt);
    }
  }

  // Sorting and removing repeats gives one log line per material, however many times the filter
  // returns it.
  std::vector<std::uint32_t> tinted = render_geometry_filter(model, switches.tint);
  std::sort(tinted.begin(), tinted.end());
  tinted.erase(std::unique(tinted.begin(), tinted.end()), tinted.end());
  for (auto i : tinted) {
    const auto& m = model.materials[i];
    log_line(kq::format("model {:08x} draws tinted material {:08x} {}", model.key, material_name(m),
                        material_summary(m)));
  }

  if (log_foliage) {
    for (const auto& m : model.materials) {
      // Materials carrying the undrawn flag are not reported, as a missing texture on them would
      // not show.
      if ((m.flags & 0x800) != 0 || usable_base(cache, m)) continue;
      log_line(kq::format("foliage untextured: model {:08x} material {:08x} {}, bounds {:.1}",
                          model.key, material_name(m), material_summary(m), model.bounds));
    }
  }

  std::vector<std::uint32_t> id_values;
  id_values.reserve(ids.size());
  for (const auto id : ids) id_values.push_back(id.value);

  RenderModel out;
  for (const auto& g : model.geometries) {
    render::VertexBufferDesc vd;
    vd.layout = g.layout;
    // A layout with stride 0 counts as no vertices, which avoids dividing by zero.
    vd.vertex_count = g.layout.stride == 0 ? 0 : static_cast<std::uint32_t>(g.vertices.size() / g.layout.stride);
    auto vb = gpu.create_vertex_buffer(vd, std::span<const std::uint8_t>(g.vertices));
    if (!vb) return std::unexpected(vb.error());
    const std::uint32_t index_count =
        static_cast<std::uint32_t>(g.indices.size() / render::index_size(g.index_format));
    auto ib = gpu.create_index_buffer(index_count, g.index_format, std::span<const std::uint8_t>(g.indices));
    if (!ib) return std::unexpected(ib.error());

    MeshPart part;
    part.uv_rates = render_geometry_uv_step(g.groups, model.materials, g);
    // A group's range takes the material id at its material index (0 past the list) and is
    // translucent when the cache's translucent set holds that id.
    std::vector<GeometryPartRef> refs;
    refs.reserve(g.groups.size());
    // The material index travels in the reference's third field and is read back below as
    // part.geometry, so it picks the alternate as well as the id.
    for (const auto& grp : g.groups) refs.push_back({grp.first, grp.count, grp.material});
    std::vector<GeometryPartKey> keyed;
    keyed.reserve(refs.size());
    render_model_geometry_step(refs, id_values, cache.translucent, keyed);
    for (const auto& k : keyed) {
      part.ranges.push_back({k.part.first_index, k.part.index_count, render::MaterialId{k.key}, k.in_set});
      // One entry is pushed per range, empty for a material number past the list, so
      // range_materials keeps the same indexing as ranges.
      part.range_materials.push_back(k.part.geometry < alternates.size() ? alternates[k.part.geometry]
                                                                         : std::nullopt);
    }
    part.range_keys = g.keys;
    part.palette = g.bones;
    part.attached = g.attached;
    part.bone = g.bone;
    part.vertex_buffer = *vb;
    part.index_buffer = *ib;
    part.node_transform = g.node_transform;
    // The centre is stored before the node transform: for a node moved 10 along x, a source centre
    // at x 12 becomes 2, and applying the node transform gives 12 again. A matrix without an
    // inverse leaves the centre as it came.
    const auto inv = render::inverse(g.node_transform).value_or(render::identity_matrix());
    const render::Vec4 c = render::mul(inv, render::Vec4{g.centre[0], g.centre[1], g.centre[2], 1});
    part.centre = {c[0], c[1], c[2]};
    part.node = g.node;
    part.topology = g.topology;
    out.parts.push_back(std::move(part));
  }
  out.state_masks = model.node_lists;
  out.ids = model.ids;
  out.key = model.key;
  out.bounds = model.bounds;
  out.value = model.value;
  out.shared = model.shared;
  return out;
}

// Says whether alpha spreads more than red over the pixels, which are four bytes with red first
// and alpha last. Two pixels with alpha 0 and 255 and red 100 in both give 32512.5 against 0, so
// the result is 1. Constant alpha always gives 0, as does an image without a whole pixel.
std::uint8_t alpha_varies(std::span<const std::uint8_t> mip) {
  const std::size_t n = mip.size() / 4;
  if (n == 0) return 0;
  double mean_a = 0, mean_r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mean_a += mip[4 * i + 3];
    mean_r += mip[4 * i];
  }
  mean_a /= static_cast<double>(n);
  mean_r /= static_cast<double>(n);
  // Both sums cover the same pixels, so they are compared without dividing by the count.
  double sa = 0, sr = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sa += (mip[4 * i + 3] - mean_a) * (mip[4 * i + 3] - mean_a);
    sr += (mip[4 * i] - mean_r) * (mip[4 * i] - mean_r);
  }
  return sa > sr ? 1 : 0;
}

RenderResult<UploadedTexture> upload_model_texture(render::Gpu& gpu, const TextureImage& texture,
                                                   bool linear) {
  const std::uint32_t n = render::full_mip_count(texture.width, texture.height);
  std::vector<std::vector<std::uint8_t>> built;
  const std::vector<std::vector<std::uint8_t>>* mips = &texture.mips;
  // Unless the level count is exactly that of a full chain, the whole chain is rebuilt from level
  // 0 and the other supplied levels are ignored. The rebuilt levels live outside this block
  // because the slices below point into them.
  if (texture.mips.size() != n) {
    built = render::generate_mips(texture.width, texture.height,
                                  texture.mips.empty() ? std::span<const std::uint8_t>()
                                                       : std::span<const std::uint8_t>(texture.mips[0]));
    mips = &built;
  }
  std::vector<std::span<const std::uint8_t>> slices(mips->begin(), mips->end());
  auto h = gpu.create_texture(render::TextureDesc{texture.width, texture.height, linear}, slices);
  if (!h) return std::unexpected(h.error());
  return UploadedTexture{*h, texture.cutout};
}

// The first call for a key settles it: a later call returns at once, even if it brings an image
// for a key marked missing. A failed upload stores nothing, so that key can be tried again.
RenderResult<void> upload_texture_once(RenderCache& cache, render::Gpu& gpu, std::uint32_t key,
                                       const std::optional<TextureImage>& texture, bool linear) {
  if (cache.textures.contains(key)) return {};
  if (!texture || texture->mips.empty()) {
    cache.textures.emplace(key, CachedTexture{{}, false, kTextureMissing});
    return {};
  }
  auto up = upload_model_texture(gpu, *texture, linear);
  if (!up) return std::unexpected(up.error());
  // Alpha is measured on the first level of at most 16384 bytes, which is 64 by 64 pixels at four
  // bytes each, to bound the work. A 256 by 256 image with its full chain uses its third level. If
  // no level is that small, the last one is used.
  const std::vector<std::uint8_t>* probe = &texture->mips.back();
  for (const auto& m : texture->mips) {
    if (m.size() <= 16384) {
      probe = &m;
      break;
    }
  }
  cache.textures.emplace(key, CachedTexture{up->handle, up->alpha, alpha_varies(*probe)});
  return {};
}

}  // namespace kq::engine
