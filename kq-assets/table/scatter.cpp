/*
 * Turns the bytes of a UCFX container into meshes, patches, runs and instances, and words the
 * errors that stop it. INFO comes first because its four counts decide how many SCRB sections and
 * how many PTCH, PTMS and INST records must be present. Each SCRB section then becomes a mesh, and
 * the sizes of the three tables are settled before their records are decoded. A patch covers runs
 * and a run covers instances, and both must do so without gaps or overlaps. The first fault ends
 * the read, and nothing partly built is returned.
 */
#include "kq-assets/table/scatter.hpp"

#include "kq-assets/archive/shared_fault.hpp"

#include "kq-assets/archive/half_float.hpp"

namespace kq::assets {

namespace {

// Takes any alternative of Kind. The std::unexpected it returns converts to the result type of
// info_words, read_mesh and read_scatter alike.
std::unexpected<ScatterError> fail(ScatterError::Kind k) {
  return std::unexpected(ScatterError{std::move(k)});
}
// The name may be a path of two tags, such as SCRB/INFO, to tell a child section from a top-level
// one with the same tag.
std::unexpected<ScatterError> missing(std::string name) {
  return fail(ScatterError::Missing{std::move(name)});
}

// `count` u32 fields from offset 0; a short section fails at the first that does not fit.
template <std::size_t N>
std::expected<std::array<std::uint32_t, N>, ScatterError> info_words(Bytes b) {
  // Bytes after the N words are ignored, so a longer section is accepted. For N = 5 the section
  // needs 20 bytes; with 18 the fifth word fails.
  ByteCursor c(b);
  std::array<std::uint32_t, N> out{};
  for (auto& v : out) {
    auto r = c.u32();
    if (!r) return fail(r.error());
    v = *r;
  }
  return out;
}

// scrb is the index of the mesh's section in the tree, while m is the mesh's number in the file
// and goes into error values. The stream has to be read before the indices, because each index is
// checked against vertex_count.
std::expected<ScatterMesh, ScatterError> read_mesh(const UcfxTree& tree, std::uint32_t scrb,
                                                   std::uint32_t m) {
  ScatterMesh mesh;
  auto info = find_child_section(tree, scrb, "INFO");
  if (!info) return missing("SCRB/INFO");
  auto info_values = info_words<5>(*info);
  if (!info_values) return std::unexpected(info_values.error());
  mesh.info = *info_values;

  auto mtrl = find_child_section(tree, scrb, "MTRL");
  if (!mtrl) return missing("SCRB/MTRL");
  ByteCursor mc(*mtrl);
  auto material = read_material_record(mc);
  if (!material) return fail(material.error());
  mesh.material = std::move(*material);

  auto strm = ucfx_find_child(tree, scrb, make_tag("STRM"));
  if (!strm) return missing("SCRB/STRM");
  auto strm_info = find_child_section(tree, *strm, "info");
  if (!strm_info) return missing("STRM/info");
  auto stream_values = info_words<3>(*strm_info);
  if (!stream_values) return std::unexpected(stream_values.error());
  // Word 0 of STRM/info is read but not kept.
  mesh.stride = (*stream_values)[1];
  mesh.vertex_count = (*stream_values)[2];
  auto decl = find_child_section(tree, *strm, "decl");
  if (!decl) return missing("STRM/decl");
  auto elements = read_vertex_declaration(*decl);
  // MeshData pairs the declaration's error with the mesh number, so the message can say which mesh
  // failed. A wrong data length is reported the same way below.
  if (!elements) return fail(ScatterError::MeshData{m, elements.error()});
  mesh.declaration = std::move(*elements);
  auto data = find_child_section(tree, *strm, "data");
  if (!data) return missing("STRM/data");
  // Widened before multiplying, because the product of two u32 values can pass 32 bits. The match
  // must be exact: 100 vertices of stride 24 need 2400 bytes, and 2401 fail just as 2399 do.
  const std::uint64_t needed = static_cast<std::uint64_t>(mesh.vertex_count) * mesh.stride;
  if (data->size() != needed) {
    return fail(ScatterError::MeshData{
        m, VertexDeclError::StreamLength{mesh.vertex_count, mesh.stride, needed, data->size()}});
  }
  mesh.vertices = *data;

  auto ibuf = ucfx_find_child(tree, scrb, make_tag("IBUF"));
  if (!ibuf) return missing("SCRB/IBUF");
  auto ibuf_info = find_child_section(tree, *ibuf, "info");
  if (!ibuf_info) return missing("IBUF/info");
  auto index_values = info_words<1>(*ibuf_info);
  if (!index_values) return std::unexpected(index_values.error());
  const std::uint32_t index_count = (*index_values)[0];
  auto indices = find_child_section(tree, *ibuf, "data");
  if (!indices) return missing("IBUF/data");
  // The limit keeps 2 * i in the loop below within 32 bits, as it would wrap to 0 at i =
  // 0x80000000. Below the limit the section must hold two bytes for each index, so 6 indices need
  // 12 bytes. Testing this before the resize means the count cannot ask for more room than the
  // file backs.
  if (index_count >= 0x80000000u || indices->size() != 2ull * index_count) {
    return fail(ScatterError::RecordBytes{static_cast<std::uint32_t>(indices->size()), index_count,
                                          "IBUF/data"});
  }
  mesh.indices.resize(index_count);
  for (std::uint32_t i = 0; i < index_count; ++i) {
    const std::uint16_t index = u16_at(*indices, 2 * i);
    // Indices are zero-based, so with 100 vertices 99 passes and 100 fails. A mesh with no
    // vertices must therefore have no indices.
    if (index >= mesh.vertex_count) {
      return fail(ScatterError::IndexPastVertices{index, m, mesh.vertex_count});
    }
    mesh.indices[i] = index;
  }
  return mesh;
}

}  // namespace

// The alternatives are told apart at compile time. The last branch takes whatever the tests above
// let through and reads v.run, so a new alternative of Kind needs its own branch before it.
void debug_fmt(kq::DebugFormatter& f, const ScatterError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          debug_shared_fault(f, v);
        } else if constexpr (std::is_same_v<T, ScatterError::Missing>) {
          f.tuple("Missing").field(v.name).finish();
        } else if constexpr (std::is_same_v<T, ScatterError::RecordBytes>) {
          f.record("RecordBytes").field("len", v.len).field("count", v.count).field("name", v.name).finish();
        } else if constexpr (std::is_same_v<T, ScatterError::MeshCount>) {
          f.record("MeshCount").field("info", v.info).field("found", v.found).finish();
        } else if constexpr (std::is_same_v<T, ScatterError::MeshData>) {
          f.record("MeshData").field("mesh", v.mesh).field("source", v.source).finish();
        } else if constexpr (std::is_same_v<T, ScatterError::IndexPastVertices>) {
          f.record("IndexPastVertices")
              .field("index", v.index)
              .field("mesh", v.mesh)
              .field("vertices", v.vertices)
              .finish();
        } else if constexpr (std::is_same_v<T, ScatterError::PatchOrder>) {
          f.record("PatchOrder").field("patch", v.patch).finish();
        } else {
          f.record("RunOrder").field("run", v.run).finish();
        }
      },
      e.kind);
}

