#pragma once
// Builds terrain primitive groups, terrain patch files and terrain geometry files for tests.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/terrain.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

struct TerrainGroupFixture {
  std::vector<VertexElement> declaration = {{0, 0, 0, DeclType::Float3, DeclUsage::Position}};
  std::uint32_t stride = 12;
  std::vector<Vec3> positions;  // written as Float3 at offset 0 of each vertex
  // Per vertex, f32 values written right after the position (the rest of the stride is zeros).
  std::vector<std::vector<float>> extra;
  std::vector<std::uint16_t> indices;
  std::vector<TerrainRange> ranges;
  std::optional<std::array<std::uint32_t, 9>> run_table;  // with it the group has an INFO
  std::uint32_t first_count = 0;  // A of the INFO; the rest of the ranges are B

  // The group's own sections: PRMT, STRM and IBUF (and INFO when it has a run table).
  std::vector<UcfxNode> sections() const;
};

// A patch file: INFO, MTRL with the UV transforms, and one GEOM per patch.
std::vector<UcfxNode> terrain_patch_file(const std::vector<MaterialRecord>& materials,
                                         const std::vector<std::vector<TerrainGroupFixture>>& patches);
// A geometry file: INFO, MTRL, and GEOM holding BNDS and the group's sections.
std::vector<UcfxNode> terrain_geometry_file(const std::vector<MaterialRecord>& materials,
                                            const TerrainGroupFixture& group);

}  // namespace kq::assets::testing
