#include "kq-alpha/props/blast_throws.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/stream/object_state.hpp"

namespace kq::alpha::game {

namespace {

bool harmed_by(const engine::WorldTables& tables, std::uint32_t row, const char* column) {
  const auto v = engine::modifier_lookup(tables, row, assets::hash_name(column));
  return v && *v > 0.0f;
}

}  // namespace

std::pair<Vec3, Vec3> blast_push(float dx, float dz, float distance, float radius) {
  float w = 1.0f - distance / radius;
  w = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f);
  const float len = std::sqrt(dx * dx + dz * dz);
  float ux = 1.0f, uz = 0.0f;
  if (len > 0.0f && std::isfinite(dx / len) && std::isfinite(dz / len)) {
    ux = dx / len;
    uz = dz / len;
  }
  const float out = 1.0f + 9.0f * w;
  const float spin = 2.7f * w;
  return {Vec3{ux * out, 1.0f + 6.0f * w, uz * out}, Vec3{spin * uz, 0.0f, -spin * ux}};
}

bool blast_moves_kind(const engine::WorldTables& tables, std::uint32_t kind) {
  if (const auto flag = tables.prop_physics_templates.find(kind);
      flag != tables.prop_physics_templates.end()) {
    return flag->second.flag == 0;
  }
  const auto row = tables.modifier_keys.find(kind);
  if (row == tables.modifier_keys.end()) return true;
  if (!tables.modifiers) return true;
  return harmed_by(tables, row->second, "Explosion") || harmed_by(tables, row->second, "Bullet");
}

void throw_from_blasts(props::PropsState& props, engine::StreamWorld& stream_world, float radius,
                       std::span<const Vec3> blast_positions, bool all) {
  const engine::World& world = *stream_world.world;
  for (const Vec3& at : blast_positions) {
    for (const auto& [index, d] : engine::live_objects_in_radius(stream_world, at, radius)) {
      const engine::PlacedObject& o = world.placed[index];
      if (!all && !blast_moves_kind(world.tables, o.model_key)) continue;
      const auto [linear, angular] =
          blast_push(o.position[0] - at[0], o.position[2] - at[2], d, radius);
      engine::knock_object_loose(stream_world, index, linear, angular);
    }
    std::vector<std::pair<std::uint32_t, float>> reached;
    for (const std::uint32_t id : engine::sorted_keys(props.placed)) {
      const props::PropPlacement& p = props.placed.at(id);
      if (p.wrecked) continue;
      if (const auto r = props::prop_within_reach(props.templates, at, radius, id, p))
        reached.push_back(*r);
    }
    for (const auto& [id, d] : reached) {
      const auto instance = props::find_prop_instance(props, id);
      if (!instance) continue;
      if (!all && (!blast_moves_kind(world.tables, instance->placement.model_key) ||
                   props.unbreakable.contains(id))) {
        continue;
      }
      const Vec3& p = instance->placement.position;
      const auto [linear, angular] = blast_push(p[0] - at[0], p[2] - at[2], d, radius);
      props::break_prop_if_standing(props, stream_world.physics, id, linear, angular, all);
    }
  }
}

}  // namespace kq::alpha::game
