#pragma once
// Builds scatter files for tests: meshes (SCRB with INFO, MTRL, STRM and IBUF), patches, runs
// and half-precision instances.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

struct ScatterMeshSpec {
  std::uint32_t stride = 12;
  std::uint32_t vertex_count = 3;
  std::vector<std::uint8_t> decl;      // declaration records, end record included
  std::vector<std::uint8_t> vertices;  // vertex_count x stride bytes unless a test breaks it
  std::vector<std::uint16_t> indices;
};

struct ScatterPatchSpec {
  std::array<float, 3> origin{};
  std::uint16_t first_run = 0, run_count = 0;
};

struct ScatterRunSpec {
  std::uint32_t first_instance = 0;
  std::uint16_t instance_count = 0, mesh = 0;
};

// A declaration of one Float3 position at offset 0 of stream 0, then the end record.
std::vector<std::uint8_t> position_decl();

// The SCRB section of one mesh.
UcfxNode scatter_mesh_node(const ScatterMeshSpec& mesh);

struct ScatterSpec {
  std::vector<ScatterMeshSpec> meshes;
  std::vector<ScatterPatchSpec> patches;
  std::vector<ScatterRunSpec> runs;
  std::vector<std::array<std::uint16_t, 12>> instances;  // half-precision bits
  // INFO counts; by default the sizes of the lists above.
  std::int64_t mesh_count = -1, patch_count = -1, run_count = -1, instance_count = -1;

  std::vector<UcfxNode> sections() const;
  std::vector<std::uint8_t> build() const;
};

}  // namespace kq::assets::testing
