/*
 * Turns terrain fixtures into UCFX node trees. `TerrainGroupFixture::sections` writes a group's
 * ranges, vertices and indices, and both file functions place that result under their own GEOM
 * nodes next to the material records. The patch form takes many groups per patch, each in a PRMG
 * node; the geometry form takes a single group and puts its sections straight into GEOM. The nodes
 * come back unserialised, so a caller can still change them.
 */
#include "kq-assets/testing/terrain_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets::testing {

// Each range becomes a 20-byte record, with `value18` at its offset 18. Indices and ranges are
// written as given, without a check against the vertices.
std::vector<UcfxNode> TerrainGroupFixture::sections() const {
  ByteWriter prmt;
  for (const auto& r : ranges) {
    prmt.u32(r.value0).u32(r.material).u32(r.first_index).u16(r.triangle_count);
    prmt.u16(r.lowest_vertex).u16(r.highest_vertex).u16(r.value18);
  }
  ByteWriter data;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto& p = positions[i];
    data.f32(p[0]).f32(p[1]).f32(p[2]);
    std::uint32_t written = 12;
    if (i < extra.size()) {
      for (float v : extra[i]) data.f32(v);
      written += static_cast<std::uint32_t>(4 * extra[i].size());
    }
    // Pads the vertex up to the stride: with stride 24 and two extra floats, 12 + 8 bytes are
    // written and 4 zeros follow. Extras that overrun the stride are not cut, which would shift
    // the vertices after them.
    data.zeros(stride > written ? stride - written : 0);
  }
  ByteWriter sinfo, iinfo, idata;
  sinfo.u32(static_cast<std::uint32_t>(declaration.size() + 1)).u32(stride)
      .u32(static_cast<std::uint32_t>(positions.size()));
  iinfo.i32(static_cast<std::int32_t>(indices.size()));
  for (auto i : indices) idata.u16(i);
  std::vector<UcfxNode> out;
  if (run_table) {
    ByteWriter info;
    // `first_count` must not exceed the number of ranges, or the unsigned difference wraps. Five
    // ranges with a `first_count` of 2 give 2 and 3.
    info.u32(first_count).u32(static_cast<std::uint32_t>(ranges.size()) - first_count);
    for (auto w : *run_table) info.u32(w);
    out.push_back(ucfx_leaf("INFO", info.take()));
  }
  out.push_back(ucfx_leaf("PRMT", prmt.take()));
  out.push_back(ucfx_node("STRM", {ucfx_leaf("info", sinfo.take()),
                                   ucfx_leaf("decl", decl_bytes(declaration)),
                                   ucfx_leaf("data", data.take())}));
  out.push_back(ucfx_node("IBUF", {ucfx_leaf("info", iinfo.take()), ucfx_leaf("data", idata.take())}));
  return out;
}

std::vector<UcfxNode> terrain_patch_file(const std::vector<MaterialRecord>& materials,
                                         const std::vector<std::vector<TerrainGroupFixture>>& patches) {
  ByteWriter info;
  info.u32(1).u32(2).u32(3).u32(4).u32(5).u32(6);
  info.u32(static_cast<std::uint32_t>(materials.size())).u32(static_cast<std::uint32_t>(patches.size()));
  ByteWriter mtrl;
  for (const auto& m : materials) mtrl.raw(material_bytes(m));
  // 64 floats per material follow after all the records. The values run on across materials, so
  // the second material's start at 64.
  for (std::size_t i = 0; i < materials.size() * 64; ++i) mtrl.f32(static_cast<float>(i));
  std::vector<UcfxNode> top = {ucfx_leaf("INFO", info.take()), ucfx_leaf("MTRL", mtrl.take())};
  for (const auto& groups : patches) {
    ByteWriter ginfo, poff;
    ginfo.u32(static_cast<std::uint32_t>(groups.size()));
    for (std::uint32_t k = 0; k < 10; ++k) ginfo.u32(100 + k);
    poff.f32(1.0f).f32(2.0f).f32(3.0f);
    std::vector<UcfxNode> children = {ucfx_leaf("INFO", ginfo.take()), ucfx_leaf("POFF", poff.take())};
    for (const auto& g : groups) {
      auto sections = g.sections();
      // A group without a run table still gets an INFO here, of the same 44 bytes: all its ranges
      // in the first count, none in the second, and nine zero words. It goes in front because
      // `sections` puts its own INFO first too.
      if (!g.run_table) {
        ByteWriter pinfo;
        pinfo.u32(static_cast<std::uint32_t>(g.ranges.size())).u32(0).zeros(36);
        sections.insert(sections.begin(), ucfx_leaf("INFO", pinfo.take()));
      }
      children.push_back(ucfx_node("PRMG", std::move(sections)));
    }
    top.push_back(ucfx_node("GEOM", std::move(children)));
  }
  return top;
}

std::vector<UcfxNode> terrain_geometry_file(const std::vector<MaterialRecord>& materials,
                                            const TerrainGroupFixture& group) {
  ByteWriter mtrl, bnds;
  for (const auto& m : materials) mtrl.raw(material_bytes(m));
  for (std::uint32_t k = 0; k < 10; ++k) bnds.u32(200 + k);
  std::vector<UcfxNode> geom = {ucfx_leaf("BNDS", bnds.take())};
  // Moving is fine here: `sections` returns a fresh vector that lives until the loop ends, so the
  // fixture stays unchanged. A group without a run table gets no INFO in this form.
  for (auto& s : group.sections()) geom.push_back(std::move(s));
  return {ucfx_leaf("INFO", ByteWriter().u32(0x1F0).take()), ucfx_leaf("MTRL", mtrl.take()),
          ucfx_node("GEOM", std::move(geom))};
}

}  // namespace kq::assets::testing
