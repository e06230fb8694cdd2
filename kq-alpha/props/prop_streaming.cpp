/*
 * Moves template keys from pending through in_flight into templates as built entries, or into
 * failed. Worker results wait in finished until take_in uploads their textures and models. Bodies
 * come by two routes: take_in serves props placed before their build arrived, and
 * give_ready_props_bodies serves ids queued in ready whose template is already built. One distance
 * snapshot orders both the taking in and the requesting, and is kept between calls so that the
 * placed props need not be scanned each frame.
 */
#include "kq-alpha/props/prop_streaming.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/loaded_model_source.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::props {

namespace {

// Masses for entries that carry none of their own: template_mass picks this one when bit 0 of the
// entry's flags is set, else the light one.
constexpr float kHeavyDefault = 2000.0f;
constexpr float kLightDefault = 50.0f;

// An empty clock falls back to the steady clock; a supplied one decides how the take-in budget
// runs down.
std::chrono::steady_clock::time_point now(const engine::StreamClock& clock) {
  return clock ? clock() : std::chrono::steady_clock::now();
}

// Left squared to save the root, so a limit compared with it must be squared too, as stream_props
// does with range.
float squared_distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(a, b);
  return dot3(d, d);
}

// The ids 16 and 255 give "0x10, 0xff"; an empty list gives an empty string.
std::string hex_ids(const std::vector<std::uint32_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ", ";
    out += kq::format("{:#x}", ids[i]);
  }
  return out;
}

// The queue is emptied up front, so an id skipped below is not tried again unless it is queued
// anew. One skipped because its template is not built yet gets its body from take_in when the
// build arrives.
void give_ready_props_bodies(PropsState& props, engine::PhysicsWorld& physics) {
  std::vector<std::uint32_t> ready(props.ready.begin(), props.ready.end());
  props.ready.clear();
  // The set has no fixed order; sorting makes bodies get added in the same order for the same ids.
  std::sort(ready.begin(), ready.end());
  for (std::uint32_t id : ready) {
    const auto p = props.placed.find(id);
    if (p == props.placed.end()) continue;
    const auto t = props.templates.find(p->second.template_key);
    if (t == props.templates.end() || !t->second.built) continue;
    const BuiltTemplate& b = *t->second.built;
    std::shared_ptr<const engine::ModelCollision> shape;
    const auto part_state = props.part_states.find(id);
    // A prop with an entry in part_states gets a mesh of its own, made with its broken parts in
    // mind; the others share the template's shape. If no mesh comes back, the prop is left without
    // a body.
    if (part_state != props.part_states.end() && b.model && has_collision_parts(*b.model)) {
      auto mesh =
          engine::visible_parts_collision_mesh(*b.model->pieces, part_state->second.broken_parts);
      if (!mesh) continue;
      shape = std::make_shared<const engine::ModelCollision>(std::move(*mesh));
    } else {
      if (!b.collision || b.collision->shape_kind == kNoShape) continue;
      shape = b.collision->body_shape;
    }
    if (is_wreck_prop_id(id) || p->second.wrecked || props.pieces.contains(id)) continue;
    // The look-up keeps a prop that is queued again from getting a second body.
    if (!shape || engine::find_object_body(physics, prop_owner(id))) continue;
    engine::add_object_body(physics, prop_owner(id), std::move(shape), to_glm(p->second.position),
                            to_glm(p->second.rotation));
  }
}

// Records only templates that still lack a build, so a key missing from distances has no placed
// prop or was already built. The pruning of pending in stream_props relies on this.
PropDistanceSnapshot take_snapshot(const PropsState& props, const Vec3& focus) {
  PropDistanceSnapshot s;
  s.generation = props.generation;
  s.generation2 = props.generation2;
  s.focus = focus;
  for (const auto& [id, p] : props.placed) {
    const auto t = props.templates.find(p.template_key);
    if (t != props.templates.end() && t->second.built) continue;
    const float d = squared_distance(focus, p.position);
    // emplace leaves an existing entry alone, so the minimum is kept by hand: props 10 and then 3
    // units away store 100 first, then 9.
    const auto [it, fresh] = s.distances.emplace(p.template_key, d);
    if (!fresh && d < it->second) it->second = d;
  }
  return s;
}

