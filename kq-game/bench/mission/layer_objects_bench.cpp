// A 1,000-object layer with three members each registered and removed again, and the layer
// owners' member pairing over it, beside copying the same object records into a table: the
// anchor is what the records alone cost.
#include <benchmark/benchmark.h>

#include "kq-game/host/object_record.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/layer_objects.hpp"

namespace {

using namespace kq::game;

// Also the divisor of the reported rate: items are counted per layer object, not per record,
// though each object brings three members.
constexpr std::uint32_t kObjects = 1000;

std::vector<LayerObject> layer() {
  std::vector<LayerObject> out;
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    LayerObject o;
    // `emplace` returns the new value, so `id` and `guid` are set to the same number in one step.
    o.id = o.guid.emplace(0x1000 + i);
    o.name = "truck " + std::to_string(i);
    o.position = {float(i), 0, float(i)};
    o.label_hashes = {i, i + 1};
    o.members = {{"gunner guy", "gunner"}, {"driver guy", "Seat_Driver"}, {"rider", "passenger"}};
    out.push_back(std::move(o));
  }
  return out;
}

// Writes the same 4,000 records as registering the layer would, without its bookkeeping. The host
// is built and destroyed inside the timing here and in BM_LoadAndUnloadLayer, so that cost is in
// both.
void BM_CopyRecords(benchmark::State& state) {
  const auto objects = layer();
  for (auto _ : state) {
    HostContext host;
    // Member guids start at 0x40000001, far above the objects' 0x1000 to 0x13E7, so no member
    // overwrites an object.
    std::uint32_t member = 0x40000000u;
    for (const auto& o : objects) {
      ObjectRecord r = new_object_record(o.name, o.position);
      r.label_hashes = o.label_hashes;
      host.objects[*o.guid] = r;
      for (const auto& m : o.members) host.objects[++member] = new_object_record(m.second, o.position);
    }
    benchmark::DoNotOptimize(host.objects.size());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_LoadAndUnloadLayer(benchmark::State& state) {
  const auto objects = layer();
  for (auto _ : state) {
    HostContext host;
    register_layer_objects(host, objects, true);
    // Each object counts once plus its three members, so 4,000 records are expected; fewer would
    // mean that guids collided or members were skipped, and the timing would be of less work.
    if (host.objects.size() != kObjects * 4) {
      state.SkipWithError("the layer registered wrong");
      return;
    }
    register_layer_objects(host, objects, false);
    benchmark::DoNotOptimize(host.objects.size());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The layer is registered once before the loop, so only the pairing is timed. One entry per object
// is expected, with the members gathered under their owners instead of counted on their own.
void BM_ObjectsByLayerOwner(benchmark::State& state) {
  const auto objects = layer();
  HostContext host;
  register_layer_objects(host, objects, true);
  for (auto _ : state) {
    auto owners = objects_by_layer_owner(host);
    if (owners.size() != kObjects) {
      state.SkipWithError("the members paired wrong");
      return;
    }
    benchmark::DoNotOptimize(owners.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_CopyRecords);
BENCHMARK(BM_LoadAndUnloadLayer);
BENCHMARK(BM_ObjectsByLayerOwner);

}  // namespace
