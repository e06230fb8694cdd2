/*
 * Reads a GEOM section into primitive groups and hands them to a model's empty slots.
 * read_geometry_tree checks the container's counts, kinds and slot numbers and calls
 * read_primitive_group for each group, which checks section lengths and index bounds as it goes.
 * Finished geometry waits in a local list and reaches the model after the last check, so an error
 * leaves the slots untouched. The model's materials and slot vector must have their final sizes
 * beforehand, since both sizes serve as bounds. The functions at the end give out parsed groups as
 * triangles, bone lists and layouts.
 */
#include "kq-assets/model/model_geometry.hpp"

#include <bit>

#include "kq-assets/model/model.hpp"

namespace kq::assets {

namespace {

using E = ModelError;

constexpr std::uint32_t T_INFO = make_tag("INFO"), T_INDX = make_tag("INDX"),
                        T_GEOM = make_tag("GEOM"), T_MESH = make_tag("MESH"),
                        T_SKIN = make_tag("SKIN"), T_TINY = make_tag("TINY"),
                        T_PRMG = make_tag("PRMG"), T_STRM = make_tag("STRM"),
                        T_IBUF = make_tag("IBUF"), T_PRMT = make_tag("PRMT"),
                        T_AREA = make_tag("AREA"), T_BSHI = make_tag("BSHI"),
                        T_BSHP = make_tag("BSHP"), T_info = make_tag("info"),
                        T_decl = make_tag("decl"), T_data = make_tag("data");

// Narrows a size for the 32-bit fields of an error; the length checks themselves compare the full
// size.
std::uint32_t len32(Bytes b) { return static_cast<std::uint32_t>(b.size()); }

// Having nothing beneath it is the whole test, so a container without children passes as a leaf
// too.
bool is_leaf(const UcfxTree& tree, std::uint32_t i) { return tree.sections[i].descendants == 0; }

// A container whose children must be exactly the named leaves, in order.
template <std::size_t N>
std::expected<std::array<Bytes, N>, ModelError> fixed_children(
    const UcfxTree& tree, std::uint32_t parent, const std::array<std::uint32_t, N>& names) {
  const auto children = ucfx_children(tree, parent);
  const std::uint32_t parent_tag = tree.sections[parent].tag;
  std::array<Bytes, N> out;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const auto& s = tree.sections[children[k]];
    // `k >= N` comes first so that a surplus child is reported and names[k] is not read past its
    // end.
    if (k >= N || s.tag != names[k] || s.descendants != 0) {
      return std::unexpected(E::UnexpectedSection{parent_tag, s.tag});
    }
    out[k] = ucfx_payload(tree, children[k]);
  }
  // The children present have matched in order, so their number is the position of the first
  // absent name: with info and decl found out of three, names[2] is data.
  if (children.size() < N) return std::unexpected(E::MissingSection{names[children.size()]});
  return out;
}

// Copies the values, so the result does not depend on the file's bytes. Halving the size would
// drop an odd last byte; the caller has already matched the length to an even number.
std::vector<std::uint16_t> read_u16s(Bytes b) {
  std::vector<std::uint16_t> out(b.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = u16_at(b, 2 * i);
  return out;
}

}  // namespace

void debug_fmt(DebugFormatter& f, GeometryKind v) {
  switch (v) {
    case GeometryKind::Mesh: f.unit("Mesh"); return;
    case GeometryKind::Skin: f.unit("Skin"); return;
    case GeometryKind::Tiny: f.unit("Tiny"); return;
  }
}

void debug_fmt(DebugFormatter& f, const PrimitiveRange& r) {
  f.record("PrimitiveRange")
      .field("material", r.material)
      .field("first_index", r.first_index)
      .field("triangle_count", r.triangle_count)
      .field("lowest_vertex", r.lowest_vertex)
      .field("highest_vertex", r.highest_vertex)
      .field("value", r.value)
      .finish();
}

// Collects the children first and then handles them in a fixed sequence, so their order in the
// file does not matter. The sequence of the steps does: vertex_count has to be known before
// indices, ranges and morphs are tested against it, and index_count before the ranges. `n` is the
// group's running number and appears in errors alone. Vertex, area, bshi and morph data in the
// result are views, not copies.
std::expected<PrimitiveGroup, ModelError> read_primitive_group(const UcfxTree& tree,
                                                               GeometryKind kind,
                                                               std::uint32_t prmg,
                                                               std::uint32_t n,
                                                               std::uint32_t material_count) {
  // 1. Children by tag; single tags keep their last occurrence.
  std::optional<std::uint32_t> info, strm, ibuf, prmt, area, bshi;
  std::vector<std::uint32_t> morphs;
  for (std::uint32_t c : ucfx_children(tree, prmg)) {
    const auto& s = tree.sections[c];
    const bool leaf = s.descendants == 0;
    bool ok = true;
    switch (s.tag) {
      // The comma makes each case do two assignments. The index is stored even for a section of
      // the wrong shape, which does no harm because `ok` is tested right after the switch.
      case T_INFO: ok = leaf, info = c; break;
      case T_STRM: ok = !leaf, strm = c; break;
      case T_IBUF: ok = !leaf, ibuf = c; break;
      case T_PRMT: ok = leaf, prmt = c; break;
      case T_AREA: ok = !leaf, area = c; break;
      case T_BSHI: ok = leaf, bshi = c; break;
      case T_BSHP:
        ok = !leaf;
        morphs.push_back(c);
        break;
      default: ok = false;
    }
    if (!ok) return std::unexpected(E::UnexpectedSection{T_PRMG, s.tag});
  }

  PrimitiveGroup g;
  // 2, 3. INFO.
  if (!info) return std::unexpected(E::MissingSection{T_INFO});
  const Bytes ib = ucfx_payload(tree, *info);
  // Both layouts share their first 20 bytes. A Skin then has a count at 20 and room for 8 ranges
  // of 4 bytes, 24 + 32 = 56; the others hold ten more 4-byte values, 20 + 40 = 60.
  const std::uint32_t info_len = kind == GeometryKind::Skin ? 56 : 60;
  if (ib.size() != info_len) return std::unexpected(E::SectionLength{T_INFO, len32(ib), info_len});
  g.range_count_a = u32_at(ib, 0);
  g.range_count_b = u32_at(ib, 4);
  g.morph_count = u32_at(ib, 8);
  g.value12 = u32_at(ib, 12);
  g.value16 = u32_at(ib, 16);
  if (kind == GeometryKind::Skin) {
    const std::uint32_t r = u32_at(ib, 20);
    // Keeps the loop inside the 56 bytes: the eighth range is read at 52 and 54, and a ninth would
    // start at the end.
    if (r > kMaxBonePaletteRanges) return std::unexpected(E::PaletteCount{n, r});
    for (std::uint32_t k = 0; k < r; ++k) {
      g.bone_palette.push_back({u16_at(ib, 24 + 4 * k), u16_at(ib, 26 + 4 * k)});
    }
  } else {
    // The steps cover bytes 20 to 31, 36 to 47 and 48 to 59; the gap at 32 is the float read after
    // the loop.
    for (int k = 0; k < 3; ++k) {
      g.triple20[k] = u32_at(ib, 20 + 4 * k);
      g.triple36[k] = u32_at(ib, 36 + 4 * k);
      g.triple48[k] = u32_at(ib, 48 + 4 * k);
    }
    g.value32 = f32_at(ib, 32);
  }

  // 4, 5. The vertex stream.
  if (!strm) return std::unexpected(E::MissingSection{T_STRM});
  auto stream = fixed_children<3>(tree, *strm, {T_info, T_decl, T_data});
  if (!stream) return std::unexpected(stream.error());
  const auto [sinfo, sdecl, sdata] = *stream;
  if (sinfo.size() != 12) return std::unexpected(E::SectionLength{T_STRM, len32(sinfo), 12});
  const std::uint32_t decl_records = u32_at(sinfo, 0);
  g.stride = u32_at(sinfo, 4);
  g.vertex_count = u32_at(sinfo, 8);
  // A declaration record takes 8 bytes. The product is formed in 64 bits because 0x20000000
  // records would wrap to 0 in 32 bits and match an empty payload.
  if (sdecl.size() != static_cast<std::uint64_t>(decl_records) * 8) {
    return std::unexpected(E::DeclCount{n, decl_records, len32(sdecl)});
  }
  // Also 64-bit, as both factors come from the file. The stream must match exactly, with no
  // padding at the end: stride 32 and 100 vertices need 3200 bytes.
  const std::uint64_t needed = static_cast<std::uint64_t>(g.stride) * g.vertex_count;
  if (sdata.size() != needed) {
    return std::unexpected(E::Vertex{
        n, VertexDeclError::StreamLength{g.vertex_count, g.stride, needed, sdata.size()}});
  }
  auto decl = read_vertex_declaration(sdecl);
  if (!decl) return std::unexpected(E::Vertex{n, decl.error()});
  g.declaration = std::move(*decl);
  g.vertex_data = sdata;

  // 6. The index strip.
  if (!ibuf) return std::unexpected(E::MissingSection{T_IBUF});
  auto index = fixed_children<2>(tree, *ibuf, {T_info, T_data});
  if (!index) return std::unexpected(index.error());
  const auto [iinfo, idata] = *index;
  // Fewer than 4 bytes counts as a truncated read and more than 4 as a wrong length, so the two
  // cases give different errors.
  if (iinfo.size() < 4) return std::unexpected(UcfxError{Truncated{0, 4}});
  if (iinfo.size() != 4) return std::unexpected(E::SectionLength{T_IBUF, len32(iinfo), 4});
  const std::uint32_t index_count = u32_at(iinfo, 0);
  if (idata.size() != static_cast<std::uint64_t>(index_count) * 2) {
    return std::unexpected(
        E::SectionLength{T_IBUF, len32(idata), static_cast<std::uint64_t>(index_count) * 2});
  }
  g.indices = read_u16s(idata);
  // Tests the whole strip, including entries that no range uses, so later code can look up a
  // vertex by any of them. No value is exempt: 0xFFFF passes only with at least 65536 vertices.
  for (std::uint32_t k = 0; k < g.indices.size(); ++k) {
    if (g.indices[k] >= g.vertex_count) {
      return std::unexpected(E::IndexOutOfRange{n, k, g.indices[k], g.vertex_count});
    }
  }

  // 7. AREA, kept as a view.
  if (area) {
    auto a = fixed_children<2>(tree, *area, {T_info, T_data});
    if (!a) return std::unexpected(a.error());
    const auto [ainfo, adata] = *a;
    if (ainfo.size() != 4) return std::unexpected(E::SectionLength{T_AREA, len32(ainfo), 4});
    // The count is in units of two bytes, so a count of 5 requires 10 bytes of data.
    const std::uint64_t area_len = static_cast<std::uint64_t>(u32_at(ainfo, 0)) * 2;
    if (adata.size() != area_len) return std::unexpected(E::SectionLength{T_AREA, len32(adata), area_len});
    g.area = adata;
  }
  if (bshi) g.bshi = ucfx_payload(tree, *bshi);

  // 8, 9. Ranges.
  if (!prmt) return std::unexpected(E::MissingSection{T_PRMT});
  const Bytes pb = ucfx_payload(tree, *prmt);
  // Both lists lie one after the other in PRMT, 16 bytes a record: 2 A ranges and 3 B ranges make
  // 80 bytes. Matching the payload first also means that the vector below is never sized from an
  // unconfirmed count.
  const std::uint64_t ranges = static_cast<std::uint64_t>(g.range_count_a) + g.range_count_b;
  if (pb.size() != ranges * 16) {
    return std::unexpected(E::RangeCount{n, ranges, static_cast<std::uint32_t>(pb.size() / 16)});
  }
  std::vector<PrimitiveRange> all(ranges);
  for (std::uint32_t r = 0; r < ranges; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * 16;
    PrimitiveRange& pr = all[r];
    pr = {u32_at(pb, at), u32_at(pb, at + 4), u16_at(pb, at + 8), u16_at(pb, at + 10),
          u16_at(pb, at + 12), u16_at(pb, at + 14)};
    if (pr.material >= material_count) {
      return std::unexpected(E::RangeMaterial{n, r, pr.material, material_count});
    }
    // A strip of t triangles takes t + 2 indices: first_index 10 with 4 triangles uses 10 to 15
    // and needs an index_count of 16. A range of no triangles still needs two. The 64-bit sum
    // keeps a huge first_index from wrapping into range.
    if (static_cast<std::uint64_t>(pr.first_index) + pr.triangle_count + 2 > index_count) {
      return std::unexpected(E::RangeIndices{n, r, index_count});
    }
    // Both bounds are inclusive, and lowest_vertex needs no test of its own against vertex_count
    // because it cannot exceed highest_vertex. The strip's indices are not compared with these
    // bounds.
    if (pr.highest_vertex < pr.lowest_vertex || pr.highest_vertex >= g.vertex_count) {
      return std::unexpected(
          E::RangeVertices{n, r, pr.lowest_vertex, pr.highest_vertex, g.vertex_count});
    }
  }
  // The file stores the A ranges first, so the split falls at range_count_a; either list may be
  // empty.
  g.ranges.assign(all.begin(), all.begin() + g.range_count_a);
  g.second_ranges.assign(all.begin() + g.range_count_a, all.end());

  // 10. Morph targets.
  if (morphs.size() != g.morph_count) {
    return std::unexpected(
        E::MorphCount{n, g.morph_count, static_cast<std::uint32_t>(morphs.size())});
  }
  for (std::uint32_t m = 0; m < morphs.size(); ++m) {
    auto parts = fixed_children<3>(tree, morphs[m], {T_info, T_decl, T_data});
    if (!parts) return std::unexpected(parts.error());
    const auto [minfo, mdecl, mdata] = *parts;
    // Gives the offset of the first 4-byte value that is not complete: 7 bytes of info report
    // offset 4.
    if (minfo.size() < 12) {
      return std::unexpected(UcfxError{Truncated{static_cast<std::uint32_t>(minfo.size() / 4 * 4), 4}});
    }
    auto md = read_vertex_declaration(mdecl);
    // The length tests come before the reads, and `md` is tested before it is dereferenced. A
    // morph target must have an empty declaration, 8 bytes per vertex and the group's own vertex
    // count, so 100 vertices need 800 bytes; a miss on any point gives the same BadMorph.
    const bool good = minfo.size() == 12 && u32_at(minfo, 0) == 1 && u32_at(minfo, 4) == 8 &&
                      u32_at(minfo, 8) == g.vertex_count && md && md->empty() &&
                      mdata.size() == static_cast<std::uint64_t>(g.vertex_count) * 8;
    if (!good) return std::unexpected(E::BadMorph{n, m});
    g.morphs.push_back(MorphTarget{mdata, 8, g.vertex_count});
  }
  return g;
}

std::expected<void, ModelError> read_geometry_tree(Model& model, const UcfxTree& tree,
                                                   std::uint32_t geom) {
  const auto children = ucfx_children(tree, geom);
  // The size is tested first because both leading children are read here. Child 2 + g is then the
  // geometry that goes to the slot in INDX entry g.
  if (children.size() < 2 || tree.sections[children[0]].tag != T_INFO ||
      tree.sections[children[1]].tag != T_INDX) {
    return std::unexpected(E::MissingSection{T_INDX});
  }
  if (!is_leaf(tree, children[0])) return std::unexpected(E::MissingSection{T_INFO});
  if (!is_leaf(tree, children[1])) return std::unexpected(E::MissingSection{T_INDX});
  const Bytes info = ucfx_payload(tree, children[0]);
  const Bytes indx = ucfx_payload(tree, children[1]);
  if (info.size() != 4) return std::unexpected(E::SectionLength{T_INFO, len32(info), 4});
  const std::uint32_t count = u32_at(info, 0);
  const auto found = static_cast<std::uint32_t>(children.size() - 2);
  if (count != found) return std::unexpected(E::GeometryCount{count, found});
  if (indx.size() != static_cast<std::uint64_t>(found) * 2) {
    return std::unexpected(E::SectionLength{T_INDX, len32(indx), static_cast<std::uint64_t>(found) * 2});
  }

  const auto slot_count = static_cast<std::uint32_t>(model.slots.size());
  // Marks slots taken during this call. The model is not written until the end, so its own slots
  // show only what earlier calls filled and would miss a number that INDX lists twice.
  std::vector<std::uint8_t> claimed(slot_count, 0);
  std::vector<std::pair<std::uint16_t, GeometrySlot>> read;
  read.reserve(found);
  // Runs on across geometries: if the first has 3 groups, the second starts at 3. Group errors
  // carry this number.
  std::uint32_t group_number = 0;
  for (std::uint32_t g = 0; g < found; ++g) {
    const std::uint16_t slot = u16_at(indx, 2 * g);
    if (slot >= slot_count) return std::unexpected(E::SlotOutOfRange{slot, slot_count});
    if (model.slots[slot] || claimed[slot]) return std::unexpected(E::DuplicateSlot{slot});
    claimed[slot] = 1;

    const std::uint32_t gi = children[2 + g];
    const auto& gs = tree.sections[gi];
    GeometryKind kind;
    if (gs.tag == T_MESH) {
      kind = GeometryKind::Mesh;
    } else if (gs.tag == T_SKIN) {
      kind = GeometryKind::Skin;
    } else if (gs.tag == T_TINY) {
      kind = GeometryKind::Tiny;
    } else {
      return std::unexpected(E::UnexpectedSection{T_GEOM, gs.tag});
    }
    // A geometry without children is refused here, which also guarantees that parts[0] exists
    // below.
    if (gs.descendants == 0) return std::unexpected(E::UnexpectedSection{T_GEOM, gs.tag});

    const auto parts = ucfx_children(tree, gi);
    if (tree.sections[parts[0]].tag != T_INFO || !is_leaf(tree, parts[0])) {
      return std::unexpected(E::MissingSection{T_INFO});
    }
    const Bytes ginfo = ucfx_payload(tree, parts[0]);
    if (ginfo.size() != 4) return std::unexpected(E::SectionLength{T_INFO, len32(ginfo), 4});
    // Checks every tag before any group is parsed, so a stray section is reported ahead of errors
    // inside the groups.
    for (std::size_t k = 1; k < parts.size(); ++k) {
      const auto tag = tree.sections[parts[k]].tag;
      if (tag != T_PRMG) return std::unexpected(E::UnexpectedSection{gs.tag, tag});
    }
    const std::uint32_t groups = u32_at(ginfo, 0);
    const auto prmgs = static_cast<std::uint32_t>(parts.size() - 1);
    if (groups != prmgs) return std::unexpected(E::GroupCount{g, groups, prmgs});

    GeometrySlot filled{kind, {}};
    for (std::size_t k = 1; k < parts.size(); ++k) {
      auto group = read_primitive_group(tree, kind, parts[k], group_number++,
                                        static_cast<std::uint32_t>(model.materials.size()));
      if (!group) return std::unexpected(group.error());
      filled.groups.push_back(std::move(*group));
    }
    read.emplace_back(slot, std::move(filled));
  }
  // Nothing can be refused any more. The slots written are distinct and were empty, so no geometry
  // is replaced.
  for (auto& [slot, filled] : read) model.slots[slot] = std::move(filled);
  return {};
}

// Ranges from read_primitive_group already fit their strip; the empty result matters for a range
// paired with another group or built by hand.
std::vector<Triangle16> primitive_indices(const PrimitiveGroup& group, const PrimitiveRange& range) {
  return index_range(group.indices, range.first_index,
                     static_cast<std::uint32_t>(range.triangle_count) + 2);
}

std::vector<Triangle16> index_range(std::span<const std::uint16_t> indices, std::uint32_t start,
                                    std::uint32_t count) {
  // Added in 64 bits: in 32 bits, start 0xFFFFFFFF with count 2 would wrap to 1 and pass. subspan
  // does no checking of its own, so this test must come before it.
  const std::uint64_t end = static_cast<std::uint64_t>(start) + count;
  if (end > indices.size()) return {};
  return strip_to_triangles(indices.subspan(start, count), 0);
}

// Ranges {4, 3} and {10, 2} give 4, 5, 6, 10, 11. Palette order is kept, and a bone covered by two
// ranges appears twice.
std::vector<std::uint16_t> mesh_shape_triangles(const PrimitiveGroup& group) {
  std::vector<std::uint16_t> bones;
  for (const auto& r : group.bone_palette) {
    for (std::uint32_t k = 0; k < r.bone_count; ++k) {
      bones.push_back(static_cast<std::uint16_t>(r.first_bone + k));
    }
  }
  return bones;
}

// A copy of the strip as stored, not split into triangles.
std::vector<std::uint16_t> mesh_shape_indices(const PrimitiveGroup& group) { return group.indices; }

std::expected<std::pair<VertexLayout, std::uint32_t>, VertexDeclError> mesh_shape_vertices(
    const PrimitiveGroup& group) {
  auto layout = stream_vertex_layout(group.declaration, 0, group.stride);
  if (!layout) return std::unexpected(layout.error());
  return std::pair{std::move(*layout), group.vertex_count};
}

}  // namespace kq::assets
