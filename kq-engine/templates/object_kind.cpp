/*
 * Merges several per-class lookups into one record for each named object, and separately converts
 * stored transforms into poses. The names map decides which objects get a kind, so an entity known
 * just to the other maps is left out.
 */
#include "kq-engine/templates/object_kind.hpp"

#include <cmath>

#include "kq-engine/world/model_alias.hpp"

namespace kq::engine {

std::optional<std::uint32_t> lookup_pair_key(std::uint32_t key,
                                             const std::unordered_set<std::uint32_t>& known) {
  const ModelAlias alias = model_alias_key(key, known);
  if (!alias.present) return std::nullopt;
  return alias.key;
}

EntityMap<ObjectKind> build_object_kinds(const ObjectKindInputs& in) {
  EntityMap<ObjectKind> out;
  out.reserve(in.names.size());
  for (const auto& [id, name] : in.names) {
    ObjectKind k;
    // Without an entry the kind stays kNoVehicleKind, which the character test below relies on;
    // this lookup must therefore come first.
    if (auto v = in.vehicle_kinds.find(id); v != in.vehicle_kinds.end()) k.vehicle_kind = v->second;
    if (auto m = in.model_keys.find(id); m != in.model_keys.end()) {
      k.model = lookup_pair_key(m->second, in.known_models);
    }
    if (auto s = in.sound_effects.find(id); s != in.sound_effects.end()) k.sound_effect = s->second;
    // Human physics makes an object a character even if it has a vehicle kind. An AI entity
    // without human physics counts when it has no vehicle kind, so an AI tank is not a character.
    k.human = in.human_physics.contains(id) ? 1 : 0;
    k.character =
        (k.human == 1 || (in.ai.contains(id) && k.vehicle_kind == kNoVehicleKind)) ? 1 : 0;
    out.emplace(id, k);
  }
  return out;
}

EntityMap<ObjectPose> build_object_poses(const EntityMap<assets::TransformRecord>& transforms) {
  EntityMap<ObjectPose> out;
  out.reserve(transforms.size());
  for (const auto& [id, t] : transforms) {
    ObjectPose p;
    p.position = t.position;
    const auto& q = t.rotation;
    bool finite = true;
    for (float c : q) finite = finite && std::isfinite(c);
    // A NaN or infinite component leaves the identity rotation in place, while the position is
    // still kept.
    if (finite) {
      // Summed in the order y, x, z, w, as the placed data was normalised.
      const float sum = q[1] * q[1] + q[0] * q[0] + q[2] * q[2] + q[3] * q[3];
      const float len = std::sqrt(sum);
      // Short quaternions are not scaled up: (0, 0, 0, 2) becomes (0, 0, 0, 1), but one of length
      // 0.4 is replaced by the identity.
      if (len > 0.5f) p.rotation = {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
    }
    out.emplace(id, p);
  }
  return out;
}

}  // namespace kq::engine
