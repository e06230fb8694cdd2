/*
 * Builds a Model from a UCFX container and turns failures into text. read_model first sorts the
 * top-level sections, then reads INFO, whose counts fix the expected sizes of the sections after
 * it; nodes come before segments, switches and mixer data, which are read against them. Geometry
 * comes last, into slots already sized from INFO. read_model_info adds geometry from a container
 * holding just a GEOM, so it needs a Model prepared beforehand. The remaining functions query a
 * loaded Model or format errors, which may carry an inner cause.
 */
#include "kq-assets/model/model.hpp"

#include <algorithm>
#include <bit>

namespace kq::assets {

namespace {

using E = ModelError;

// The lengths end exactly where read_info and read_node stop reading: 64 + 8 = 72 and 172 + 4 =
// 176.
constexpr std::uint32_t kInfoLength = 72;
constexpr std::uint32_t kNodeRecord = 176;
constexpr std::uint16_t kNoLink = 0xFFFF;

constexpr std::uint32_t T_UCFX = make_tag("UCFX"), T_INFO = make_tag("INFO"),
                        T_HIER = make_tag("HIER"), T_MTRL = make_tag("MTRL"),
                        T_SEGM = make_tag("SEGM"), T_BSHP = make_tag("BSHP"),
                        T_TINY = make_tag("TINY"), T_GEOM = make_tag("GEOM"),
                        T_STAM = make_tag("STAM"), T_MIXR = make_tag("MIXR"),
                        T_PHY2 = make_tag("PHY2");

// A tag as its four characters, invalid bytes replaced.
std::string tag_chars(std::uint32_t tag) {
  const auto b = tag_bytes(tag);
  return utf8_lossy(Bytes(b.data(), b.size()));
}


// Reads 64 bytes of floats row by row: row 1, column 2 comes from at + 4 * (4 + 2) = at + 24. The
// caller must make sure that many bytes follow at.
Mat4 mat_at(Bytes b, std::size_t at) {
  Mat4 m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = f32_at(b, at + 4 * (4 * r + c));
  }
  return m;
}

// Only 0xFFFF becomes empty. Range checking of other values is left to read_model, which does it
// before calling read_node.
std::optional<std::uint16_t> link(std::uint16_t v) {
  if (v == kNoLink) return std::nullopt;
  return v;
}

ModelInfo read_info(Bytes b) {
  ModelInfo i;
  i.version = u32_at(b, 0);
  // The corners are stored one after the other, not interleaved: min fills bytes 4 to 15 and max
  // 16 to 27, so k = 1 reads offsets 8 and 20.
  for (int k = 0; k < 3; ++k) {
    i.box_min[k] = f32_at(b, 4 + 4 * k);
    i.box_max[k] = f32_at(b, 16 + 4 * k);
  }
  i.flags = u32_at(b, 28);
  i.node_count = u32_at(b, 32);
  i.material_count = u32_at(b, 36);
  i.segment_count = u32_at(b, 40);
  i.slot_count = u32_at(b, 44);
  i.blend_key_count = u32_at(b, 48);
  i.lod_count = u32_at(b, 52);
  std::copy_n(b.begin() + 56, 8, i.header56.begin());
  std::copy_n(b.begin() + 64, 8, i.header64.begin());
  return i;
}

ModelNode read_node(Bytes b) {
  ModelNode n;
  n.name_hash = u32_at(b, 0);
  n.value4 = u16_at(b, 4);
  n.first_link = link(u16_at(b, 6));
  n.parent = link(u16_at(b, 8));
  n.second_link = link(u16_at(b, 10));
  n.value12 = u32_at(b, 12);
  n.local = mat_at(b, 16);
  n.second = mat_at(b, 80);
  // Unlike in INFO, a fourth word follows each corner: min takes 144, 148 and 152 with its word at
  // 156, max takes 160, 164 and 168 with its word at 172.
  for (int k = 0; k < 3; ++k) {
    n.box_min[k] = f32_at(b, 144 + 4 * k);
    n.box_max[k] = f32_at(b, 160 + 4 * k);
  }
  n.box_min_w = u32_at(b, 156);
  n.box_max_w = u32_at(b, 172);
  return n;
}

// The first node (in order) whose parent walk never reaches a root. Linear: a node whose
// walk ended at a root is marked, and later walks stop there.
std::optional<std::uint32_t> first_cycle(std::span<const ModelNode> nodes) {
  // OnPath marks nodes of the walk in progress, Good those known to reach a root. Parent indexes
  // must already lie within nodes, since they index state unchecked.
  enum : std::uint8_t { Unvisited, OnPath, Good };
  std::vector<std::uint8_t> state(nodes.size(), Unvisited);
  std::vector<std::uint32_t> path;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    path.clear();
    std::uint32_t j = i;
    while (true) {
      if (state[j] == Good) break;
      // Meeting the current path again means the walk has closed a loop. With parents 0 to 1, 1 to
      // 2 and 2 to 1, this returns 0, which leads into the loop without lying on it.
      if (state[j] == OnPath) return i;
      state[j] = OnPath;
      path.push_back(j);
      if (!nodes[j].parent) break;
      j = *nodes[j].parent;
    }
    // The walk ended at a root or at a Good node, so its whole path is good. Marking it here keeps
    // leftover OnPath entries from being mistaken for a loop by the next walk.
    for (auto p : path) state[p] = Good;
  }
  return std::nullopt;
}

