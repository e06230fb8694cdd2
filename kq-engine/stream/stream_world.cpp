/*
 * Holds the conversions around the streaming state: switches read through a lookup function, hit
 * targets turned into physics owners, and debug forms for logs. None of them keeps state of its
 * own. The two visitors over HitTarget have no catch-all, so a new kind of target does not compile
 * until both handle it.
 */
#include "kq-engine/stream/stream_world.hpp"

#include "kq-core/numeric.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-engine/stream/hit_target.hpp"

namespace kq::engine {

void debug_fmt(DebugFormatter& f, const WorldStats& s) {
  f.record("WorldStats")
      .field("tiles", s.tiles)
      .field("cells", s.cells)
      .field("models", s.models)
      .field("objects_drawn", s.objects_drawn)
      .field("scatter_loaded", s.scatter_loaded)
      .field("scatter_drawn", s.scatter_drawn)
      .field("far_trees_drawn", s.far_trees_drawn)
      .field("pending", s.pending)
      .field("failed", s.failed)
      .finish();
}

StreamSwitches stream_switches_from(const std::function<std::optional<std::string>(std::string_view)>& get) {
  StreamSwitches s;
  s.log_foliage = get("KQ_LOG_FOLIAGE") == "on";
  // Text that does not parse leaves the radius unset, and the census then uses 300.
  if (auto near = get("KQ_LOG_FOLIAGE_NEAR")) s.log_foliage_near = parse_f32(*near);
  // Being set is enough here, whatever the value, unlike the foliage switch above.
  s.log_batches = get("KQ_LOG_BATCHES").has_value();
  s.ground = get("KQ_GROUND");
  if (auto tile = get("KQ_DETAIL_TILE")) s.detail_tile = parse_f32(*tile).value_or(6.0f);
  s.tiles_under = render_switches().tiles_under;
  s.log_terrain = render_switches().log_terrain;
  return s;
}

// The first number separates the kinds, so cell 5 and object 5 become {0, 5, 0} and {1, 5, 0}.
// Changing a number here breaks the match with bodies registered under it.
ColliderOwner collider_owner_of(const HitTarget& target) {
  struct Visit {
    ColliderOwner operator()(const HitTarget::Cell& c) const { return {0, c.id, 0}; }
    ColliderOwner operator()(const HitTarget::Object& o) const { return {1, o.index, 0}; }
    ColliderOwner operator()(const HitTarget::Member& m) const { return {2, m.object, m.member}; }
    ColliderOwner operator()(const HitTarget::Entity& e) const { return {3, e.key, 0}; }
  };
  return std::visit(Visit{}, target.v);
}

void debug_fmt(DebugFormatter& f, const HitTarget& target) {
  struct Visit {
    DebugFormatter& f;
    void operator()(const HitTarget::Cell& c) const { DebugFormatter::Tuple(f, "Cell").field(c.id).finish(); }
    void operator()(const HitTarget::Object& o) const { DebugFormatter::Tuple(f, "Object").field(o.index).finish(); }
    void operator()(const HitTarget::Member& m) const {
      DebugFormatter::Tuple(f, "Member").field(m.object).field(m.member).finish();
    }
    void operator()(const HitTarget::Entity& e) const { DebugFormatter::Tuple(f, "Entity").field(e.key).finish(); }
  };
  std::visit(Visit{f}, target.v);
}

}  // namespace kq::engine