// The branches mirror debug_fmt and have to be extended together with it. A MeshData message is
// the mesh number followed by the text of the declaration error it carries.
void display_fmt(std::string& out, const ScatterError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          display_shared_fault(out, v);
        } else if constexpr (std::is_same_v<T, ScatterError::Missing>) {
          out += kq::format("missing {} section", v.name);
        } else if constexpr (std::is_same_v<T, ScatterError::RecordBytes>) {
          out += kq::format("{} is {:#x} bytes for {} records", v.name, v.len, v.count);
        } else if constexpr (std::is_same_v<T, ScatterError::MeshCount>) {
          out += kq::format("INFO says {} meshes, found {}", v.info, v.found);
        } else if constexpr (std::is_same_v<T, ScatterError::MeshData>) {
          out += kq::format("mesh {}: {}", v.mesh, v.source);
        } else if constexpr (std::is_same_v<T, ScatterError::IndexPastVertices>) {
          out += kq::format("mesh {}: index {} is past the {} vertices", v.mesh, v.index,
                            v.vertices);
        } else if constexpr (std::is_same_v<T, ScatterError::PatchOrder>) {
          out += kq::format("patch {} does not continue the runs in order", v.patch);
        } else {
          out += kq::format("run {} does not continue the instances in order, or names a missing mesh",
                            v.run);
        }
      },
      e.kind);
}

