/*
 * Reads terrain from two container layouts: one with many patches of several groups, and one with
 * a single group directly under GEOM. Both pass each group through read_terrain_group, which
 * checks lengths, vertex indices and ranges before the group is returned. Reading stops at the
 * first problem and returns it as a TerrainError, never a partial result. The remaining functions
 * work on a finished group or material list, turning it into range runs, positions, triangles or a
 * texture hash.
 */
#include "kq-assets/model/terrain.hpp"

#include <algorithm>
#include <bit>

namespace kq::assets {

namespace {

using E = TerrainError;

// Upper-case INFO and lower-case info are different tags: the lower-case one is looked up only
// inside STRM and IBUF.
constexpr std::uint32_t T_INFO = make_tag("INFO"), T_MTRL = make_tag("MTRL"),
                        T_GEOM = make_tag("GEOM"), T_POFF = make_tag("POFF"),
                        T_PRMG = make_tag("PRMG"), T_PRMT = make_tag("PRMT"),
                        T_STRM = make_tag("STRM"), T_IBUF = make_tag("IBUF"),
                        T_BNDS = make_tag("BNDS"), T_info = make_tag("info"),
                        T_decl = make_tag("decl"), T_data = make_tag("data");

// Three 32-bit and four 16-bit fields: 12 + 8 = 20 bytes.
constexpr std::uint32_t kRangeSize = 20;

// Used only to fill in error values; the length checks themselves compare the full size.
std::uint32_t len32(Bytes b) { return static_cast<std::uint32_t>(b.size()); }

// The first direct child with the tag, as a container or as a leaf's bytes; a section of
// the other form counts as missing.
std::optional<std::uint32_t> child_container(const UcfxTree& tree, std::uint32_t node,
                                             std::uint32_t tag) {
  auto c = ucfx_find_child(tree, node, tag);
  if (!c || tree.sections[*c].descendants == 0) return std::nullopt;
  return c;
}

// A u32 at `at` of a section that must hold it: `Truncated` at the first word that does not fit.
std::expected<std::uint32_t, TerrainError> word(Bytes b, std::uint32_t at) {
  // The sum is made in 64 bits so that an offset near the top of the 32-bit range cannot wrap and
  // pass the test.
  if (b.size() < static_cast<std::uint64_t>(at) + 4) return std::unexpected(E::Truncated{at, 4});
  return u32_at(b, at);
}

// Does no bounds check of its own: the caller must first have made sure that 4 * N bytes are
// present from `at`.
template <std::size_t N>
std::array<std::uint32_t, N> words_at(Bytes b, std::size_t at) {
  std::array<std::uint32_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = u32_at(b, at + 4 * i);
  return out;
}

}  // namespace

// Appends one sentence for the kind of error held. A kind without a branch here would print
// nothing, so a new one needs a branch both here and in debug_fmt.
void display_fmt(std::string& out, const TerrainError& e) {
  if (auto* v = e.as<UcfxError>()) {
    out += kq::format("container: {}", *v);
  } else if (auto* v = e.as<E::Truncated>()) {
    out += kq::format("truncated: needed {} bytes at {:#x}", v->len, v->offset);
  } else if (auto* v = e.as<E::MissingSection>()) {
    out += kq::format("missing {} section", v->name);
  } else if (auto* v = e.as<E::SectionLength>()) {
    out += kq::format("{} is {:#x} bytes, expected {:#x}", v->name, v->len, v->expected);
  } else if (auto* v = e.as<E::PatchCount>()) {
    out += kq::format("INFO says {} patches, found {}", v->said, v->found);
  } else if (auto* v = e.as<E::GroupCount>()) {
    out += kq::format("patch {} says {} groups, found {}", v->patch, v->said, v->found);
  } else if (auto* v = e.as<E::Vertex>()) {
    out += kq::format("group {}: {}", v->group, v->source);
  } else if (auto* v = e.as<E::NoPosition>()) {
    out += kq::format("group {} has no position element", v->group);
  } else if (auto* v = e.as<E::IndexPastEnd>()) {
    out += kq::format("group {}: index {} is past the {} vertices", v->group, v->index, v->vertices);
  } else if (auto* v = e.as<E::RangeOutside>()) {
    out += kq::format("group {}: range {} is outside the group's indices or vertices", v->group,
                      v->range);
  } else if (auto* v = e.as<E::RangeMaterial>()) {
    out += kq::format("group {}: a range uses material {} of {}", v->group, v->material, v->count);
  }
}

// Lists the error first and then its cause. A vertex error hands over to its source's own chain,
// which may add further causes.
void error_chain(std::vector<std::string>& out, const TerrainError& e) {
  out.push_back(kq::display(e));
  if (auto* v = e.as<UcfxError>()) out.push_back(kq::display(*v));
  if (auto* v = e.as<E::Vertex>()) error_chain(out, v->source);
}

// Writes the kind and its named fields, where display_fmt writes a sentence for people.
void debug_fmt(DebugFormatter& f, const TerrainError& e) {
  if (auto* v = e.as<UcfxError>()) {
    f.tuple("Ucfx").field(*v).finish();
  } else if (auto* v = e.as<E::Truncated>()) {
    f.record("Truncated").field("offset", v->offset).field("len", v->len).finish();
  } else if (auto* v = e.as<E::MissingSection>()) {
    f.tuple("MissingSection").field(v->name).finish();
  } else if (auto* v = e.as<E::SectionLength>()) {
    f.record("SectionLength").field("name", v->name).field("len", v->len).field("expected", v->expected).finish();
  } else if (auto* v = e.as<E::PatchCount>()) {
    f.record("PatchCount").field("said", v->said).field("found", v->found).finish();
  } else if (auto* v = e.as<E::GroupCount>()) {
    f.record("GroupCount").field("patch", v->patch).field("said", v->said).field("found", v->found).finish();
  } else if (auto* v = e.as<E::Vertex>()) {
    f.record("Vertex").field("group", v->group).field("source", v->source).finish();
  } else if (auto* v = e.as<E::NoPosition>()) {
    f.record("NoPosition").field("group", v->group).finish();
  } else if (auto* v = e.as<E::IndexPastEnd>()) {
    f.record("IndexPastEnd").field("group", v->group).field("index", v->index).field("vertices", v->vertices).finish();
  } else if (auto* v = e.as<E::RangeOutside>()) {
    f.record("RangeOutside").field("group", v->group).field("range", v->range).finish();
  } else if (auto* v = e.as<E::RangeMaterial>()) {
    f.record("RangeMaterial").field("group", v->group).field("material", v->material).field("count", v->count).finish();
  }
}

// Reads one group from the children of `node`. With `info` the PRMT ranges are split into two
// lists and a run table is kept; without it all ranges go to the first list and the run table
// stays empty. `group` serves only to label errors.
std::expected<TerrainGroup, TerrainError> read_terrain_group(const UcfxTree& tree,
                                                             std::uint32_t node,
                                                             std::optional<Bytes> info,
                                                             std::uint32_t group) {
  TerrainGroup g;
  const auto prmt = find_child_section(tree, node, T_PRMT);
  if (!prmt) return std::unexpected(E::MissingSection{"PRMT"});
  std::uint64_t first_count;
  if (info) {
    if (info->size() != 44) return std::unexpected(E::SectionLength{"group INFO", len32(*info), 44});
    // Held in 64 bits so that neither the sum nor the product can overflow. Counts of 3 and 1 call
    // for (3 + 1) * 20 = 80 bytes.
    const std::uint64_t a = u32_at(*info, 0), b = u32_at(*info, 4);
    if (prmt->size() != (a + b) * kRangeSize) {
      return std::unexpected(E::SectionLength{"PRMT", len32(*prmt), (a + b) * kRangeSize});
    }
    first_count = a;
    // Nine words from offset 8 fill the section exactly: 8 + 36 = 44.
    const auto run = words_at<9>(*info, 8);
    g.run_table.assign(run.begin(), run.end());
  } else {
    // With no stored count, the section only has to hold whole ranges. The error reports the size
    // rounded down, so 50 bytes are reported against an expected 40.
    if (prmt->size() % kRangeSize != 0) {
      return std::unexpected(
          E::SectionLength{"PRMT", len32(*prmt), prmt->size() / kRangeSize * kRangeSize});
    }
    first_count = prmt->size() / kRangeSize;
  }

  const auto strm = child_container(tree, node, T_STRM);
  if (!strm) return std::unexpected(E::MissingSection{"STRM"});
  const auto sinfo = find_child_section(tree, *strm, T_info);
  if (!sinfo) return std::unexpected(E::MissingSection{"STRM/info"});
  const auto sdecl = find_child_section(tree, *strm, T_decl);
  if (!sdecl) return std::unexpected(E::MissingSection{"STRM/decl"});
  const auto sdata = find_child_section(tree, *strm, T_data);
  if (!sdata) return std::unexpected(E::MissingSection{"STRM/data"});
  // Checked in ascending order so that the error names the first word that is cut off. The word at
  // 0 must be present although its value is not used.
  for (std::uint32_t at : {0u, 4u, 8u}) {
    if (auto w = word(*sinfo, at); !w) return std::unexpected(w.error());
  }
  const std::uint32_t stride = u32_at(*sinfo, 4);
  g.vertex_count = u32_at(*sinfo, 8);
  auto decl = read_vertex_declaration(*sdecl);
  if (!decl) return std::unexpected(E::Vertex{group, decl.error()});
  g.declaration = std::move(*decl);
  // Multiplied in 64 bits, and the stream must match exactly: 100 vertices of 24 bytes need 2400,
  // with no padding allowed.
  const std::uint64_t needed = static_cast<std::uint64_t>(g.vertex_count) * stride;
  if (sdata->size() != needed) {
    return std::unexpected(E::Vertex{
        group, VertexDeclError::StreamLength{g.vertex_count, stride, needed, sdata->size()}});
  }
  // Rejected here because terrain_positions would otherwise have nothing to read and return an
  // empty list.
  if (!find_vertex_element(g.declaration, DeclUsage::Position, 0)) {
    return std::unexpected(E::NoPosition{group});
  }
  g.stream = VertexStream{*sdata, stride};

  const auto ibuf = child_container(tree, node, T_IBUF);
  if (!ibuf) return std::unexpected(E::MissingSection{"IBUF"});
  const auto iinfo = find_child_section(tree, *ibuf, T_info);
  if (!iinfo) return std::unexpected(E::MissingSection{"IBUF/info"});
  const auto idata = find_child_section(tree, *ibuf, T_data);
  if (!idata) return std::unexpected(E::MissingSection{"IBUF/data"});
  auto count_word = word(*iinfo, 0);
  if (!count_word) return std::unexpected(count_word.error());
  const auto count = static_cast<std::int32_t>(*count_word);
  // A negative count expects 0xFFFFFFFF bytes, which no section can match.
  const std::uint64_t index_bytes = count < 0 ? 0xFFFFFFFFull : static_cast<std::uint64_t>(count) * 2;
  if (idata->size() != index_bytes) {
    return std::unexpected(E::SectionLength{"IBUF/data", len32(*idata), index_bytes});
  }
  g.indices.resize(idata->size() / 2);
  for (std::size_t k = 0; k < g.indices.size(); ++k) {
    g.indices[k] = u16_at(*idata, 2 * k);
    // Testing each index while loading means that triangles built from this list cannot refer to a
    // missing vertex.
    if (g.indices[k] >= g.vertex_count) {
      return std::unexpected(E::IndexPastEnd{group, g.indices[k], g.vertex_count});
    }
  }

  const std::size_t ranges = prmt->size() / kRangeSize;
  // All ranges are loaded into one list first, so those of the second part pass the same test as
  // the first before the split.
  std::vector<TerrainRange> all(ranges);
  for (std::size_t k = 0; k < ranges; ++k) {
    const std::size_t at = k * kRangeSize;
    TerrainRange& r = all[k];
    r = {u32_at(*prmt, at), u32_at(*prmt, at + 4), u32_at(*prmt, at + 8), u16_at(*prmt, at + 12),
         u16_at(*prmt, at + 14), u16_at(*prmt, at + 16), u16_at(*prmt, at + 18)};
    // A strip of n triangles uses n + 2 indices: starting at 10 with 4 triangles, the list must
    // hold at least 16. A range of zero triangles still needs two. The sum is 64-bit, so large
    // stored values cannot wrap.
    const bool inside = r.highest_vertex >= r.lowest_vertex &&
                        static_cast<std::uint64_t>(r.first_index) + r.triangle_count + 2 <= g.indices.size() &&
                        r.highest_vertex < g.vertex_count;
    if (!inside) return std::unexpected(E::RangeOutside{group, static_cast<std::uint32_t>(k)});
  }
  // Both layouts already give first_count no larger than ranges; the min keeps the iterators below
  // inside the list regardless.
  const std::size_t split = static_cast<std::size_t>(std::min<std::uint64_t>(first_count, ranges));
  g.ranges.assign(all.begin(), all.begin() + split);
  g.further_ranges.assign(all.begin() + split, all.end());
  return g;
}

// Returns a view into group.ranges, valid only while that vector is alive and unchanged.
std::span<const TerrainRange> terrain_range_run(const TerrainGroup& group, std::uint32_t run) {
  const std::span<const TerrainRange> first(group.ranges);
  const auto& t = group.run_table;
  // The table starts with three (count, start) pairs and is believed only if the counts add up to
  // all the ranges. With 2, 0, 3, 2, 1, 5 and six ranges, run 1 covers ranges 2 to 4.
  if (t.size() > 8 && static_cast<std::uint64_t>(t[0]) + t[2] + t[4] == first.size()) {
    if (run >= 3) return {};
    const std::uint64_t count = t[2 * run], start = t[2 * run + 1];
    if (start + count <= first.size()) return first.subspan(start, count);
  }
  // Without a usable table entry, run 0 stands for the whole list and other runs are empty, so
  // asking for the runs in turn does not repeat ranges.
  return run == 0 ? first : std::span<const TerrainRange>();
}

// Gives one position per vertex, keeping the first three components. An absent or unreadable
// position element gives an empty list, not an error.
std::vector<Vec3> terrain_positions(const TerrainGroup& group) {
  std::vector<Vec3> out;
  const auto e = find_vertex_element(group.declaration, DeclUsage::Position, 0);
  if (!e) return out;
  const auto values = read_vertex_element(group.stream, *e);
  if (!values) return out;
  out.reserve(values->size());
  for (const auto& v : *values) out.push_back({v[0], v[1], v[2]});
  return out;
}

std::vector<Triangle16> terrain_group_indices(const TerrainGroup& group, const TerrainRange& range) {
  const std::uint64_t count = static_cast<std::uint64_t>(range.triangle_count) + 2;
  // Repeats the test made on loading because the caller may pass a range that does not belong to
  // this group; such a range gives no triangles.
  if (range.first_index + count > group.indices.size()) return {};
  // Parity restarts at 0 for each range, so winding depends on the position within the range and
  // not on first_index. The result can be shorter than triangle_count because degenerate windows
  // are skipped.
  return strip_to_triangles(std::span<const std::uint16_t>(group.indices).subspan(range.first_index, count), 0);
}

// The section holds n material records followed by n blocks of 256 bytes, that is 64 floats per
// material. Two passes are needed because the blocks start only after the last record.
std::expected<std::vector<TerrainMaterial>, TerrainError> read_material_uv_transforms(
    Bytes mtrl, std::uint32_t n) {
  ByteCursor c(mtrl);
  std::vector<TerrainMaterial> out;
  // The reservation is capped by the bytes actually left, so a corrupt count cannot demand a huge
  // allocation: 1160 bytes reserve at most 10 entries, whatever n says.
  out.reserve(std::min<std::uint32_t>(n, c.remaining() / 116));
  for (std::uint32_t i = 0; i < n; ++i) {
    auto m = read_material_record(c);
    if (!m) return std::unexpected(E::Truncated{m.error().offset, m.error().len});
    out.push_back({std::move(*m), {}});
  }
  const std::uint64_t needed = static_cast<std::uint64_t>(n) * 256;
  // What is left must match exactly; this also catches a wrong n, since the records and the blocks
  // would no longer line up.
  if (c.remaining() != needed) {
    return std::unexpected(E::SectionLength{"MTRL UV transforms", c.remaining(), needed});
  }
  // The offset runs on across materials without a reset, so the nested loops must visit the values
  // in stored order.
  std::size_t at = c.position();
  for (auto& m : out) {
    for (auto& matrix : m.uv_transforms) {
      for (auto& row : matrix) {
        for (auto& v : row) {
          v = f32_at(mtrl, at);
          at += 4;
        }
      }
    }
  }
  return out;
}

// Reads the layout with patches. The counts in the top INFO are checked against the sections
// found, so a file that lacks a patch or group is refused.
std::expected<TerrainPatches, TerrainError> read_terrain(Bytes bytes) {
  auto parsed = parse_ucfx(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  const UcfxTree& tree = *parsed;
  const auto info = find_section(tree, T_INFO);
  if (!info) return std::unexpected(E::MissingSection{"INFO"});
  if (info->size() != 32) return std::unexpected(E::SectionLength{"INFO", len32(*info), 32});
  TerrainPatches out;
  // Six words are kept as they are; the two counts follow at 24 and 28 and complete the 32 bytes.
  out.info = words_at<6>(*info, 0);
  const std::uint32_t material_count = u32_at(*info, 24), patch_count = u32_at(*info, 28);
  const auto mtrl = find_section(tree, T_MTRL);
  if (!mtrl) return std::unexpected(E::MissingSection{"MTRL"});
  auto materials = read_material_uv_transforms(*mtrl, material_count);
  if (!materials) return std::unexpected(materials.error());
  out.materials = std::move(*materials);

  std::vector<std::uint32_t> geoms;
  // Only top-level GEOM sections count as patches, and they keep their stored order.
  for (auto i : ucfx_top_level(tree)) {
    if (tree.sections[i].tag == T_GEOM) geoms.push_back(i);
  }
  if (geoms.size() != patch_count) {
    return std::unexpected(E::PatchCount{patch_count, static_cast<std::uint32_t>(geoms.size())});
  }
  out.patches.reserve(geoms.size());
  // Numbers groups across the whole container, so errors identify one without its patch: if patch
  // 0 has three groups, the first group of patch 1 is number 3.
  std::uint32_t group_number = 0;
  for (std::uint32_t p = 0; p < geoms.size(); ++p) {
    const std::uint32_t geom = geoms[p];
    TerrainPatch patch;
    const auto ginfo = find_child_section(tree, geom, T_INFO);
    if (!ginfo) return std::unexpected(E::MissingSection{"GEOM/INFO"});
    if (ginfo->size() != 44) return std::unexpected(E::SectionLength{"GEOM/INFO", len32(*ginfo), 44});
    const std::uint32_t groups = u32_at(*ginfo, 0);
    // Ten words after the group count fill the section: 4 + 40 = 44.
    patch.bounds = words_at<10>(*ginfo, 4);
    const auto poff = find_child_section(tree, geom, T_POFF);
    if (!poff) return std::unexpected(E::MissingSection{"POFF"});
    if (poff->size() != 12) return std::unexpected(E::SectionLength{"POFF", len32(*poff), 12});
    patch.offset = words_at<3>(*poff, 0);
    std::vector<std::uint32_t> prmgs;
    for (auto c : ucfx_children(tree, geom)) {
      if (tree.sections[c].tag == T_PRMG) prmgs.push_back(c);
    }
    if (prmgs.size() != groups) {
      return std::unexpected(E::GroupCount{p, groups, static_cast<std::uint32_t>(prmgs.size())});
    }
    for (auto prmg : prmgs) {
      const auto pinfo = find_child_section(tree, prmg, T_INFO);
      // INFO is mandatory in this layout, so read_terrain_group always takes the form with a run
      // table here.
      if (!pinfo) return std::unexpected(E::MissingSection{"PRMG/INFO"});
      auto g = read_terrain_group(tree, prmg, pinfo, group_number);
      if (!g) return std::unexpected(g.error());
      for (const auto& r : g->ranges) {
        // Tested here because read_terrain_group does not know how many materials exist. Valid
        // numbers run from 0 to material_count - 1.
        if (r.material >= material_count) {
          return std::unexpected(E::RangeMaterial{group_number, r.material, material_count});
        }
      }
      // The group is moved away here, so the material test above has to come first.
      patch.groups.push_back(std::move(*g));
      ++group_number;
    }
    out.patches.push_back(std::move(patch));
  }
  return out;
}

// Reads the layout with a single group: no patch count, no UV transforms, and bounds in a BNDS
// section of their own.
std::expected<TerrainGeometry, TerrainError> read_terrain_geometry(Bytes bytes) {
  auto parsed = parse_ucfx(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  const UcfxTree& tree = *parsed;
  TerrainGeometry out;
  const auto info = find_section(tree, T_INFO);
  if (!info) return std::unexpected(E::MissingSection{"INFO"});
  // Only the first word is needed, so a longer INFO is accepted, unlike the exact length
  // read_terrain asks for.
  auto value = word(*info, 0);
  if (!value) return std::unexpected(value.error());
  out.info = *value;
  const auto mtrl = find_section(tree, T_MTRL);
  if (!mtrl) return std::unexpected(E::MissingSection{"MTRL"});
  ByteCursor c(*mtrl);
  // No count is passed in, so records are read until the section is used up. An empty section
  // gives no materials, and a record cut short at the end is an error.
  while (!c.at_end()) {
    auto m = read_material_record(c);
    if (!m) return std::unexpected(E::Truncated{m.error().offset, m.error().len});
    out.materials.push_back(std::move(*m));
  }
  const auto geom = ucfx_find_top(tree, T_GEOM);
  if (!geom) return std::unexpected(E::MissingSection{"GEOM"});
  const auto bnds = find_child_section(tree, *geom, T_BNDS);
  if (!bnds) return std::unexpected(E::MissingSection{"BNDS"});
  if (bnds->size() != 40) return std::unexpected(E::SectionLength{"BNDS", len32(*bnds), 40});
  out.bounds = words_at<10>(*bnds, 0);
  // The group's sections are direct children of GEOM and have no INFO, so all ranges land in the
  // first list and terrain_range_run returns them as run 0.
  auto g = read_terrain_group(tree, *geom, std::nullopt, 0);
  if (!g) return std::unexpected(g.error());
  out.group = std::move(*g);
  return out;
}

// Gives the first texture hash of the first material. A stored 0 counts as no texture, so callers
// need to test only for none.
std::optional<std::uint32_t> first_nested_item(std::span<const TerrainMaterial> materials) {
  if (materials.empty() || materials[0].record.textures.empty()) return std::nullopt;
  const std::uint32_t h = materials[0].record.textures[0];
  if (h == 0) return std::nullopt;
  return h;
}

}  // namespace kq::assets
