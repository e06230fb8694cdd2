// `build_terrain_cell` (the full-cell job after its asset read, collision included) on a cell
// as large as one part's 16-bit indices allow: 256 x 256 vertices with normals, texture
// coordinates and colours, drawn as 255 row strips, against a plain copy of the same vertex
// bytes, and the same mesh work without the collision shape. Bytes processed are the job's
// output (vertex records and indices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "kq-assets/testing/terrain_builder.hpp"
#include "kq-engine/world/terrain_cell.hpp"

namespace {

using namespace kq::engine;
namespace ka = kq::assets;
namespace kt = kq::assets::testing;

constexpr std::uint32_t kSide = 256;

kt::TerrainGroupFixture big_part() {
  kt::TerrainGroupFixture g;
  g.declaration = {{0, 0, 0, ka::DeclType::Float3, ka::DeclUsage::Position},
                   {0, 12, 0, ka::DeclType::Float3, ka::DeclUsage::Normal},
                   {0, 24, 0, ka::DeclType::Float2, ka::DeclUsage::TexCoord},
                   {0, 32, 0, ka::DeclType::Float4, ka::DeclUsage::Color}};
  g.stride = 48;
  for (std::uint32_t z = 0; z < kSide; ++z) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float fx = -200.0f + 400.0f * x / (kSide - 1), fz = -200.0f + 400.0f * z / (kSide - 1);
      g.positions.push_back({fx, 3.0f * std::sin(fx * 0.05f) * std::cos(fz * 0.07f), fz});
      g.extra.push_back({0, 1, 0, fx / 400, fz / 400, 0.8f, 0.2f, 0.1f, 0.0f});
    }
  }
  for (std::uint32_t z = 0; z + 1 < kSide; ++z) {
    const auto first = static_cast<std::uint32_t>(g.indices.size());
    for (std::uint32_t x = 0; x < kSide; ++x) {
      g.indices.push_back(static_cast<std::uint16_t>(z * kSide + x));
      g.indices.push_back(static_cast<std::uint16_t>((z + 1) * kSide + x));
    }
    g.ranges.push_back({0, 0, first, static_cast<std::uint16_t>(2 * kSide - 2),
                        static_cast<std::uint16_t>(z * kSide), static_cast<std::uint16_t>((z + 2) * kSide - 1), 0});
  }
  return g;
}

const std::vector<std::uint8_t>& cell_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    ka::MaterialRecord m;
    m.textures = {0x11, 0x22};
    m.technique = 0x1234;
    return kt::build_ucfx(kt::terrain_patch_file({m}, {{big_part()}}));
  }();
  return bytes;
}

std::optional<TerrainProgram> no_programs(std::uint32_t) { return std::nullopt; }

void BM_BuildTerrainCell(benchmark::State& state) {
  const auto& bytes = cell_bytes();
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    auto mesh = build_terrain_cell(bytes, 1, {0, 0, 0}, no_programs);
    if (!mesh) state.SkipWithError("the cell did not build");
    out_bytes = mesh->vertices.size() + 4 * mesh->indices.size();
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out_bytes));
  state.counters["output_MB"] = static_cast<double>(out_bytes) / 1e6;
}
BENCHMARK(BM_BuildTerrainCell)->Unit(benchmark::kMillisecond);

// The same part as a low-resolution cell without skirts: the mesh work without the collision
// shape, to show what the physics build costs.
void BM_BuildLowResCellNoSkirts(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = kt::build_ucfx(kt::terrain_geometry_file({}, big_part()));
  for (auto _ : state) {
    auto mesh = build_low_res_cell(bytes, 1, {0, 0, 0}, false);
    if (!mesh) state.SkipWithError("the cell did not build");
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
}
BENCHMARK(BM_BuildLowResCellNoSkirts)->Unit(benchmark::kMillisecond);

void BM_CopyVertexBytes(benchmark::State& state) {
  const std::size_t len = std::size_t{kSide} * kSide * kTerrainVertexSize;
  std::vector<std::uint8_t> from(len, 0x5A), to(len);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), len);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * len));
}
BENCHMARK(BM_CopyVertexBytes)->Unit(benchmark::kMillisecond);

}  // namespace
