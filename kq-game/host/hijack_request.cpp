/*
 * Writes hijack requests as readable text for debugging. Each request type has an overload that
 * opens a record under the type's name and adds its fields in declaration order, and the overload
 * for HijackRequest passes the held value to the matching one. The output therefore shows the
 * concrete request, with no sign of the variant around it.
 */
#include "kq-game/host/hijack_request.hpp"

namespace kq::game::hijack {

void debug_fmt(DebugFormatter& f, const State& r) {
  f.record("State").field("guid", r.guid).field("state", r.state).field("action", r.action).finish();
}
void debug_fmt(DebugFormatter& f, const PlayAnimation& r) {
  // Channel comes before looped, as in the struct, which is not the order of the script's
  // arguments.
  f.record("PlayAnimation").field("guid", r.guid).field("clip", r.clip).field("channel", r.channel).field("looped", r.looped).field("blend", r.blend).finish();
}
void debug_fmt(DebugFormatter& f, const StopAnimation& r) {
  f.record("StopAnimation").field("guid", r.guid).field("channel", r.channel).finish();
}
void debug_fmt(DebugFormatter& f, const Attach& r) {
  f.record("Attach").field("parent", r.parent).field("bone", r.bone).field("prop", r.prop).finish();
}
void debug_fmt(DebugFormatter& f, const Detach& r) {
  f.record("Detach").field("parent", r.parent).field("prop", r.prop).finish();
}
void debug_fmt(DebugFormatter& f, const Knockdown& r) {
  f.record("Knockdown").field("guid", r.guid).field("seconds", r.seconds).finish();
}
void debug_fmt(DebugFormatter& f, const Physics& r) {
  f.record("Physics").field("guid", r.guid).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Ai& r) {
  f.record("Ai").field("guid", r.guid).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Visible& r) {
  f.record("Visible").field("guid", r.guid).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Turret& r) {
  f.record("Turret").field("guid", r.guid).field("turret", r.turret).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Rumble& r) {
  f.record("Rumble").field("guid", r.guid).field("seconds", r.seconds).finish();
}
void debug_fmt(DebugFormatter& f, const CameraShake& r) {
  f.record("CameraShake").field("amplitude", r.amplitude).field("seconds", r.seconds).finish();
}
void debug_fmt(DebugFormatter& f, const Started& r) {
  f.record("Started").field("hero", r.hero).field("driver", r.driver).field("vehicle", r.vehicle).finish();
}
void debug_fmt(DebugFormatter& f, const Completed& r) {
  f.record("Completed").field("hero", r.hero).finish();
}
void debug_fmt(DebugFormatter& f, const Aborted& r) {
  f.record("Aborted").field("hero", r.hero).finish();
}
void debug_fmt(DebugFormatter& f, const AbortDone& r) {
  f.record("AbortDone").field("hero", r.hero).finish();
}

void debug_fmt(DebugFormatter& f, const HijackRequest& r) {
  // Overload resolution picks the function for the type held. A new alternative in HijackRequest
  // needs its own overload: without one, the value would convert back to a HijackRequest and this
  // function would call itself without end.
  std::visit([&](const auto& v) { debug_fmt(f, v); }, r);
}

}  // namespace kq::game::hijack