struct TopLevel {
  std::optional<std::uint32_t> info, hier, mtrl, segm, bshp, tiny, geom, stam, mixr;
};

// Files top-level sections by tag and rejects unknown tags or a wrong shape. A repeated tag
// overwrites the earlier index, so the last accepted one counts. Whether a section is required is
// decided in read_model.
std::expected<TopLevel, ModelError> walk_top_level(const UcfxTree& tree) {
  TopLevel t;
  // Jumping to the subtree's end skips descendants, so a nested INFO, say inside GEOM, is not
  // taken for the model's own.
  for (std::uint32_t i = 0; i < tree.sections.size(); i = ucfx_subtree_end(tree, i)) {
    const auto& s = tree.sections[i];
    const bool leaf = s.descendants == 0;
    std::optional<std::uint32_t>* leaf_slot = nullptr;
    std::optional<std::uint32_t>* container_slot = nullptr;
    switch (s.tag) {
      case T_INFO: leaf_slot = &t.info; break;
      case T_HIER: leaf_slot = &t.hier; break;
      case T_MTRL: leaf_slot = &t.mtrl; break;
      case T_SEGM: leaf_slot = &t.segm; break;
      case T_BSHP: leaf_slot = &t.bshp; break;
      case T_TINY: leaf_slot = &t.tiny; break;
      case T_GEOM:
        if (leaf) return std::unexpected(E::UnexpectedSection{T_UCFX, s.tag});
        t.geom = i;
        // The slot code below must be bypassed: with both pointers null, a container would reach
        // the write through container_slot. PHY2 is skipped for the same reason, whatever its
        // shape.
        continue;
      case T_STAM: container_slot = &t.stam; break;
      case T_MIXR: container_slot = &t.mixr; break;
      case T_PHY2: continue;
      default: return std::unexpected(E::UnexpectedSection{T_UCFX, s.tag});
    }
    if (leaf_slot) {
      if (!leaf) return std::unexpected(E::UnexpectedSection{T_UCFX, s.tag});
      *leaf_slot = i;
    } else if (!leaf) {
      *container_slot = i;  // a STAM or MIXR leaf is ignored
    }
  }
  return t;
}

}  // namespace

// Leaves out the two value words, the second matrix and the box, so two nodes that print alike may
// still differ.
void debug_fmt(DebugFormatter& f, const ModelNode& n) {
  f.record("ModelNode")
      .field("first_link", n.first_link)
      .field("parent", n.parent)
      .field("second_link", n.second_link)
      .field("name_hash", n.name_hash)
      .field("local", n.local)
      .finish();
}