// A finished build whose last prop has gone has no entry; infinity puts it behind the others
// instead of dropping it.
float snapshot_distance(const PropDistanceSnapshot& s, std::uint32_t key) {
  const auto d = s.distances.find(key);
  return d == s.distances.end() ? std::numeric_limits<float>::infinity() : d->second;
}

// Scans every placed prop. The sorted result makes "the first prop" in template_mass the one with
// the lowest id, whatever order the map has.
std::vector<std::uint32_t> props_of_template(const PropsState& props, std::uint32_t key) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, p] : props.placed) {
    if (p.template_key == key) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The mass the first prop of the template with a usable mass entry gives, if any.
std::optional<float> template_mass(const PropsState& props, const std::vector<std::uint32_t>& ids) {
  // Each id must still be placed, since at() throws otherwise; lists from props_of_template meet
  // this. Mode 1 or 3 gives the entry's own mass, mode 2 is passed over, and mode 0 gives 2000 or
  // 50 by the flags.
  for (std::uint32_t id : ids) {
    const auto m = props.masses.find(props.placed.at(id).model_key);
    if (m == props.masses.end() || m->second.mode == 2) continue;
    if (m->second.mode & 1) return m->second.mass;
    return (m->second.flags & 1) ? kHeavyDefault : kLightDefault;
  }
  return std::nullopt;
}

render::RenderResult<void> upload_model_textures(render::Gpu& gpu, engine::RenderCache& cache,
                                                 const scene::TexturedModel& model) {
  for (const auto& [key, flag] : engine::model_texture_refs(model.model)) {
    if (engine::render_cache_contains(cache, key)) continue;
    const auto slot = std::find_if(model.textures.begin(), model.textures.end(),
                                   [&](const scene::TextureSlot& s) { return s.key == key; });
    // A texture the model refers to but has no slot for is still handed on, as an empty image,
    // rather than skipped.
    const std::optional<engine::TextureImage> none;
    auto done = engine::upload_texture_once(
        cache, gpu, key, slot == model.textures.end() ? none : slot->texture, (flag & 1) != 0);
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

render::RenderResult<engine::RenderModel> prepare_textured(render::Gpu& gpu,
                                                           engine::RenderCache& cache,
                                                           const scene::TexturedModel& model,
                                                           std::uint32_t key) {
  // Textures go first, so the cache has been offered them by the time the render model is prepared
  // against it.
  if (auto done = upload_model_textures(gpu, cache, model); !done)
    return std::unexpected(done.error());
  return engine::prepare_render_model(gpu, cache, engine::draw_model_source(model.model, key));
}

// Makes the build drawable; its props get their bodies and the notes are written.
render::RenderResult<BuiltTemplate> take_in(PropsState& props, render::Gpu& gpu,
                                            engine::RenderCache& cache,
                                            engine::StreamWorld& stream_world, std::uint32_t key,
                                            BuiltProp& built) {
  const std::vector<std::uint32_t> ids = props_of_template(props, key);
  // The worker leaves the box pieces unweighed because masses live in the main thread's state. All
  // props of the template share the one weighed set, so the first usable mass counts for all; with
  // none, part_shape stays empty.
  if (built.collision && built.collision->shape_kind != kNoShape && !built.collision->part_shape &&
      built.collision->raw_part_shape) {
    if (const auto m = template_mass(props, ids)) {
      const PropPartSet& raw = *built.collision->raw_part_shape;
      built.collision->part_shape = std::make_shared<const PropPartSet>(
          PropPartSet{engine::instance_node_data(raw.parts, *m), raw.burn_points});
    }
  }
  // Sub-models go into the world's model map under their own keys, so one that another template
  // brought is not prepared twice. An empty one is entered as failed, which also keeps later
  // builds from trying it again.
  for (const auto& [sub_key, sub] : built.sub_models) {
    if (stream_world.models.contains(sub_key)) continue;
    if (!sub) {
      stream_world.models[sub_key] = engine::FailedEntry{};
      continue;
    }
    auto prepared = prepare_textured(gpu, cache, *sub, sub_key);
    if (!prepared) return std::unexpected(prepared.error());
    stream_world.models[sub_key] = std::move(*prepared);
  }
  auto render_model = prepare_textured(gpu, cache, built.model, key);
  if (!render_model) return std::unexpected(render_model.error());
  BuiltTemplate t;
  t.render = std::move(*render_model);
  t.box_min = {t.render.bounds[0], t.render.bounds[1], t.render.bounds[2]};
  t.box_max = {t.render.bounds[3], t.render.bounds[4], t.render.bounds[5]};
  // Merged batches arrive without pieces, because build_prop_template drops them, so their model
  // stays empty here.
  if (built.parts.pieces) t.model = std::make_shared<const PropModelParts>(std::move(built.parts));
  t.batch_members = std::move(built.batch_members);
  t.collision = std::move(built.collision);
  t.piece_colliders = std::move(built.piece_colliders);
  // max_radius only grows here, so a single infinite radius would stay in it for good.
  if (const float r = template_radius(t.box_min, t.box_max); std::isfinite(r)) {
    props.max_radius = std::max(props.max_radius, r);
  }
  if (t.collision && t.collision->shape_kind != kNoShape) {
    std::vector<std::string> notes;
    for (std::uint32_t id : ids) {
      if (is_wreck_prop_id(id)) continue;
      const PropPlacement& p = props.placed.at(id);
      // Flag 1 with a shape that is not the model's own only adds a log note; it does not change
      // how the body is made.
      if (p.flag == 1 && t.collision->shape_kind != kOwnShape)
        notes.push_back(kq::format("{:#x} (template {:08x})", id, key));
      // A prop that was wrecked or went to pieces while its build was under way must not get a
      // whole body now.
      if (p.wrecked || props.pieces.contains(id)) continue;
      engine::add_object_body(stream_world.physics, prop_owner(id), t.collision->body_shape,
                              to_glm(p.position), to_glm(p.rotation));
    }
    if (!notes.empty()) {
      std::sort(notes.begin(), notes.end());
      std::string joined;
      for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? ", " : "") + notes[i];
      log_line(kq::format(
          "props: {:08x} has no collision of its own (no PHY2): {} placed by name kept in the way, "
          "though the island's are in nobody's way: {}",
          key, notes.size(), joined));
    }
  }
  if (!t.batch_members.empty()) {
    // Picks out the members that are placed as props themselves at this moment; the list serves
    // the log line and is not kept.
    std::vector<std::uint32_t> standing;
    for (std::uint32_t m : t.batch_members) {
      if (props.placed.contains(m)) standing.push_back(m);
    }
    log_line(kq::format(
        "props: {:08x} (put up as {}) is a merged batch of {} [{}]; shown on their own: [{}]; not "
        "drawn while any is",
        key, hex_ids(ids), t.batch_members.size(), hex_ids(t.batch_members), hex_ids(standing)));
  }
  return t;
}

}  // namespace

// Errors outside this list are charged to the template: stream_props logs them, marks the key
// failed and goes on with the next build.
bool ends_frame(const render::RenderError& e) {
  using E = render::RenderError;
  return e.get<E::Device>() || e.get<E::NotInFrame>() || e.get<E::FrameAlreadyOpen>() ||
         e.get<E::StaleSkin>() || e.get<E::InvalidHandle>() || e.get<E::SortBeforeKeys>() ||
         e.get<E::SubmitBeforeSort>();
}

// Adds the centre's distance from the origin to half the diagonal, which is never too small but
// can be too large: a box from (4, -3, 0) to (4, 3, 0) gives 4 + 3 = 7, though its corners lie 5
// away.
float template_radius(const Vec3& box_min, const Vec3& box_max) {
  return length3(midpoint(box_min, box_max)) + length3(sub(box_max, box_min)) / 2.0f;
}

render::RenderResult<void> stream_props(PropsState& props, render::Gpu& gpu,
                                        engine::RenderCache& cache,
                                        engine::StreamWorld& stream_world, const Vec3& focus,
                                        float range, const engine::StreamClock& clock) {
  props.range = range;
  // Runs before the early returns, so newly placed props of built templates get bodies even with
  // no worker or nothing to stream.
  give_ready_props_bodies(props, stream_world.physics);
  if (!props.worker) return {};
  // Everything that has arrived is received at once; what the budget leaves over waits in finished
  // for a later call.
  while (auto message = props.worker->results.try_recv())
    props.finished.push_back(std::move(*message));
  if (props.finished.empty() && (props.pending.empty() || props.in_flight.size() >= kMaxInFlight))
    return {};

  PropDistanceSnapshot snapshot;
  // Reused distances can be off by the drift: a prop stored as 300 away may really be 250 to 350
  // away. Placing a prop must change generation, because a pending key missing from the snapshot
  // is taken as unneeded below.
  if (props.snapshot && props.snapshot->generation == props.generation &&
      length3(sub(focus, props.snapshot->focus)) <= kSnapshotDrift) {
    snapshot = std::move(*props.snapshot);
  } else {
    snapshot = take_snapshot(props, focus);
  }
  // Moving out of the optional leaves it engaged, so it is emptied by hand. Both returns below put
  // the local snapshot back.
  props.snapshot.reset();

  const auto started = now(clock);
  while (!props.finished.empty()) {
    std::size_t pick = 0;
    float best = snapshot_distance(snapshot, props.finished[0].key);
    for (std::size_t i = 1; i < props.finished.size(); ++i) {
      const float d = snapshot_distance(snapshot, props.finished[i].key);
      if (d < best) {
        best = d;
        pick = i;
      }
    }
    PropBuild message = std::move(props.finished[pick]);
    // The last entry fills the gap instead of shifting the rest, and the test avoids moving an
    // entry onto itself. The order may change, as each round searches for the nearest anew.
    if (pick + 1 != props.finished.size()) props.finished[pick] = std::move(props.finished.back());
    props.finished.pop_back();
    // A key counts as in flight until its build leaves finished, so a backlog here slows new
    // requests: with 5 builds waiting and none at the workers, only 3 more can be asked for.
    props.in_flight.erase(message.key);
    if (!message.built) {
      log_line(kq::format("state layer model {:08x}: {}", message.key, message.built.error()));
      props.failed.insert(message.key);
    } else {
      auto taken = take_in(props, gpu, cache, stream_world, message.key, *message.built);
      if (!taken) {
        if (ends_frame(taken.error())) {
          props.snapshot = std::move(snapshot);
          return std::unexpected(taken.error());
        }
        log_line(kq::format("state layer model {:08x}: {}", message.key, taken.error()));
        props.failed.insert(message.key);
      } else {
        props.templates[message.key] = PropTemplate{message.key, std::move(*taken)};
      }
    }
    // Tested after each build, so at least one is taken in per call however long it takes. With
    // builds of 3 ms each, the second brings the total to 6 ms and ends the loop.
    if (!props.take_in_all && now(clock) - started > kTakeInBudget) break;
  }

  // Done before requesting, so that no build is asked for that no placed prop is waiting for.
  for (auto it = props.pending.begin(); it != props.pending.end();) {
    if (snapshot.distances.contains(*it)) {
      ++it;
      continue;
    }
    props.templates.erase(*it);
    it = props.pending.erase(it);
  }

  if (props.in_flight.size() < kMaxInFlight && !props.pending.empty()) {
    // The stored distances are squared, so a range of 100 is compared as 10000. Keys farther out
    // stay pending until the focus comes nearer or the range grows.
    const float limit = range * range;
    std::vector<std::pair<float, std::uint32_t>> candidates;
    for (std::uint32_t key : props.pending) {
      const auto d = snapshot.distances.find(key);
      if (d != snapshot.distances.end() && d->second <= limit)
        candidates.emplace_back(d->second, key);
    }
    // Equal distances go by key so that runs repeat.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      const auto c = kq::total_cmp(a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    // The test above guarantees fewer than kMaxInFlight, so this unsigned subtraction cannot wrap.
    const std::size_t room = kMaxInFlight - props.in_flight.size();
    for (std::size_t i = 0; i < candidates.size() && i < room; ++i) {
      const std::uint32_t key = candidates[i].second;
      // The key leaves pending whether or not the send works, ending in in_flight or failed, so it
      // is not requested again next frame. Erasing is fine here because the loop runs over the
      // copied candidates.
      props.pending.erase(key);
      if (props.worker->requests.send(key)) {
        props.in_flight.insert(key);
      } else {
        props.failed.insert(key);
      }
    }
  }
  props.snapshot = std::move(snapshot);
  return {};
}

}  // namespace kq::alpha::props
