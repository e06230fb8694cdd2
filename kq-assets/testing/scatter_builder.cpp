/*
 * Turns plain lists of meshes, patches, runs and instances into the sections of a scatter file.
 * ScatterSpec::sections writes the counts, one SCRB section per mesh and then the three record
 * tables, and build wraps them in a container. The records refer to each other by index and
 * nothing is cross-checked, so inconsistent specs are written as given.
 */
#include "kq-assets/testing/scatter_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/tree_builder.hpp"

namespace kq::assets::testing {

// Two 8-byte records: the position element, then the end record, which starts with 0xFF.
std::vector<std::uint8_t> position_decl() {
  // Float3 (2), method 0, usage Position (0), usage index 0.
  return ByteWriter().u16(0).u16(0).u8(2).u8(0).u8(0).u8(0).u16(0xFF).u16(0).u32(0).take();
}

// The stride and vertex count are written as given, even when they disagree with the vertex bytes,
// but the index count always comes from the list.
UcfxNode scatter_mesh_node(const ScatterMeshSpec& mesh) {
  ByteWriter info;
  for (std::uint32_t i = 0; i < 5; ++i) info.u32(10 + i);
  ByteWriter indices;
  for (auto i : mesh.indices) indices.u16(i);
  return ucfx_node(
      "SCRB",
      {ucfx_leaf("INFO", info.take()), ucfx_leaf("MTRL", material_record_bytes({0x5C4B})),
       ucfx_node("STRM", {ucfx_leaf("info", ByteWriter().u32(0).u32(mesh.stride)
                                                .u32(mesh.vertex_count).take()),
                          ucfx_leaf("decl", mesh.decl), ucfx_leaf("data", mesh.vertices)}),
       ucfx_node("IBUF",
                 {ucfx_leaf("info", ByteWriter().u32(static_cast<std::uint32_t>(mesh.indices.size()))
                                        .take()),
                  ucfx_leaf("data", indices.take())})});
}

std::vector<UcfxNode> ScatterSpec::sections() const {
  // A negative count means the list's real size. Zero is a stated value, so an INFO count of 0 can
  // be written beside a list that has entries.
  auto count = [](std::int64_t given, std::size_t n) {
    return given < 0 ? static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(given);
  };
  std::vector<UcfxNode> out;
  out.push_back(ucfx_leaf("INFO", ByteWriter()
                                      .u32(count(mesh_count, meshes.size()))
                                      .u32(count(patch_count, patches.size()))
                                      .u32(count(run_count, runs.size()))
                                      .u32(count(instance_count, instances.size()))
                                      .take()));
  for (const auto& m : meshes) out.push_back(scatter_mesh_node(m));
  ByteWriter ptch;
  // Each patch takes 56 bytes: a 12-byte origin, ten filler words from 100 to 109, and two 16-bit
  // run fields.
  for (const auto& p : patches) {
    for (float v : p.origin) ptch.f32(v);
    for (std::uint32_t i = 0; i < 10; ++i) ptch.u32(100 + i);
    ptch.u16(p.first_run).u16(p.run_count);
  }
  ByteWriter ptms;
  for (const auto& r : runs) ptms.u32(r.first_instance).u16(r.instance_count).u16(r.mesh);
  ByteWriter inst;
  for (const auto& i : instances) {
    for (auto h : i) inst.u16(h);
  }
  out.push_back(ucfx_leaf("PTCH", ptch.take()));
  out.push_back(ucfx_leaf("PTMS", ptms.take()));
  out.push_back(ucfx_leaf("INST", inst.take()));
  return out;
}

std::vector<std::uint8_t> ScatterSpec::build() const { return build_ucfx(sections()); }

}  // namespace kq::assets::testing
