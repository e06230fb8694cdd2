#pragma once
// The destruction rule for the island's placed objects and props: each hit adds damage scaled
// by the target's damage class, and a target whose damage reaches its health comes down the
// way its kind asks for (an explosive prop blows up, a pushed prop topples, another prop is
// destroyed where it was hit; a placed object becomes a wreck prop, is knocked loose, or
// breaks where it stands).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kq-alpha/props/destruction_state.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::destruct {

struct LayerBlast {
  Vec3 centre{0, 0, 0};
  float radius = 0.0f;
  float centre_damage = 0.0f;
  float edge_damage = 0.0f;
  std::uint32_t damage_class = 0;
};

// The prop that stands in a destroyed layer object's place, at its place.
engine::PropObject wreck_prop_object(const engine::PlacedObject& o);

bool destruct_hit(DestructionState& state, engine::StreamWorld& stream_world,
                  props::PropsState& props, const std::optional<props::PropWorkerConfig>& config,
                  const engine::HitTarget& target, const DestructDamage& damage,
                  const DestructHit& hit,
                  const props::WorkerStarter& start = props::start_prop_worker);
void blast_layer_objects(DestructionState& state, engine::StreamWorld& stream_world,
                         props::PropsState& props,
                         const std::optional<props::PropWorkerConfig>& config,
                         const LayerBlast& blast,
                         const props::WorkerStarter& start = props::start_prop_worker);
void destruct_layer_object(engine::StreamWorld& stream_world, DestructionState& state,
                           props::PropsState& props, const props::PropWorkerConfig& config,
                           std::uint32_t index, const DestructHit& hit,
                           const props::WorkerStarter& start = props::start_prop_worker);
// `part_boxes` holds each part's kind and box corners, in the parts' own frame.
struct LinkPart {
  std::uint32_t kind = 0;
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};
void queue_destruction_link(const engine::World& world, DestructionState& state, std::uint32_t key,
                            std::span<const LinkPart> parts, const render::Mat4& transform,
                            std::uint32_t part_index, const Vec3& position);

bool is_cash_name(std::string_view text);

// What a template's tables say of its damage, for the reports and the props check: its
// health (when above 0), its prop physics record, its crashable record, and the damage
// table's factors at its row for "Bullet", "Explosion" and "Car" (0 when the table, the row
// or the cell is missing).
struct TemplateDamage {
  std::optional<float> health;
  std::optional<engine::PropPhysicsTemplate> physics;
  std::optional<engine::CrashableValue> crashable;
  float bullet = 0.0f;
  float explosion = 0.0f;
  float car = 0.0f;
  friend bool operator==(const TemplateDamage&, const TemplateDamage&) = default;
};
TemplateDamage template_damage_factors(const engine::WorldTables& tables, std::uint32_t key);
// The object's stream record has two different looks: a wrecked form stands in its place.
bool has_wrecked_look(const engine::RenderModel* record);
bool name_changed_or_flagged(const engine::StreamWorld& stream_world, std::uint32_t index);

// The props-check test mode's rerun of the world-hit phase, handed in by the world step.
struct RerunHit {
  engine::HitTarget target;
  Vec3 point{0, 0, 0};
  float damage = 0.0f;
};
using WorldHitPhase = std::function<void(std::vector<RerunHit>& hits, std::vector<Vec3>& points)>;
void props_check_rerun_hits(const engine::StreamWorld* stream_world,
                            std::vector<RerunHit>& shot_hits, std::vector<Vec3>& shot_points,
                            std::vector<RerunHit> hits, std::vector<Vec3> points,
                            const WorldHitPhase& resolve_shot_hits);

}  // namespace kq::alpha::destruct
