// A vehicle crossing a town of 2,000 placed objects (static bodies on a 10 m grid) and 500
// props: the run-into step at each position of its way, against the two searches it starts
// from (the placed objects within reach and the colliders its box overlaps) done bare.
#include <benchmark/benchmark.h>

#include <memory>

#include "kq-alpha/destruct/run_into.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/world_open.hpp"

namespace {

namespace destruct = kq::alpha::destruct;
namespace props = kq::alpha::props;
namespace engine = kq::engine;

constexpr std::uint32_t kObjects = 2000;
constexpr std::uint32_t kProps = 500;
constexpr int kSteps = 100;

struct Town {
  engine::StreamWorld stream;
  props::PropsState props;
  destruct::DestructionState state;
  std::optional<props::PropWorkerConfig> source = props::PropWorkerConfig{};
  // Only the sending end for requests and the receiving end for results leave this function. The
  // other two ends are destroyed on return and no thread is started, so no prop is ever built in
  // the background and the timing holds the step's own work.
  props::WorkerStarter start = [](const props::PropWorkerConfig&) {
    auto [req_tx, req_rx] = kq::unbounded_channel<std::uint32_t>();
    auto [res_tx, res_rx] = kq::unbounded_channel<props::PropBuild>();
    return props::PropWorkerLink{std::move(req_tx), std::move(res_rx)};
  };

  Town() {
    auto world = std::make_shared<engine::World>();
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      engine::PlacedObject o;
      o.entity = i + 1;
      o.model_key = 0x100 + i % 8;
      // Rows of 45, from -225 to 215 on both axes; the 2,000 objects fill 44 rows and put 20 in
      // the last.
      o.position = {static_cast<float>(i % 45) * 10.0f - 225.0f, 0,
                    static_cast<float>(i / 45) * 10.0f - 225.0f};
      world->placed.push_back(o);
    }
    // One entry for each of the eight model keys the objects cycle through, so that none of them
    // lacks one.
    for (std::uint32_t k = 0; k < 8; ++k) world->tables.crashable_set[0x100 + k] = {5000.0f, 0};
    stream.world = world;
    stream.physics = engine::new_physics_world();
    const auto shape =
        std::make_shared<const engine::ModelCollision>(engine::box_shape(engine::Vec3(1, 1, 1)));
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      const auto& p = world->placed[i].position;
      // The tile lists hold indices into world->placed, and the body's owner below carries the
      // same index. Both searches therefore lead back to one object, and the order of placed must
      // not change after this.
      stream.tile_objects[engine::TileKey{engine::tile_coordinate(p[0]), engine::tile_coordinate(p[2])}]
          .push_back(i);
      // The body sits at y 1, the middle of the model bounds given below, which run from 0 to 2 in
      // height. One shape is shared by all the bodies.
      engine::add_object_body(stream.physics,
                              engine::collider_owner_of(engine::HitTarget{engine::HitTarget::Object{i}}),
                              shape, engine::Vec3(p[0], 1, p[2]), engine::Quat(1, 0, 0, 0));
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
      engine::RenderModel m;
      m.bounds = {-1, 0, -1, 1, 2, 1};
      stream.models[0x100 + k] = m;
    }
    props::BuiltTemplate t;
    t.box_min = {-0.5f, 0, -0.5f};
    t.box_max = {0.5f, 1, 0.5f};
    props::PropCollision c;
    c.body_shape = shape;
    t.collision = c;
    props.templates[0x10] = props::PropTemplate{0x10, t};
    for (std::uint32_t i = 0; i < kProps; ++i) {
      props::PropPlacement p;
      p.template_key = 0x10;
      p.model_key = 0x200;
      // Rows of 25, 18 m apart in x and 22 m in z, which gives 20 rows from z -218 to 200. The
      // spacing differs from the objects' 10 m grid, so props fall at varying distances from them.
      p.position = {static_cast<float>(i % 25) * 18.0f - 220.0f, 0,
                    static_cast<float>(i / 25) * 22.0f - 218.0f};
      props.placed[0x1000 + i] = p;
    }
    props.max_radius = 1.0f;
  }

  // The car on its way across the town, heading along +x at 8 m/s.
  static destruct::RammingVehicle car(int step) {
    destruct::RammingVehicle v;
    // The step number alone sets the place; the velocity does not move the car. It goes from x
    // -225 to 220.5 along z 5, which is itself a row of objects. Step 0 lies right on one, while
    // step 1, at -220.5, falls between two, so the loop times both hits and gaps.
    v.transform = kq::render::translation_matrix(-225.0f + 4.5f * static_cast<float>(step), 0, 5.0f);
    v.box_min = {-1, 0, -2.2f};
    v.box_max = {1, 1.5f, 2.2f};
    v.velocity = {8, 0, 0};
    v.mass = 1500;
    return v;
  }
};

void BM_StepLayerObjects(benchmark::State& state) {
  kq::ScopedLogCapture quiet;
  Town town;
  std::vector<engine::HitTarget> contacts;
  // The town is built once and kept, so whatever a step changes in it is still there when the car
  // comes round again after 100 positions.
  int step = 0;
  for (auto _ : state) {
    destruct::RunIntoOutcome out;
    // Emptied for each position but kept outside the loop, so its storage can be reused.
    contacts.clear();
    destruct::step_layer_objects(town.stream, out, town.props, town.state, town.source,
                                 Town::car(step), contacts, "bench car", 8.0f, town.start);
    benchmark::DoNotOptimize(out);
    step = (step + 1) % kSteps;
  }
}
BENCHMARK(BM_StepLayerObjects);

void BM_BareSearches(benchmark::State& state) {
  Town town;
  int step = 0;
  for (auto _ : state) {
    const destruct::RammingVehicle v = Town::car(step);
    const auto centre = props::transform_point(v.transform, props::midpoint(v.box_min, v.box_max));
    // Half the box's diagonal, so the sphere around its centre holds the whole box however it is
    // turned: a box of 2 by 1.5 by 4.4 m gives about 2.53 m.
    const float r = props::length3(props::sub(v.box_max, v.box_min)) / 2.0f;
    auto objects = engine::objects_in_radius(town.stream, centre, r);
    auto owners = engine::overlapping_owners(town.stream.physics, props::to_glm(v.transform),
                                             props::to_glm(v.box_min), props::to_glm(v.box_max));
    // Both results are marked as used; otherwise the compiler might leave out searches whose
    // answers nobody reads.
    benchmark::DoNotOptimize(objects);
    benchmark::DoNotOptimize(owners);
    step = (step + 1) % kSteps;
  }
}
BENCHMARK(BM_BareSearches);

}  // namespace
