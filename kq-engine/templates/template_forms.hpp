#pragma once
// The diagnostic forms of the template records, named as the developers' reports know them:
// `CollapseAnim` prints as `Collapse` (kind, sink_accel, sink_most_speed, lean as the pair of
// lean angles), `HealthTemplate` as `Durability`, `BulletFactors` as `RoundScale`; a pitch
// range prints as a pair.
#include "kq-core/text.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"

namespace kq::engine {

void debug_fmt(DebugFormatter& f, const CollapseAnim& c);
void debug_fmt(DebugFormatter& f, const HealthTemplate& h);
void debug_fmt(DebugFormatter& f, const TankCamera& c);
void debug_fmt(DebugFormatter& f, const FlightTuning& t);
void debug_fmt(DebugFormatter& f, const BulletFactors& b);

}  // namespace kq::engine