void debug_fmt(DebugFormatter& f, const MaterialRecord& m) {
  f.record("MaterialRecord")
      .field("textures", m.textures)
      .field("first_value", m.first_value)
      .field("technique", m.technique)
      .field("last_value", m.last_value)
      .field("flags", m.flags)
      .finish();
}

// Appends to out without clearing it. The kinds are tried one by one and the first match writes; a
// nested error prints its own text after a prefix.
void display_fmt(std::string& out, const ModelError& e) {
  if (auto* v = e.as<UcfxError>()) {
    out += kq::format("container: {}", *v);
  } else if (auto* v = e.as<E::MissingSection>()) {
    out += kq::format("model has no {} section", tag_chars(v->tag));
  } else if (auto* v = e.as<E::UnexpectedSection>()) {
    out += kq::format("unexpected {} section in {}", tag_chars(v->found), tag_chars(v->parent));
  } else if (auto* v = e.as<E::SectionLength>()) {
    out += kq::format("{} section is {} bytes, expected {}", tag_chars(v->section), v->len,
                      v->expected);
  } else if (auto* v = e.as<E::Version>()) {
    out += kq::format("unsupported model version {}", v->version);
  } else if (auto* v = e.as<E::NodeLink>()) {
    out += kq::format("node {} links to node {}, outside the {} nodes", v->node, v->link, v->count);
  } else if (auto* v = e.as<E::NodeCycle>()) {
    out += kq::format("node {} is its own ancestor", v->node);
  } else if (auto* v = e.as<E::MaterialCount>()) {
    out += kq::format("MTRL holds {} records, header says {}", v->found, v->expected);
  } else if (auto* v = e.as<E::SegmentNode>()) {
    out += kq::format("segment {} uses node {} of {}", v->segment, v->node, v->count);
  } else if (auto* v = e.as<E::SegmentSlot>()) {
    out += kq::format("segment {} uses geometry slot {} of {}", v->segment, v->slot, v->count);
  } else if (auto* v = e.as<E::SlotCount>()) {
    out += kq::format("{} geometry slots, but segments can only name {}", v->count,
                      kMaxGeometrySlots);
  } else if (auto* v = e.as<E::GeometryCount>()) {
    out += kq::format("GEOM says {} geometries, found {}", v->expected, v->found);
  } else if (auto* v = e.as<E::SlotOutOfRange>()) {
    out += kq::format("geometry slot {} is outside the model's {} slots", v->slot, v->count);
  } else if (auto* v = e.as<E::DuplicateSlot>()) {
    out += kq::format("geometry slot {} appears more than once", v->slot);
  } else if (auto* v = e.as<E::GroupCount>()) {
    out += kq::format("geometry {} says {} primitive groups, found {}", v->geometry, v->expected,
                      v->found);
  } else if (auto* v = e.as<E::Vertex>()) {
    out += kq::format("group {}: {}", v->group, v->source);
  } else if (auto* v = e.as<E::DeclCount>()) {
    out += kq::format("group {}: STRM says {} declaration records, decl holds {} bytes", v->group,
                      v->expected, v->found);
  } else if (auto* v = e.as<E::IndexOutOfRange>()) {
    out += kq::format("group {}: index {} at {} is past the {} vertices", v->group, v->value, v->at,
                      v->vertices);
  } else if (auto* v = e.as<E::RangeCount>()) {
    out += kq::format("group {}: PRMT holds {} ranges, INFO says {}", v->group, v->found,
                      v->expected);
  } else if (auto* v = e.as<E::RangeMaterial>()) {
    out += kq::format("group {}: range {} uses material {} of {}", v->group, v->range, v->material,
                      v->count);
  } else if (auto* v = e.as<E::RangeIndices>()) {
    out += kq::format("group {}: range {} reads past the {} indices", v->group, v->range,
                      v->indices);
  } else if (auto* v = e.as<E::RangeVertices>()) {
    out += kq::format("group {}: range {} has vertices {}..={} of {}", v->group, v->range, v->min,
                      v->max, v->vertices);
  } else if (auto* v = e.as<E::MorphCount>()) {
    out += kq::format("group {}: {} morph targets, INFO says {}", v->group, v->found, v->expected);
  } else if (auto* v = e.as<E::BadMorph>()) {
    out += kq::format("group {}: morph target {} is malformed", v->group, v->morph);
  } else if (auto* v = e.as<E::PaletteCount>()) {
    out += kq::format("group {}: {} bone palette ranges, at most {}", v->group, v->count,
                      kMaxBonePaletteRanges);
  }
}