std::expected<Scatter, ScatterError> read_scatter(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  Scatter scatter;
  // A container without sections is accepted as an empty scatter, so this test has to come before
  // INFO is asked for.
  if (tree->sections.empty()) return scatter;

  auto info = find_section(*tree, make_tag("INFO"));
  if (!info) return missing("INFO");
  auto counts = info_words<4>(*info);
  if (!counts) return std::unexpected(counts.error());
  const auto [mesh_count, patch_count, run_count, instance_count] = *counts;

  std::vector<std::uint32_t> scrbs;
  // Keeps the file order, because a run names its mesh by its position in this list.
  for (std::uint32_t i : ucfx_top_level(*tree)) {
    if (tree->sections[i].tag == make_tag("SCRB")) scrbs.push_back(i);
  }
  // Must hold before the loop below, which indexes scrbs up to mesh_count. It also ties the
  // reserve to sections that were really found.
  if (scrbs.size() != mesh_count) {
    return fail(ScatterError::MeshCount{mesh_count, static_cast<std::uint32_t>(scrbs.size())});
  }
  scatter.meshes.reserve(mesh_count);
  for (std::uint32_t m = 0; m < mesh_count; ++m) {
    auto mesh = read_mesh(*tree, scrbs[m], m);
    if (!mesh) return std::unexpected(mesh.error());
    scatter.meshes.push_back(std::move(*mesh));
  }

  auto ptch = find_section(*tree, make_tag("PTCH"));
  if (!ptch) return missing("PTCH");
  auto ptms = find_section(*tree, make_tag("PTMS"));
  if (!ptms) return missing("PTMS");
  auto inst = find_section(*tree, make_tag("INST"));
  if (!inst) return missing("INST");
  // One row for each record table, so that the three share one size check. A patch is 3 floats, 10
  // words and two u16 fields, 12 + 40 + 4 = 56 bytes; a run is a u32 and two u16 fields, 8 bytes;
  // an instance is twelve halves, 24 bytes.
  struct Table {
    Bytes bytes;
    std::uint32_t count, size;
    const char* name;
  };
  for (const Table& t : {Table{*ptch, patch_count, 56, "PTCH"}, Table{*ptms, run_count, 8, "PTMS"},
                         Table{*inst, instance_count, 24, "INST"}}) {
    // This exact match lets the loops below reserve by count and dereference each cursor read
    // without testing it. If a record's fields change, its size in the table above must change
    // too.
    if (t.bytes.size() != static_cast<std::uint64_t>(t.count) * t.size) {
      return fail(ScatterError::RecordBytes{static_cast<std::uint32_t>(t.bytes.size()), t.count,
                                            t.name});
    }
  }

  // The runs partition the instances and the patches the runs, in file order.
  scatter.runs.reserve(run_count);
  ByteCursor rc(*ptms);
  // Running total that each run's first_instance must equal: runs of 3 and 2 instances have to
  // start at 0 and 3 and leave 5. It has 64 bits so that the sum cannot wrap.
  std::uint64_t instances = 0;
  for (std::uint32_t j = 0; j < run_count; ++j) {
    // Braced initialisers are evaluated left to right, which keeps the three reads in file order.
    ScatterRun run{*rc.u32(), *rc.u16(), *rc.u16()};
    if (run.first_instance != instances || run.mesh >= mesh_count) {
      return fail(ScatterError::RunOrder{j});
    }
    instances += run.instance_count;
    scatter.runs.push_back(run);
  }
  // Catches runs that stop short of the instance table or go beyond it. The number reported is
  // run_count, one past the last run.
  if (instances != instance_count) return fail(ScatterError::RunOrder{run_count});

  scatter.patches.reserve(patch_count);
  ByteCursor pc(*ptch);
  std::uint64_t runs = 0;
  for (std::uint32_t i = 0; i < patch_count; ++i) {
    ScatterPatch p;
    for (auto& v : p.origin) v = *pc.f32();
    for (auto& v : p.values12) v = *pc.u32();
    for (auto& v : p.values28) v = *pc.u32();
    for (auto& v : p.values44) v = *pc.u32();
    p.first_run = *pc.u16();
    p.run_count = *pc.u16();
    // first_run has 16 bits, so once the total passes 65535 another patch fails here.
    if (p.first_run != runs) return fail(ScatterError::PatchOrder{i});
    runs += p.run_count;
    scatter.patches.push_back(p);
  }
  // The patches must account for every run. A file with runs but no patches fails here as patch 0.
  if (runs != run_count) return fail(ScatterError::PatchOrder{patch_count});

  scatter.instances.resize(instance_count);
  ByteCursor ic(*inst);
  for (auto& instance : scatter.instances) {
    // The values stay relative to the patch: its origin is not added here.
    for (auto& v : instance) v = half_to_f32(*ic.u16());
  }
  return scatter;
}

}  // namespace kq::assets
