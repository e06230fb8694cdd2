/*
 * Enters placed objects into the props state by id, queues their templates for the builder
 * threads, and answers how far that building has come. The placing calls go through
 * insert_placement and note_template, so a prop gets its placement, and a template key met for the
 * first time joins `pending`. The worker is started at most once for a props state, and not before
 * the first placement that needs it. The lookups go from prop id to placement to template and give
 * null where a link is missing. The two progress questions weigh pending keys by distance, using
 * the last snapshot's focus and the squared range.
 */
#include "kq-alpha/props/placement.hpp"

#include <memory>
#include <string>
#include <utility>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/props/prop_worker.hpp"

namespace kq::alpha::props {

namespace {

// Builders that share one request queue when loading may run side by side.
inline constexpr int kWorkerThreads = 3;

// A newly known template waits in `pending`; a built one gives the prop its body on the next
// streaming call when `ready_if_built`.
void note_template(PropsState& props, std::uint32_t id, std::uint32_t key, bool ready_if_built) {
  // The key joins `pending` in the same step that creates its template entry, so fifty props of
  // one template ask for one build. A template that is known but not yet built matches neither
  // branch, and nothing is queued for the prop here.
  const auto t = props.templates.find(key);
  if (t == props.templates.end()) {
    props.templates.emplace(key, PropTemplate{key, std::nullopt});
    props.pending.insert(key);
  } else if (t->second.built && ready_if_built) {
    props.ready.insert(id);
  }
}

// The callers check that `id` is free first: emplace would keep an old entry, yet the counters
// would still move on.
void insert_placement(PropsState& props, std::uint32_t id, const engine::PropObject& o,
                      bool wrecked) {
  props.placed.emplace(
      id, PropPlacement{o.rotation, o.template_key, o.position, o.model_key, wrecked, o.flag});
  // props_status compares `generation2` with the snapshot's copy to learn whether the snapshot's
  // distances still fit the placements.
  ++props.generation;
  ++props.generation2;
}

// The props are the state layers' placed objects, kept by id; the template a prop names is the
// model object its placed object names, and its flag the placed object's name flag.
engine::PropObject prop_object_of(const engine::PlacedObject& o) {
  return engine::PropObject{o.template_id, o.position, o.rotation, o.model_key,
                            static_cast<std::uint8_t>(o.model_from_name ? 1 : 0)};
}

// False for an id the world does not know or one placed already, so the batch calls count only new
// props, and an id listed twice counts once.
bool place_one(PropsState& props, const engine::World& world, std::uint32_t id) {
  const auto found = world.placed_by_id.find(id);
  if (found == world.placed_by_id.end() || props.placed.contains(id)) return false;
  const engine::PropObject o = prop_object_of(found->second);
  insert_placement(props, id, o, world.props.wrecked.contains(id));
  // The mass is found by model key but kept by prop id. Toppling and collapsing later give it to
  // each part in place of the template's own shares.
  if (const auto mass = world.props.piece_masses.find(o.model_key);
      mass != world.props.piece_masses.end()) {
    props.part_values[id] = mass->second;
  }
  note_template(props, id, o.template_key, true);
  return true;
}

// The batch calls run this after their loop, so the threads start when the keys are already
// queued. With nothing pending, no thread is started.
void start_when_pending(PropsState& props, const PropWorkerConfig& config,
                        const WorkerStarter& start) {
  if (!props.pending.empty() && !props.worker) props.worker = start(config);
}

// Left squared because the readers compare it with the squared range, which saves the root.
float squared_distance(const Vec3& a, const Vec3& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

PropWorkerLink start_prop_worker(const PropWorkerConfig& config) {
  auto [request_tx, request_rx] = kq::unbounded_channel<std::uint32_t>();
  auto [result_tx, result_rx] = kq::unbounded_channel<PropBuild>();
  // The one request receiver is shared by all the builders, while each of them gets its own copy
  // of the result sender.
  auto shared = std::make_shared<SharedReceiver<std::uint32_t>>(std::move(request_rx));
  // Builders side by side answer in the order they finish; one alone answers in the order
  // asked, as the runs that come out alike need.
  const int workers = scene::loaders_one_at_a_time() ? 1 : kWorkerThreads;
  for (int i = 0; i < workers; ++i) {
    // The closure holds `install` by value, so a thread keeps no reference to `config`. It must be
    // mutable because its captures are moved on into prop_worker.
    scene::spawn_worker("prop builder", [tx = result_tx, install = config.install, shared]() mutable {
      prop_worker(std::move(tx), std::move(install), std::move(shared));
    });
  }
  return PropWorkerLink{std::move(request_tx), std::move(result_rx)};
}

bool place_prop(PropsState& props, const PropWorkerConfig& config, const engine::World& world,
                std::uint32_t id, const WorkerStarter& start) {
  const bool placed = place_one(props, world, id);
  start_when_pending(props, config, start);
  return placed;
}

std::uint32_t place_props(PropsState& props, const PropWorkerConfig& config,
                          const engine::World& world, std::vector<std::uint32_t> ids,
                          const WorkerStarter& start) {
  std::uint32_t count = 0;
  for (std::uint32_t id : ids) count += place_one(props, world, id) ? 1 : 0;
  start_when_pending(props, config, start);
  return count;
}

std::uint32_t place_layer_props(PropsState& props, const PropWorkerConfig& config,
                                const engine::World& world,
                                std::span<const scene::StateLayerEntity> objects,
                                const WorkerStarter& start) {
  std::uint32_t count = 0;
  for (const auto& o : objects) count += place_one(props, world, o.entity) ? 1 : 0;
  start_when_pending(props, config, start);
  return count;
}

// Takes the object from the caller instead of looking it up in the world, enters it as not
// wrecked, and records no part mass for it.
bool ensure_prop_placed(PropsState& props, const PropWorkerConfig& config, std::uint32_t id,
                        const engine::PropObject& object, const WorkerStarter& start) {
  if (props.placed.contains(id)) return false;
  insert_placement(props, id, object, false);
  // The stand-in for a destroyed object waits for its own template's build, never for a body.
  note_template(props, id, object.template_key, false);
  // Unlike start_when_pending, this starts the worker even when the template was known and nothing
  // new is pending.
  if (!props.worker) props.worker = start(config);
  return true;
}

bool spawn_game_prop(PropsState& props, const std::optional<PropWorkerConfig>& config,
                     const engine::StreamWorld* stream_world, std::uint32_t id,
                     const WorkerStarter& start) {
  if (!config || !stream_world || !stream_world->world) return false;
  return place_prop(props, *config, *stream_world->world, id, start);
}

std::uint32_t place_props_by_ids(PropsState& props, const std::optional<PropWorkerConfig>& config,
                                 const engine::StreamWorld* stream_world,
                                 std::vector<std::uint32_t> ids, const WorkerStarter& start) {
  if (!config || !stream_world || !stream_world->world) return 0;
  return place_props(props, *config, *stream_world->world, std::move(ids), start);
}

void set_prop_name(PropsState& props, std::uint32_t id, std::string_view text) {
  props.names[id] = std::make_shared<const std::string>(text);
}

// The ids share one string, so naming a large group allocates the text once. Earlier names are
// replaced.
void name_props(PropsState& props, std::span<const std::uint32_t> ids, std::string_view text) {
  const auto name = std::make_shared<const std::string>(text);
  for (std::uint32_t id : ids) props.names[id] = name;
}

// The pointer leads into the template entry held by the props state, so do not keep it across a
// change to that entry.
const BuiltTemplate* built_template_of(const PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return nullptr;
  const auto t = props.templates.find(p->second.template_key);
  if (t == props.templates.end() || !t->second.built) return nullptr;
  return &*t->second.built;
}

SharedPartSet prop_template_of(const PropsState& props, std::uint32_t id) {
  const BuiltTemplate* t = built_template_of(props, id);
  if (!t || !t->collision || t->collision->shape_kind == kNoShape) return nullptr;
  return t->collision->part_shape;
}

// A wrecked prop gives null even though its template is built, which is how break_prop_parts comes
// to refuse it.
std::shared_ptr<const PropModelParts> prop_template_model(const PropsState& props,
                                                          std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || p->second.wrecked) return nullptr;
  const BuiltTemplate* t = built_template_of(props, id);
  return t ? t->model : nullptr;
}

bool wait_prop_builds_answered(PropsState& props, std::chrono::milliseconds timeout) {
  if (!props.worker) return true;
  return props.worker->results.wait_arrived(props.worker->requests.sent(), timeout);
}

// Builds asked for or waiting to be taken in always count as unsettled. Pending keys count only
// within range: with a range of 100 the limit is 10000, so a key at squared distance 14400 holds
// nothing up. Without a snapshot no distance is known, and the answer is false.
bool props_settled(const PropsState& props) {
  if (!props.in_flight.empty() || !props.finished.empty()) return false;
  if (props.pending.empty()) return true;
  if (!props.snapshot) return false;
  const float limit = props.range * props.range;
  for (std::uint32_t key : props.pending) {
    const auto d = props.snapshot->distances.find(key);
    if (d != props.snapshot->distances.end() && d->second <= limit) return false;
  }
  return true;
}

PropsStatus props_status(const PropsState& props) {
  PropsStatus s;
  s.placed = static_cast<std::uint32_t>(props.placed.size());
  for (const auto& [key, t] : props.templates) s.built += t.built ? 1 : 0;
  s.waiting = static_cast<std::uint32_t>(props.finished.size() + props.in_flight.size());
  s.pending = static_cast<std::uint32_t>(props.pending.size());
  s.failed = static_cast<std::uint32_t>(props.failed.size());
  // `pending_in_range` keeps its default here, as there is nothing to count or no focus to measure
  // from.
  if (props.pending.empty() || !props.snapshot) return s;
  const float limit = props.range * props.range;
  const auto count_within = [&](const std::unordered_map<std::uint32_t, float>& distances) {
    std::uint32_t n = 0;
    for (std::uint32_t key : props.pending) {
      const auto d = distances.find(key);
      n += (d != distances.end() && d->second <= limit) ? 1 : 0;
    }
    return n;
  };
  if (props.generation2 == props.snapshot->generation2) {
    s.pending_in_range = count_within(props.snapshot->distances);
    return s;
  }
  // The placements have changed since the snapshot, so the distances are worked out again from its
  // focus. They are kept until `generation2` moves on, which spares repeated status calls the walk
  // over the placed props.
  InRangeCache& cache = props.in_range_cache;
  if (!cache.distances || cache.generation2 != props.generation2) {
    std::unordered_map<std::uint32_t, float> nearest;
    for (const auto& [id, p] : props.placed) {
      if (!props.pending.contains(p.template_key)) continue;
      const float d = squared_distance(props.snapshot->focus, p.position);
      // Keeps the nearest prop of each key: squared distances 900 and then 400 leave 400.
      const auto [it, fresh] = nearest.emplace(p.template_key, d);
      if (!fresh && d < it->second) it->second = d;
    }
    cache.distances = std::move(nearest);
    cache.generation2 = props.generation2;
  }
  s.pending_in_range = count_within(*cache.distances);
  return s;
}

}  // namespace kq::alpha::props