// Lists messages from the outermost error inward. For a nested error the first entry already
// contains the cause's text after its prefix, and the cause then follows separately.
void error_chain(std::vector<std::string>& out, const ModelError& e) {
  out.push_back(kq::display(e));
  if (auto* v = e.as<UcfxError>()) out.push_back(kq::display(*v));
  if (auto* v = e.as<E::Vertex>()) error_chain(out, v->source);
}

// Single-value kinds print as tuples, the others as records with field names. Tags appear as raw
// bytes here, whereas display_fmt turns them into characters.
void debug_fmt(DebugFormatter& f, const ModelError& e) {
  if (auto* v = e.as<UcfxError>()) {
    f.tuple("Ucfx").field(*v).finish();
  } else if (auto* v = e.as<E::MissingSection>()) {
    f.tuple("MissingSection").field(tag_bytes(v->tag)).finish();
  } else if (auto* v = e.as<E::UnexpectedSection>()) {
    f.record("UnexpectedSection").field("parent", tag_bytes(v->parent)).field("found", tag_bytes(v->found)).finish();
  } else if (auto* v = e.as<E::SectionLength>()) {
    f.record("SectionLength")
        .field("section", tag_bytes(v->section))
        .field("len", v->len)
        .field("expected", v->expected)
        .finish();
  } else if (auto* v = e.as<E::Version>()) {
    f.tuple("Version").field(v->version).finish();
  } else if (auto* v = e.as<E::NodeLink>()) {
    f.record("NodeLink").field("node", v->node).field("link", v->link).field("count", v->count).finish();
  } else if (auto* v = e.as<E::NodeCycle>()) {
    f.tuple("NodeCycle").field(v->node).finish();
  } else if (auto* v = e.as<E::MaterialCount>()) {
    f.record("MaterialCount").field("found", v->found).field("expected", v->expected).finish();
  } else if (auto* v = e.as<E::SegmentNode>()) {
    f.record("SegmentNode").field("segment", v->segment).field("node", v->node).field("count", v->count).finish();
  } else if (auto* v = e.as<E::SegmentSlot>()) {
    f.record("SegmentSlot").field("segment", v->segment).field("slot", v->slot).field("count", v->count).finish();
  } else if (auto* v = e.as<E::SlotCount>()) {
    f.tuple("SlotCount").field(v->count).finish();
  } else if (auto* v = e.as<E::GeometryCount>()) {
    f.record("GeometryCount").field("expected", v->expected).field("found", v->found).finish();
  } else if (auto* v = e.as<E::SlotOutOfRange>()) {
    f.record("SlotOutOfRange").field("slot", v->slot).field("count", v->count).finish();
  } else if (auto* v = e.as<E::DuplicateSlot>()) {
    f.tuple("DuplicateSlot").field(v->slot).finish();
  } else if (auto* v = e.as<E::GroupCount>()) {
    f.record("GroupCount").field("geometry", v->geometry).field("expected", v->expected).field("found", v->found).finish();
  } else if (auto* v = e.as<E::Vertex>()) {
    f.record("Vertex").field("group", v->group).field("source", v->source).finish();
  } else if (auto* v = e.as<E::DeclCount>()) {
    f.record("DeclCount").field("group", v->group).field("expected", v->expected).field("found", v->found).finish();
  } else if (auto* v = e.as<E::IndexOutOfRange>()) {
    f.record("IndexOutOfRange")
        .field("group", v->group)
        .field("at", v->at)
        .field("value", v->value)
        .field("vertices", v->vertices)
        .finish();
  } else if (auto* v = e.as<E::RangeCount>()) {
    f.record("RangeCount").field("group", v->group).field("expected", v->expected).field("found", v->found).finish();
  } else if (auto* v = e.as<E::RangeMaterial>()) {
    f.record("RangeMaterial")
        .field("group", v->group)
        .field("range", v->range)
        .field("material", v->material)
        .field("count", v->count)
        .finish();
  } else if (auto* v = e.as<E::RangeIndices>()) {
    f.record("RangeIndices").field("group", v->group).field("range", v->range).field("indices", v->indices).finish();
  } else if (auto* v = e.as<E::RangeVertices>()) {
    f.record("RangeVertices")
        .field("group", v->group)
        .field("range", v->range)
        .field("min", v->min)
        .field("max", v->max)
        .field("vertices", v->vertices)
        .finish();
  } else if (auto* v = e.as<E::MorphCount>()) {
    f.record("MorphCount").field("group", v->group).field("expected", v->expected).field("found", v->found).finish();
  } else if (auto* v = e.as<E::BadMorph>()) {
    f.record("BadMorph").field("group", v->group).field("morph", v->morph).finish();
  } else if (auto* v = e.as<E::PaletteCount>()) {
    f.record("PaletteCount").field("group", v->group).field("count", v->count).finish();
  }
}

