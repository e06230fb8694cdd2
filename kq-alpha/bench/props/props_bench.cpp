// The props' per-frame work for 2,000 props of 40 templates: the draw (distance and frustum
// tests, one draw of each prop's intact look) against the same draws pushed bare onto a draw
// list, and the streaming step with half the templates still coming and the focus moving
// far enough each frame that the distance snapshot is taken anew.
#include <benchmark/benchmark.h>

#include "kq-alpha/props/prop_draw.hpp"
#include "kq-alpha/props/prop_streaming.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha::props;
namespace engine = kq::engine;
namespace render = kq::render;

constexpr std::uint32_t kProps = 2000;
constexpr std::uint32_t kTemplates = 40;

engine::MeshPart mesh_part(std::uint16_t node, std::uint32_t first) {
  engine::MeshPart p;
  p.node = node;
  p.ranges.push_back(engine::DrawRange{first, 36, render::MaterialId{}, false});
  return p;
}

BuiltTemplate template_of(std::uint32_t k) {
  BuiltTemplate t;
  const float s = 1.0f + static_cast<float>(k % 5);
  t.box_min = {-s, 0, -s};
  t.box_max = {s, 2 * s, s};
  t.render.parts = {mesh_part(0, 0), mesh_part(1, 36)};
  t.render.state_masks[0] = {0, 1};
  t.render.state_masks[1] = {1, 0};
  return t;
}

// Props on a 45 m grid around the origin; templates below `built` are built.
PropsState island_props(std::uint32_t built) {
  PropsState props;
  for (std::uint32_t k = 0; k < kTemplates; ++k) {
    props.templates[k] = PropTemplate{k, k < built ? std::optional(template_of(k)) : std::nullopt};
    if (k >= built) props.pending.insert(k);
  }
  for (std::uint32_t i = 0; i < kProps; ++i) {
    PropPlacement p;
    p.template_key = i % kTemplates;
    p.position = {static_cast<float>(i % 45) * 45.0f - 1000.0f, 0,
                  static_cast<float>(i / 45) * 45.0f - 1000.0f};
    props.placed[i + 1] = p;
  }
  return props;
}

void BM_DrawProps(benchmark::State& state) {
  const PropsState props = island_props(kTemplates);
  engine::StreamWorld stream;
  engine::Frustum everything;
  engine::DrawList queue;
  for (auto _ : state) {
    queue.entries.clear();
    draw_props(props, queue, stream, {0, 10, 0}, everything, 3000.0f);
    benchmark::DoNotOptimize(queue.entries.data());
  }
  state.counters["draws"] = static_cast<double>(queue.entries.size());
}
BENCHMARK(BM_DrawProps);

void BM_BareDrawListPushes(benchmark::State& state) {
  const PropsState props = island_props(kTemplates);
  std::vector<render::DrawRecord> records;
  for (const auto& [id, p] : props.placed) {
    render::DrawRecord r;
    r.indexed = 1;
    r.count = 36;
    r.world = render::translation_matrix(p.position[0], p.position[1], p.position[2]);
    records.push_back(r);
  }
  engine::DrawList queue;
  for (auto _ : state) {
    queue.entries.clear();
    for (const auto& r : records) render::push_draw(queue, r);
    benchmark::DoNotOptimize(queue.entries.data());
  }
  state.counters["draws"] = static_cast<double>(queue.entries.size());
}
BENCHMARK(BM_BareDrawListPushes);

class Quiet final : public kq::LogSink {
 public:
  void write_line(std::string_view, std::string_view) override {}
};

void BM_StreamProps(benchmark::State& state) {
  PropsState props = island_props(kTemplates / 2);
  auto [request_tx, request_rx] = kq::unbounded_channel<std::uint32_t>();
  auto [result_tx, result_rx] = kq::unbounded_channel<PropBuild>();
  props.worker = PropWorkerLink{std::move(request_tx), std::move(result_rx)};
  for (std::uint32_t k = kTemplates / 2; k < kTemplates / 2 + kMaxInFlight; ++k) {
    props.pending.erase(k);
    props.in_flight.insert(k);
  }
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  engine::StreamWorld stream;
  const auto previous = kq::set_log_sink(std::make_shared<Quiet>());
  // With 8 in flight and nothing finished the step stops early; one finished message a frame
  // that fails keeps it going through the snapshot, take-in and request stages.
  float x = 0;
  for (auto _ : state) {
    const std::uint32_t key = *props.in_flight.begin();
    (void)result_tx.send(PropBuild{key, std::unexpected(std::string("gone"))});
    x = x > 0 ? -100.0f : 100.0f;
    benchmark::DoNotOptimize(
        stream_props(props, gpu, cache, stream, {x, 0, 0}, 5000.0f).has_value());
    props.failed.erase(key);
    props.in_flight.insert(key);
    while (auto asked = request_rx.try_recv()) {
      props.in_flight.erase(*asked);
      props.pending.insert(*asked);
    }
  }
  kq::set_log_sink(previous);
}
BENCHMARK(BM_StreamProps);

}  // namespace
