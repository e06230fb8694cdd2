/*
 * Decides what one vehicle breaks, shoves loose or is held by in a single call. step_layer_objects
 * maps the contacts to distinct targets, then sends nearby objects and after them nearby props
 * through a shared Pass. Those passes record outcomes and leave the contact list alone; the list
 * is edited once both are done, losing what was destroyed and gaining what may come loose.
 * knock_loose then works on the edited list, so the order of these stages matters.
 */
#include "kq-alpha/destruct/run_into.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "kq-alpha/destruct/destruction.hpp"
#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/model/model_pieces.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/stream/object_state.hpp"
#include "kq-engine/stream/visibility.hpp"

namespace kq::alpha::destruct {

namespace {

using engine::HitTarget;
using props::length3;
using props::midpoint;
using props::sub;
using props::transform_point;

// Destroyed takes the target out of the contacts; Loose puts it in, which leaves the final say to
// knock_loose.
enum class Decision : std::uint8_t { Destroyed, Loose };
struct Outcome {
  Decision kind;
  HitTarget target;
};

// A breakable part that may give way: its switch group and its box in the model's frame.
struct Candidate {
  std::uint32_t part = 0;
  // Points into the crashable table's own vector, so a candidate must not outlive that table
  // entry.
  const engine::CrashableProperty* entry = nullptr;
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};

HitTarget object_target(std::uint32_t i) { return HitTarget{HitTarget::Object{i}}; }
HitTarget entity_target(std::uint32_t id) { return HitTarget{HitTarget::Entity{id}}; }

// What one call works with, shared by the passes over objects and props.
struct Pass {
  engine::StreamWorld& stream;
  props::PropsState& props;
  DestructionState& state;
  const std::optional<props::PropWorkerConfig>& source;
  const RammingVehicle& vehicle;
  // Refers to the caller's list, which is_contact searches during the passes; it must stay
  // unchanged until they end.
  const std::vector<HitTarget>& contacts;
  const props::WorkerStarter& start;
  const engine::World& world;
  Vec3 centre{0, 0, 0};
  float radius = 0.0f;
  float s = 0.0f;  // |velocity|
  // The damage that hold deals: 1500 kg at 20 m/s gives 30.
  float p = 0.0f;  // momentum / 1000
  // Owners of the bodies that overlap the vehicle's box, queried once before the passes start.
  std::vector<engine::ColliderOwner> owners;
  std::vector<Outcome> outcomes;