// Reads one variable-length record and leaves the cursor at the next, so records must be read in
// order. A short read returns at once, and the cursor may then stand partway through the record.
std::expected<MaterialRecord, Truncated> read_material_record(ByteCursor& c) {
  MaterialRecord m;
  auto first = c.u32();
  if (!first) return std::unexpected(first.error());
  m.first_value = *first;
  for (auto& k : m.constants) {
    auto v = c.f32();
    if (!v) return std::unexpected(v.error());
    k = *v;
  }
  auto flags = c.u16();
  if (!flags) return std::unexpected(flags.error());
  m.flags = *flags;
  // Being a u16, the count limits the list to 65535 hashes. A count of 3 puts 12 bytes of hashes
  // before technique; with 0, technique follows directly.
  auto count = c.u16();
  if (!count) return std::unexpected(count.error());
  // Room for no more hashes than the bytes left can hold.
  m.textures.reserve(std::min<std::uint32_t>(*count, c.remaining() / 4));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto h = c.u32();
    if (!h) return std::unexpected(h.error());
    m.textures.push_back(*h);
  }
  auto technique = c.u32();
  if (!technique) return std::unexpected(technique.error());
  m.technique = *technique;
  auto last = c.u32();
  if (!last) return std::unexpected(last.error());
  m.last_value = *last;
  return m;
}

// index serves error reports alone. The 4-byte record is read whole before either range check, so
// truncated data is reported as a container error rather than as a bad node or slot.
std::expected<ModelSegment, ModelError> read_segment(ByteCursor& c, std::uint32_t index,
                                                     std::uint32_t node_count,
                                                     std::uint32_t slot_count) {
  auto node = c.u16();
  if (!node) return std::unexpected(UcfxError{node.error()});
  auto slot = c.u8();
  if (!slot) return std::unexpected(UcfxError{slot.error()});
  auto mask = c.u8();
  if (!mask) return std::unexpected(UcfxError{mask.error()});
  if (*node >= node_count) return std::unexpected(E::SegmentNode{index, *node, node_count});
  if (*slot >= slot_count) return std::unexpected(E::SegmentSlot{index, *slot, slot_count});
  return ModelSegment{*node, *slot, *mask};
}

