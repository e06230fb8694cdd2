// The frame's scene draw on the recording renderer: 200 people, 20 vehicles in play with their
// bodies and 12,000 live particles, against as many bare draw-list pushes as it makes.
#include <benchmark/benchmark.h>

#include "kq-alpha/scene/scene_draw.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq;
using namespace kq::alpha;

// Draws a busy scene through the recording GPU and compares it with bare pushes onto a draw list.
// The fixture fills the scene once with vehicles, people and particles; the timed loop then only
// empties the list and draws again, so no simulation runs between frames. This helper gives
// vehicles and people a minimal model of one part with one 36-index range, told apart by material
// number, which keeps the cost on the scene's side and not in the models.
std::shared_ptr<const engine::RenderModel> one_part_model(std::uint32_t material) {
  auto m = std::make_shared<engine::RenderModel>();
  engine::MeshPart part;
  part.ranges = {{0, 36, render::MaterialId{material}, false}};
  m->parts = {part};
  return m;
}

struct Busy {
  // Must stay above the scene: members are initialised in declaration order, and the scene's
  // initialiser uses the GPU.
  render::RecordingGpu gpu;
  scene::SceneState scene = std::move(*scene::new_scene_state(gpu));
  render::FrameDescription camera = render::set_view_projection({0, 2, -50}, {0, 0, 1}, 1.0f, 1.6f, 0.1f, 10000);

  Busy() {
    engine::StreamWorld stream;
    stream.world = std::make_shared<engine::World>();
    stream.physics = engine::new_physics_world();
    // The stream world moves into the scene before any vehicle is spawned, because the bodies
    // below are created in the scene's own physics world.
    scene.stream_world = std::move(stream);
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->hull_box = {engine::Vec3(-1, 0, -2), engine::Vec3(1, 1, 2)};
    rig->model_bounds = rig->hull_box;
    rig->mass = 1000;
    const auto car = one_part_model(50);
    // Twenty vehicles in a row along x, from 0 to 114. They share one rig and one model, while
    // each has its own body in the physics world.
    for (int i = 0; i < 20; ++i) {
      alpha::traffic::VehicleInPlay v;
      v.rig = rig;
      v.model = car;
      v.body = engine::spawn_vehicle_body(scene.stream_world->physics, engine::vehicle_rig_view(*rig),
                                          engine::Vec3(6.0f * i, 1, 0), 0.0f);
      scene.vehicles.push_back(std::move(v));
    }
    npc::PersonTemplate kind;
    kind.render = one_part_model(51);
    // One template serves the whole crowd, so the list has a single entry.
    scene.people.templates = {kind};
    for (int i = 0; i < 200; ++i) {
      npc::PersonState p;
      p.position = {static_cast<float>(i % 20) * 3.0f, 0, static_cast<float>(i / 20) * 3.0f};
      scene.people.people.push_back(std::move(p));
    }
    scene::ParticleSystem particles;
    const auto layout = scene::scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                                    {render::Semantic::tex_coord(0), render::VertexFormat::Float2},
                                                    {render::Semantic::color(), render::VertexFormat::Float4}});
    // Sized by the scene's own particle limit, not by the 12,000 particles made here.
    particles.vertex_buffer = *gpu.create_vertex_buffer({layout, scene::kParticleVertices, 0}, std::nullopt);
    engine::EmitterDef def;
    def.frames = {{0, 0, 0.5f, 0.5f}};
    def.colour_keys = {{200, 200, 200, 255, 1.0f}, {50, 50, 50, 128, -1.0f}};
    def.size = assets::Curve{true, 0, {}, 1.0f, 1, 0};
    particles.library.effects[7] = {def};
    engine::Emitter e;
    // Has to match the key the definition was stored under in the library just above, since the
    // emitter refers to its effect by number.
    e.effect = 7;
    for (int i = 0; i < 12000; ++i) {
      engine::Particle p;
      // Lays the particles out as a sheet 100 wide and 120 high at z = 10: i = 250 lands at x =
      // 15, y = 0.2.
      p.position = {static_cast<float>(i % 100) * 0.3f, static_cast<float>(i / 100) * 0.1f, 10};
      // Ages alternate between 0 and 1 with a lifetime of 1, so half sit at the very start of
      // their life and half exactly at its end.
      p.age = static_cast<float>(i % 2);
      p.lifetime = 1;
      e.particles.push_back(p);
    }
    particles.live.emitters = {e};
    scene.particles = std::move(particles);
  }
};

void BM_DrawSceneObjects(benchmark::State& state) {
  Busy b;
  render::DrawList list;
  std::size_t pushed = 0;
  for (auto _ : state) {
    list.entries.clear();
    auto drawn = scene::draw_scene_objects(b.scene, b.gpu, list, b.camera);
    if (!drawn) state.SkipWithError("draw failed");
    // Overwritten each frame, so the counter reports the last frame's list length. Compare it with
    // the fixed 12,220 pushes of the anchor when reading the two times together.
    pushed = list.entries.size();
    benchmark::DoNotOptimize(list.entries.data());
  }
  state.counters["records"] = static_cast<double>(pushed);
}
BENCHMARK(BM_DrawSceneObjects)->Unit(benchmark::kMicrosecond);

// The anchor: one bare push per thing drawn (200 people, 20 vehicles, 12,000 particles).
void BM_BarePushes(benchmark::State& state) {
  render::DrawList list;
  render::DrawRecord r;
  r.indexed = 1;
  r.count = 36;
  for (auto _ : state) {
    list.entries.clear();
    for (int i = 0; i < 200 + 20 + 12000; ++i) {
      // Gives successive records different sort positions; the rest of the record is reused
      // unchanged.
      r.sort_position = {static_cast<float>(i), 0, 0};
      render::push_draw(list, r);
    }
    benchmark::DoNotOptimize(list.entries.data());
  }
}
BENCHMARK(BM_BarePushes)->Unit(benchmark::kMicrosecond);

}  // namespace