  float mass() const { return vehicle.mass; }
  // A push carries the velocity and the mass in the places where a point hit carries the struck
  // position and 0.
  DestructHit push() const { return DestructHit{kPushHit, vehicle.velocity, vehicle.mass}; }
  bool is_contact(const HitTarget& t) const {
    return std::find(contacts.begin(), contacts.end(), t) != contacts.end();
  }
  // Tries the cheapest answer first. A contact counts at once; a target with a physics body is
  // judged by the overlap query alone; only a target without a body falls back to the box test
  // with lo and hi.
  bool reached(const HitTarget& t, const Mat4& m, const Vec3& lo, const Vec3& hi) const {
    if (is_contact(t)) return true;
    const engine::ColliderOwner owner = engine::collider_owner_of(t);
    if (engine::find_object_body(stream.physics, owner))
      return std::find(owners.begin(), owners.end(), owner) != owners.end();
    return boxes_overlap(m, lo, hi, vehicle);
  }
};

// The parts of `pieces` the table lists, skipping any already broken.
std::vector<Candidate> candidates_of(const std::vector<engine::CrashableProperty>& listed,
                                     const engine::ModelPieces& pieces,
                                     const std::vector<std::uint8_t>* broken) {
  std::vector<Candidate> out;
  for (const engine::CrashableProperty& entry : listed) {
    const auto g = engine::switch_group_of_node_hash(pieces, entry.name);
    // A listed name can lack a switch group in this model, or its group can lack bounds; with no
    // box to test, the entry is skipped.
    if (!g || *g >= pieces.group_bounds.size() || !pieces.group_bounds[*g].found) continue;
    // A group beyond the end of the broken list counts as still whole.
    if (broken && *g < broken->size() && (*broken)[*g] != 0) continue;
    const auto& b = pieces.group_bounds[*g];
    out.push_back({*g, &entry, {b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}});
  }
  return out;
}

// The parts the vehicle breaks: those its box overlaps (or, touching the object but
// overlapping none, the nearest), that give way to its mass. Sorted and unique.
std::vector<Candidate> parts_broken(const Pass& pass, const std::vector<Candidate>& candidates,
                                    const Mat4& m, bool contact) {
  std::vector<Candidate> hit;
  for (const Candidate& c : candidates)
    if (boxes_overlap(m, c.min, c.max, pass.vehicle)) hit.push_back(c);
  // A contact can touch the object between its part boxes. The part whose centre is nearest the
  // vehicle's is then taken, and on a tie the one listed first. Without contact, nothing is
  // picked.
  if (hit.empty() && contact && !candidates.empty()) {
    const Candidate* nearest = nullptr;
    float best = 0.0f;
    for (const Candidate& c : candidates) {
      const float d = length3(sub(transform_point(m, midpoint(c.min, c.max)), pass.centre));
      if (!nearest || kq::total_cmp(d, best) < 0) {
        nearest = &c;
        best = d;
      }
    }
    hit.push_back(*nearest);
  }
  // A non-zero kind gives way to any mass, while kind 0 needs a vehicle of at least its value:
  // 1200 gives way to 1500 kg but not to 900 kg. This runs after the nearest part is chosen, so if
  // that one holds, no other part is tried.
  std::erase_if(hit, [&](const Candidate& c) {
    return !(c.entry->kind != 0 || c.entry->value <= pass.mass());
  });
  // unique only drops neighbours that match, so equal groups must be brought together first. The
  // stable sort keeps the entry listed first for each group.
  std::stable_sort(hit.begin(), hit.end(),
                   [](const Candidate& a, const Candidate& b) { return a.part < b.part; });
  hit.erase(std::unique(hit.begin(), hit.end(),
                        [](const Candidate& a, const Candidate& b) { return a.part == b.part; }),
            hit.end());
  return hit;
}

// What the template's entry asks for; Held may still end in destruction, since hold can deal
// damage.
enum class Rule : std::uint8_t { Destroy, Loose, Held };

// Weighs the template's entry against the vehicle's mass and whether the target has a body that
// can move. With no entry, mass plays no part here: a loose target is left to knock_loose and a
// fixed one holds.
Rule crash_rule(const std::optional<Crash>& crash, bool loose, float mass) {
  if (!crash) return loose ? Rule::Loose : Rule::Held;
  switch (crash->how) {
    case CrashHow::Flattened: return Rule::Destroy;
    // A fixed target goes down whatever the mass. A loose one needs the mass: with takes at 800, a
    // 1000 kg vehicle yields Loose and a 600 kg one Held.
    case CrashHow::KnockedOver:
      if (!loose) return Rule::Destroy;
      return mass >= crash->takes ? Rule::Loose : Rule::Held;
    case CrashHow::Breaks: break;
  }
  // Reached for Breaks, where being loose makes no difference: the mass alone chooses between
  // Destroy and Held.
  return mass >= crash->takes ? Rule::Destroy : Rule::Held;
}

std::string how_text(const std::optional<Crash>& crash) {
  return crash ? kq::format("Some({:?})", crash->how) : std::string("None");
}

// Held: a touching vehicle fast enough deals "Car" damage; else the hold is logged once.
void hold(Pass& pass, const HitTarget& target, std::uint32_t entity, std::uint32_t key,
          const std::optional<Crash>& crash) {
  // A target that is merely near the vehicle is dropped without damage or a log line.
  if (pass.contacts.empty() || !pass.is_contact(target)) return;
  // The speed test comes first, so below 1 m/s destruct_hit is not called and no damage is dealt.
  if (pass.s >= 1.0f &&
      destruct_hit(pass.state, pass.stream, pass.props, pass.source, target,
                   DestructDamage{pass.p, assets::hash_name("Car"), 0.0f}, pass.push(),
                   pass.start)) {
    pass.outcomes.push_back({Decision::Destroyed, target});
    return;
  }
  // The insert succeeds only for a target not yet in the set. The set belongs to the state and
  // outlives this call, so a vehicle leaning on a wall does not log it every tick.
  if (pass.state.held.insert(target).second)
    log_line(held_by_text(pass.world, pass.vehicle, target, entity, key, crash));
}

// The first shared slot must hold ModelPieces or null, because the cast checks nothing.
// run_into_object tests the result for null.
const engine::ModelPieces* pieces_of(const engine::RenderModel& record) {
  return static_cast<const engine::ModelPieces*>(record.shared[0].get());
}

// Takes one placed object through the tests in order: already gone, not streamed in, out of reach,
// or waiting for a part break. What remains is broken part by part if its template lists parts,
// else as a whole by crash_rule.
void run_into_object(Pass& pass, std::uint32_t i) {
  const engine::StreamWorld& stream = pass.stream;
  if (pass.state.destroyed_objects.contains(i) || stream.removed.contains(i)) return;
  const engine::RenderModel* record = engine::placed_object_stream_record(stream, i);
  if (!record || i >= pass.world.placed.size()) return;
  const engine::PlacedObject& o = pass.world.placed[i];
  const HitTarget target = object_target(i);
  const Mat4 m = props::prop_transform(o.rotation, o.position);
  const auto& b = record->bounds;
  if (!pass.reached(target, m, {b[0], b[1], b[2]}, {b[3], b[4], b[5]})) return;
  // While an earlier break of this object is queued, it is left alone, so the same parts are not
  // queued again on the next tick.
  for (const PartBreak& waiting : pass.state.part_breaks)
    if (waiting.object == i) return;
  const std::uint32_t key = o.model_key;
  const bool contact = pass.is_contact(target);

  const auto listed = pass.world.tables.crashable_properties.find(key);
  const engine::ModelPieces* pieces = pieces_of(*record);
  // A listed template with pieces is settled wholly in this branch. If no part gives way the
  // function returns, without trying crash_rule or hold.
  if (listed != pass.world.tables.crashable_properties.end() && pieces) {
    const auto parts = parts_broken(pass, candidates_of(listed->second, *pieces, nullptr), m, contact);
    if (parts.empty() || !pass.source) return;
    // The parts break on the wreck prop, so that prop has to be accepted before anything is
    // recorded. On refusal nothing is logged, queued or reported, and a later call can try again.
    if (!props::ensure_prop_placed(pass.props, *pass.source, i | props::kWreckPropBits,
                                   wreck_prop_object(o), pass.start)) {
      return;
    }
    std::vector<std::uint32_t> indices;
    for (const Candidate& c : parts) indices.push_back(c.part);
    log_line(kq::format(
        "destruct: object {} ({:08x}) at {:.1}: parts {:?} of {} run into by a {:.0} kg vehicle "
        "at {:.1} m/s; {}",
        i, o.entity, o.position, indices, pieces->group_bounds.size(), pass.mass(), pass.s,
        template_sound_text(pass.world, key)));
    for (const Candidate& c : parts)
      queue_break_sound(pass.world, pass.state, key, transform_point(m, midpoint(c.min, c.max)));
    // The break itself is left for whoever empties this queue; the velocity and mass are stored
    // because the vehicle will have moved on by then.
    pass.state.part_breaks.push_back({indices, i, pass.vehicle.velocity, pass.mass()});
    pass.outcomes.push_back({Decision::Destroyed, target});
    return;
  }

  // An attachment is what lets the object move; knock_loose reads the same value as its mass in
  // kg.
  const bool loose = engine::placed_object_attachment(stream, i).has_value();
  const auto crash = crash_of(pass.world.tables, key);
  switch (crash_rule(crash, loose, pass.mass())) {
    case Rule::Destroy:
      log_line(kq::format("destruct: object {} ({:08x}) at {:.1} run into ({}) by a {:.0} kg "
                          "vehicle at {:.1} m/s; {}",
                          i, o.entity, o.position, how_text(crash), pass.mass(), pass.s,
                          template_sound_text(pass.world, key)));
      // The source can be read without a test, since a Pass is only built when there is one.
      destruct_layer_object(pass.stream, pass.state, pass.props, *pass.source, i, pass.push(),
                            pass.start);
      pass.outcomes.push_back({Decision::Destroyed, target});
      return;
    case Rule::Loose: pass.outcomes.push_back({Decision::Loose, target}); return;
    case Rule::Held: hold(pass, target, o.entity, key, crash); return;
  }
}

// An id with no entry and an entry with no name both give the fallback text.
std::string layer_name_of(const props::PropsState& props, std::uint32_t id) {
  const auto it = props.names.find(id);
  return it != props.names.end() && it->second ? *it->second : std::string("a layer not noted");
}

// The standing props whose box reaches the vehicle's sphere, in ascending id.
std::vector<std::uint32_t> props_near(const Pass& pass) {
  std::vector<std::uint32_t> out;
  // The reach is widened by max_radius so that a big prop with a distant centre still gets to the
  // box test. With a radius of 3 and a max_radius of 5, centres up to 8 m away pass.
  const float r2 = (pass.radius + pass.props.max_radius) * (pass.radius + pass.props.max_radius);
  // Sorting the keys gives the props a fixed order, so breaks and log lines do not depend on how
  // the container stores them. The ids are all gathered before one is broken, which keeps this
  // walk clear of changes to placed.
  for (const std::uint32_t id : engine::sorted_keys(pass.props.placed)) {
    const props::PropPlacement& p = pass.props.placed.at(id);
    if (p.wrecked || pass.props.pieces.contains(id)) continue;
    const Vec3 d = sub(p.position, pass.centre);
    if (!(props::dot3(d, d) <= r2)) continue;
    const props::BuiltTemplate* t = props::built_template_of(pass.props, id);
    if (!t || !t->collision) continue;
    if (!(props::prop_box_distance(p, *t, pass.centre) <= pass.radius)) continue;
    out.push_back(id);
  }
  return out;
}

// Looks the id up afresh, because breaking an earlier prop in the same pass may have changed this
// one. The decisions mirror run_into_object, but a prop breaks at once instead of through a queue.
void run_into_prop(Pass& pass, std::uint32_t id) {
  const auto instance = props::find_prop_instance(pass.props, id);
  const auto box = props::prop_oriented_box(pass.props, id);
  if (!instance || !box) return;
  const HitTarget target = entity_target(id);
  if (!pass.reached(target, box->matrix, box->min, box->max)) return;
  const props::PropPlacement& placement = instance->placement;
  const std::uint32_t key = placement.model_key;
  const bool contact = pass.is_contact(target);
  const engine::World& world = pass.world;
  engine::PhysicsWorld& physics = pass.stream.physics;

  const auto listed = world.tables.crashable_properties.find(key);
  const props::BuiltTemplate* built = props::built_template_of(pass.props, id);
  const engine::ModelPieces* pieces = built && built->model ? built->model->pieces.get() : nullptr;
  if (listed != world.tables.crashable_properties.end() && pieces) {
    const auto state = pass.props.part_states.find(id);
    // Null when no part state is kept for this prop, which candidates_of reads as nothing broken.
    // It is used up before the loop below starts changing part states.
    const auto* broken = state != pass.props.part_states.end() ? &state->second.broken_parts : nullptr;
    const auto parts = parts_broken(pass, candidates_of(listed->second, *pieces, broken), box->matrix,
                                    contact);
    for (const Candidate& c : parts) {
      const Vec3 at = transform_point(box->matrix, midpoint(c.min, c.max));
      queue_break_sound(world, pass.state, key, at);
      log_line(kq::format("destruct: prop {:#x} (of {}) part {} of {} at {:.1} run into by a {:.0} "
                          "kg vehicle at {:.1} m/s; {}",
                          id, layer_name_of(pass.props, id), c.part, pieces->group_bounds.size(), at,
                          pass.mass(), pass.s, template_sound_text(world, key)));
      props::break_prop_parts_on_damage(pass.props, physics, id, c.part, pass.push());
    }
    // One outcome covers the whole prop, however many parts broke. With none broken the vehicle is
    // neither reported nor logged as held.
    if (!parts.empty()) pass.outcomes.push_back({Decision::Destroyed, target});
    return;
  }

  // Needs both a live body and an id outside unbreakable, the same two conditions knock_loose
  // applies to props.
  const bool loose = !pass.props.unbreakable.contains(id) &&
                     props::live_prop_body(pass.props, physics, id).has_value();
  const auto crash = crash_of(world.tables, key);
  switch (crash_rule(crash, loose, pass.mass())) {
    case Rule::Destroy:
      queue_break_sound(world, pass.state, key, placement.position);
      log_line(kq::format("destruct: prop {:#x} ({:08x}, of {}) at {:.1} run into ({}) by a {:.0} "
                          "kg vehicle at {:.1} m/s; {}",
                          id, key, layer_name_of(pass.props, id), placement.position,
                          how_text(crash), pass.mass(), pass.s, template_sound_text(world, key)));
      props::topple_prop_on_damage(pass.props, physics, id, pass.push());
      pass.outcomes.push_back({Decision::Destroyed, target});
      return;
    case Rule::Loose: pass.outcomes.push_back({Decision::Loose, target}); return;
    // A prop's target has no separate entity number here, so the template key fills both places in
    // the log line.
    case Rule::Held: hold(pass, target, key, key, crash); return;
  }
}

// Knock loose what the vehicle pushes hard enough: its momentum against four times the mass.
void knock_loose(engine::StreamWorld& stream, props::PropsState& props, RunIntoOutcome& outcome,
                 const RammingVehicle& vehicle, const std::vector<HitTarget>& contacts,
                 std::string_view label, float speed) {
  const engine::World& world = *stream.world;
  const float m = vehicle.mass;
  for (const HitTarget& target : contacts) {
    // The mass in kg of what can move. It stays empty for terrain cells and building members,
    // which are then skipped.
    std::optional<float> loose;
    std::uint32_t key = 0;
    const auto* object = std::get_if<HitTarget::Object>(&target.v);
    const auto* entity = std::get_if<HitTarget::Entity>(&target.v);
    if (object) {
      loose = engine::placed_object_attachment(stream, object->index);
      if (object->index < world.placed.size()) key = world.placed[object->index].model_key;
    } else if (entity) {
      if (!props.unbreakable.contains(entity->key))
        loose = props::live_prop_body(props, stream.physics, entity->key);
      if (const auto p = props::find_prop_instance(props, entity->key)) key = p->placement.model_key;
    }
    if (!loose) continue;
    const auto crash = crash_of(world.tables, key);
    // Only Breaks entries are stopped by their mass limit here; the other kinds go on to the
    // momentum test.
    if (crash && crash->how == CrashHow::Breaks && crash->takes > m) continue;
    const float l = *loose;
    // For a 500 kg target the momentum must reach 2000: a 1500 kg vehicle passes at 1.5 m/s (2250)
    // and fails at 1 m/s (1500).
    if (!(speed * m >= 4.0f * l)) continue;
    // The vehicle's part of the joint mass: 1500 kg against 500 kg gives 0.75, so 10 m/s along x
    // sends the target off at 8.25 m/s, with 1 m/s of lift.
    const float share = m / (l + m);
    const Vec3& v = vehicle.velocity;
    const Vec3 linear{v[0] * share * 1.1f, v[1] * share * 1.1f + 1.0f, v[2] * share * 1.1f};
    // The spin axis is level and at right angles to the travel, which tips the target's top
    // forward, away from the vehicle.
    const Vec3 angular{0.3f * v[2], 0.0f, -0.3f * v[0]};
    const bool done =
        object ? engine::knock_object_loose(stream, object->index, linear, angular)
               : props::break_prop_if_standing(props, stream.physics, entity->key, linear, angular,
                                               false);
    if (!done) continue;
    log_line(kq::format("knocked loose: {:?} ({:.0} kg) by the {} at {:.1} m/s", target, l, label,
                        speed));
    // Added only after the knock succeeded. The sum continues from what outcome already held, as
    // this function does not reset it.
    outcome.shoved_mass += l;
  }
}

}  // namespace

void step_layer_objects(engine::StreamWorld& stream_world, RunIntoOutcome& outcome,
                        props::PropsState& props, DestructionState& state,
                        const std::optional<props::PropWorkerConfig>& source,
                        const RammingVehicle& vehicle, std::vector<HitTarget>& contacts,
                        std::string_view label, float speed, const props::WorkerStarter& start) {
  {
    std::unordered_set<HitTarget, HitTargetHash> seen;
    std::vector<HitTarget> unique;
    for (const HitTarget& t : contacts) {
      // Mapping comes before the duplicate check, since two different contacts can map to one
      // target. The first of them fixes its place in the order.
      const HitTarget mapped = engine::layer_object_step_query(stream_world, t);
      if (seen.insert(mapped).second) unique.push_back(mapped);
    }
    contacts = std::move(unique);
  }

  if (source) {
    Pass pass{stream_world, props, state, source, vehicle, contacts, start, *stream_world.world};
    pass.centre = transform_point(vehicle.transform, midpoint(vehicle.box_min, vehicle.box_max));
    // Half the box's diagonal, so the sphere round the centre encloses the whole box: sides of 2,
    // 1 and 2 m give 1.5 m.
    pass.radius = length3(sub(vehicle.box_max, vehicle.box_min)) / 2.0f;
    pass.s = length3(vehicle.velocity);
    pass.p = pass.s * vehicle.mass / 1000.0f;
    pass.owners = engine::overlapping_owners(stream_world.physics, props::to_glm(vehicle.transform),
                                             props::to_glm(vehicle.box_min),
                                             props::to_glm(vehicle.box_max));
    for (const auto& [index, d] : engine::objects_in_radius(stream_world, pass.centre, pass.radius))
      run_into_object(pass, index);
    // The near props are listed after the object pass, so they reflect what it changed.
    for (const std::uint32_t id : props_near(pass)) run_into_prop(pass, id);

    std::vector<HitTarget> removed;
    for (const Outcome& o : pass.outcomes) {
      if (o.kind == Decision::Loose) {
        // Added once at most, or knock_loose would shove the same target twice and count its mass
        // twice.
        if (std::find(contacts.begin(), contacts.end(), o.target) == contacts.end())
          contacts.push_back(o.target);
        continue;
      }
      removed.push_back(o.target);
      // Raised only for something in the contact list; a part or prop broken by reach alone does
      // not set it.
      if (std::find(contacts.begin(), contacts.end(), o.target) != contacts.end())
        outcome.contact_destroyed = 1;
    }
    // Erased after the loop, because the contact test above must still find the destroyed targets
    // in the list.
    std::erase_if(contacts, [&](const HitTarget& t) {
      return std::find(removed.begin(), removed.end(), t) != removed.end();
    });
  }

  knock_loose(stream_world, props, outcome, vehicle, contacts, label, speed);
}

}  // namespace kq::alpha::destruct
