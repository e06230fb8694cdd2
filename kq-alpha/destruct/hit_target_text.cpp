/*
 * Puts a struck target into words for the log. The variant is visited once, and each alternative
 * picks its own phrase, with the model or batch key added when the world still has a record of the
 * thing. When that record is absent, the phrase falls back to the bare index or key, so a stale
 * target can still be described.
 */
#include "kq-alpha/destruct/hit_target_text.hpp"

#include <type_traits>
#include <variant>

#include "kq-core/text.hpp"

namespace kq::alpha {

std::string describe_hit_target(const std::optional<engine::HitTarget>& target,
                                const engine::StreamWorld& stream) {
  if (!target) return "something not static";
  static const engine::World kNoWorld{};
  // An unset world is replaced by an empty one, so the lookups below simply find nothing.
  const engine::World& world = stream.world ? *stream.world : kNoWorld;
  const auto placed = [&](std::uint32_t index) -> const engine::PlacedObject* {
    return index < world.placed.size() ? &world.placed[index] : nullptr;
  };
  return std::visit(
      [&](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, engine::HitTarget::Cell>) {
          return kq::format("terrain cell {:08x}", t.id);
        } else if constexpr (std::is_same_v<T, engine::HitTarget::Object>) {
          if (const auto* o = placed(t.index))
            return kq::format("object {}, model {:08x} at {:.1}", t.index, o->model_key,
                              o->position);
          return kq::format("object {}", t.index);
        } else if constexpr (std::is_same_v<T, engine::HitTarget::Member>) {
          if (const auto* o = placed(t.object))
            return kq::format("building {} of object {} (batch {:08x})", t.member, t.object,
                              o->model_key);
          return kq::format("building {} of object {}", t.member, t.object);
        } else {
          // The last alternative is looked up by key in placed_by_id, because it carries no index
          // into placed.
          const auto entity = world.placed_by_id.find(t.key);
          if (entity != world.placed_by_id.end())
            return kq::format("state layer entity {:08x}, model {:08x}", t.key,
                              entity->second.model_key);
          return kq::format("state layer entity {:08x}", t.key);
        }
      },
      target->v);
}

}  // namespace kq::alpha