std::expected<Model, ModelError> read_model(Bytes bytes) {
  auto parsed = parse_ucfx(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  const UcfxTree& tree = *parsed;
  auto top = walk_top_level(tree);
  if (!top) return std::unexpected(top.error());

  Model model;
  if (!top->info) return std::unexpected(E::MissingSection{T_INFO});
  const Bytes info = ucfx_payload(tree, *top->info);
  if (info.size() != kInfoLength) {
    return std::unexpected(
        E::SectionLength{T_INFO, static_cast<std::uint32_t>(info.size()), kInfoLength});
  }
  model.info = read_info(info);
  const ModelInfo& mi = model.info;
  // The version is judged before the counts are put to use, so those of an unsupported layout are
  // not acted on.
  if (mi.version != kModelVersion) return std::unexpected(E::Version{mi.version});
  if (mi.slot_count > kMaxGeometrySlots) return std::unexpected(E::SlotCount{mi.slot_count});

  // Nodes.
  if (!top->hier) return std::unexpected(E::MissingSection{T_HIER});
  const Bytes hier = ucfx_payload(tree, *top->hier);
  const std::uint32_t n = mi.node_count;
  // Widened to 64 bits before multiplying: 0x10000000 nodes times 176 would wrap to 0 in 32 bits
  // and let an empty section pass.
  const std::uint64_t hier_len = static_cast<std::uint64_t>(n) * kNodeRecord;
  if (hier.size() != hier_len) {
    return std::unexpected(
        E::SectionLength{T_HIER, static_cast<std::uint32_t>(hier.size()), hier_len});
  }
  model.nodes.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Bytes record = hier.subspan(static_cast<std::size_t>(i) * kNodeRecord, kNodeRecord);
    // These offsets hold first_link, parent and second_link. An index from 0x8000 up is refused
    // even when the model has that many nodes; 0xFFFF alone is let through, as no link.
    for (std::size_t at : {6u, 8u, 10u}) {
      const std::uint16_t v = u16_at(record, at);
      if (v != kNoLink && (v >= 0x8000 || v >= n)) return std::unexpected(E::NodeLink{i, v, n});
    }
    model.nodes.push_back(read_node(record));
  }
  // Must follow the link checks, as the walk indexes nodes by parent without testing the range.
  if (auto cycle = first_cycle(model.nodes)) return std::unexpected(E::NodeCycle{*cycle});

  // Materials.
  if (!top->mtrl) return std::unexpected(E::MissingSection{T_MTRL});
  ByteCursor mtrl(ucfx_payload(tree, *top->mtrl));
  const std::uint32_t materials = mi.material_count;
  // The count comes from the header, so the reservation is capped by the bytes present: 1160 bytes
  // reserve room for at most 10 records, whatever the header claims.
  model.materials.reserve(std::min<std::uint32_t>(materials, mtrl.remaining() / 116));
  for (std::uint32_t i = 0; i < materials; ++i) {
    auto m = read_material_record(mtrl);
    if (!m) return std::unexpected(E::MaterialCount{i, materials});
    model.materials.push_back(std::move(*m));
  }
  // Leftover bytes are reported as one record too many. They are not counted, so found is no exact
  // figure in this case.
  if (!mtrl.at_end()) return std::unexpected(E::MaterialCount{materials + 1, materials});

  // Segments.
  if (!top->segm) return std::unexpected(E::MissingSection{T_SEGM});
  const Bytes segm = ucfx_payload(tree, *top->segm);
  const std::uint64_t segm_len = static_cast<std::uint64_t>(mi.segment_count) * 4;
  if (segm.size() != segm_len) {
    return std::unexpected(
        E::SectionLength{T_SEGM, static_cast<std::uint32_t>(segm.size()), segm_len});
  }
  ByteCursor segments(segm);
  model.segments.reserve(mi.segment_count);
  for (std::uint32_t i = 0; i < mi.segment_count; ++i) {
    auto s = read_segment(segments, i, n, mi.slot_count);
    if (!s) return std::unexpected(s.error());
    model.segments.push_back(*s);
  }

  // Blend-shape keys: the first u32 of each 8-byte record.
  const Bytes bshp = top->bshp ? ucfx_payload(tree, *top->bshp) : Bytes();
  const std::uint64_t bshp_len = static_cast<std::uint64_t>(mi.blend_key_count) * 8;
  // A missing BSHP acts as an empty one: it passes with a key count of 0 and is a length error
  // otherwise. Three keys need 3 * 8 = 24 bytes.
  if (bshp.size() != bshp_len) {
    return std::unexpected(
        E::SectionLength{T_BSHP, static_cast<std::uint32_t>(bshp.size()), bshp_len});
  }
  model.blend_keys.reserve(mi.blend_key_count);
  for (std::uint32_t i = 0; i < mi.blend_key_count; ++i) {
    model.blend_keys.push_back(u32_at(bshp, static_cast<std::size_t>(i) * 8));
  }

  if (top->tiny) model.tiny = ucfx_payload(tree, *top->tiny);
  if (top->stam) model.switches = read_node_switches(tree, *top->stam, model.nodes);
  // Unlike the sections above, malformed mixer data does not fail the model: read_mixer_data gives
  // nothing and the field stays empty.
  if (top->mixr) model.mixer = read_mixer_data(tree, *top->mixr, model.nodes);

  // Sized before the geometry is read. Slots start out empty, and lod_complete takes an empty one
  // as geometry still absent.
  model.slots.resize(mi.slot_count);
  if (!top->geom) return std::unexpected(E::MissingSection{T_GEOM});
  auto geometry = read_geometry_tree(model, tree, *top->geom);
  if (!geometry) return std::unexpected(geometry.error());
  return model;
}

