// The rig build of a car model, with its geometry measured from the model and with the same
// measurements given directly (the share of the build that measuring takes), and the
// tilt-rotor's node meshes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "kq-assets/testing/model_builder.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::engine {
namespace {

namespace kt = assets::testing;

// A hull box and four 32-point discs.
std::vector<std::uint8_t> car_file() {
  // Each call to add takes the current slot_count as its slot number and then raises it, so the
  // count starts at 0 and ends as the number of geometries.
  kt::ModelFixture f;
  f.nodes = {kt::fixture_node(0xB0D7, std::nullopt), kt::fixture_node(0xB0D8, 0, {0, 0.9f, 0})};
  f.slot_count = 0;
  const auto add = [&](std::uint16_t node, std::vector<assets::Vec3> p) {
    const auto slot = static_cast<std::uint8_t>(f.slot_count++);
    f.segments.push_back({node, slot, 0x01});
    // The strip lists just the first three points, one triangle; the others are there as vertices
    // to be measured.
    f.geometries.push_back(
        {slot, assets::GeometryKind::Mesh, {kt::GroupFixture::triangle_strip(p, {0, 1, 2})}});
  };
  std::vector<assets::Vec3> box;
  // The low three bits of k pick the signs of x, y and z: k = 5 gives (0.9, -0.5, 2.2).
  for (int k = 0; k < 8; ++k)
    box.push_back({k & 1 ? 0.9f : -0.9f, k & 2 ? 0.5f : -0.5f, k & 4 ? 2.2f : -2.2f});
  add(1, box);
  for (const auto& at : {assets::Vec3{0.8f, 0.35f, 1.4f}, assets::Vec3{-0.8f, 0.35f, 1.4f},
                         assets::Vec3{0.8f, 0.35f, -1.4f}, assets::Vec3{-0.8f, 0.35f, -1.4f}}) {
    // Read before the push, so it is the new node's own index: 2 for the first disc, after the two
    // nodes above.
    const auto node = static_cast<std::uint16_t>(f.nodes.size());
    f.nodes.push_back(kt::fixture_node(0x2000 + node, 0, at));
    std::vector<assets::Vec3> disc;
    // Sixteen steps of 22.5 degrees with a point on each face give 32 points, 0.2 wide and 0.35 in
    // radius.
    for (int k = 0; k < 16; ++k) {
      const double a = k * std::numbers::pi / 8;
      disc.push_back(
          {-0.1f, static_cast<float>(0.35 * std::cos(a)), static_cast<float>(0.35 * std::sin(a))});
      disc.push_back(
          {0.1f, static_cast<float>(0.35 * std::cos(a)), static_cast<float>(0.35 * std::sin(a))});
    }
    add(node, disc);
  }
  return f.build();
}

// Hands back stored results, so a build that uses it pays for copying lists and not for measuring.
// The centre passed to node_measurements is ignored; the stored measures must already belong to
// the stored candidates.
class GivenGeometry final : public RigGeometry {
 public:
  std::vector<WheelCandidate> candidates;
  std::vector<NodeMeasure> measures;
  std::vector<WheelCandidate> wheel_candidates() const override { return candidates; }
  std::vector<SegmentBox> segment_boxes() const override { return {}; }
  std::vector<NodeMeasure> node_measurements(const Vec3&) const override { return measures; }
};

void BM_BuildDrivableMeasured(benchmark::State& state) {
  const auto bytes = car_file();
  const auto model = assets::read_model(bytes).value();
  for (auto _ : state) benchmark::DoNotOptimize(build_drivable("car", "car", 1, model));
}
BENCHMARK(BM_BuildDrivableMeasured);

void BM_BuildDrivableGiven(benchmark::State& state) {
  const auto bytes = car_file();
  const auto model = assets::read_model(bytes).value();
  const ModelRigGeometry measured(model);
  GivenGeometry g;
  g.candidates = measured.wheel_candidates();
  // Measured once, ahead of the timed loop, around the first candidate's centre; at(0) throws if
  // the model yielded no candidate.
  g.measures = measured.node_measurements(g.candidates.at(0).centre);
  for (auto _ : state) benchmark::DoNotOptimize(build_drivable("car", "car", 1, model, g));
}
BENCHMARK(BM_BuildDrivableGiven);

void BM_OspreyModel(benchmark::State& state) {
  // Runs outside the loop, so its cost stays out of the timing.
  build_osprey_data();
  for (auto _ : state) benchmark::DoNotOptimize(build_osprey_model());
}
BENCHMARK(BM_OspreyModel);

}  // namespace
}  // namespace kq::engine