// Adds the geometry of a separate container to an existing Model. No INFO section is read here, so
// the counts and slots must already be in place from read_model. The container must hold exactly
// one top-level section, a GEOM with children.
std::expected<void, ModelError> read_model_info(Model& model, Bytes bytes) {
  auto parsed = parse_ucfx(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  const UcfxTree& tree = *parsed;
  if (tree.sections.empty()) return std::unexpected(E::MissingSection{T_GEOM});
  const auto& first = tree.sections[0];
  if (first.tag != T_GEOM || first.descendants == 0) {
    return std::unexpected(E::UnexpectedSection{T_UCFX, first.tag});
  }
  const std::uint32_t after = ucfx_subtree_end(tree, 0);
  if (after < tree.sections.size()) {
    return std::unexpected(E::UnexpectedSection{T_UCFX, tree.sections[after].tag});
  }
  return read_geometry_tree(model, tree, 0);
}

std::vector<std::uint32_t> model_id_list(const Model& model) {
  std::vector<std::uint32_t> out;
  // Besides a missing count, this guards the unsigned subtraction below, which would wrap for
  // fewer than 4 bytes.
  if (model.tiny.size() < 4) return out;
  const std::uint32_t count = u32_at(model.tiny, 0);
  const std::size_t available = (model.tiny.size() - 4) / 4;
  // The stored count is capped by the whole words present: 14 bytes with a count of 5 give (14 -
  // 4) / 4 = 2 ids, the last 2 bytes being ignored.
  const std::size_t n = std::min<std::size_t>(count, available);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(u32_at(model.tiny, 4 + 4 * i));
  return out;
}

// False as soon as a segment used at this level names an empty or out-of-range slot. A level that
// no segment uses therefore counts as complete.
bool lod_complete(const Model& model, std::uint32_t level) {
  // read_segment takes the mask from a single byte, so levels above 7 have no bit to test.
  if (model.segments.empty() || level > 7) return true;
  for (const auto& s : model.segments) {
    // Mask 0x05 covers levels 0 and 2: at level 2 the shift gives 1 and the segment is checked, at
    // level 1 it gives 2, whose low bit is 0, and the segment is skipped.
    if ((s.lod_mask >> level & 1u) == 0) continue;
    if (s.slot >= model.slots.size() || !model.slots[s.slot]) return false;
  }
  return true;
}

}  // namespace kq::assets
