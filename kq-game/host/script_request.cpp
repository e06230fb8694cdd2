#include "kq-game/host/script_request.hpp"

namespace kq::game {

static const char* layer_op_name(LayerOp op) {
  switch (op) {
    case LayerOp::Load: return "Load";
    case LayerOp::Unload: return "Unload";
    case LayerOp::Reload: return "Reload";
  }
  return "Load";
}

void debug_fmt(DebugFormatter& f, LayerOp op) { f.unit(layer_op_name(op)); }
void display_fmt(std::string& out, LayerOp op) { out += layer_op_name(op); }

namespace request {

void debug_fmt(DebugFormatter& f, const Spawn& r) {
  f.record("Spawn").field("guid", r.guid).field("what", r.what).field("position", r.position)
      .field("yaw", r.yaw).finish();
}
void debug_fmt(DebugFormatter& f, const Remove& r) { f.tuple("Remove").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const Kill& r) { f.tuple("Kill").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const Move& r) {
  f.record("Move").field("guid", r.guid).field("position", r.position).finish();
}
void debug_fmt(DebugFormatter& f, const Goal& r) {
  f.record("Goal").field("guid", r.guid).field("goal", r.goal).field("location", r.location)
      .field("target", r.target).field("haste", r.haste).finish();
}
void debug_fmt(DebugFormatter& f, const Layer& r) {
  f.record("Layer").field("op", r.op).field("name", r.name).finish();
}
void debug_fmt(DebugFormatter& f, const GameState& r) { f.tuple("GameState").field(r.name).finish(); }
void debug_fmt(DebugFormatter& f, const Notify& r) { f.tuple("Notify").field(r.text).finish(); }
void debug_fmt(DebugFormatter& f, const Music& r) { f.tuple("Music").field(r.cue).finish(); }
void debug_fmt(DebugFormatter& f, const Reverb& r) { f.tuple("Reverb").field(r.preset).finish(); }
void debug_fmt(DebugFormatter& f, const DropWeapon& r) {
  f.record("DropWeapon").field("who", r.who).field("weapon", r.weapon).finish();
}
void debug_fmt(DebugFormatter& f, const CueSound& r) {
  f.record("CueSound").field("at", r.at).field("cue", r.cue).finish();
}
void debug_fmt(DebugFormatter& f, const StopSound& r) {
  f.record("StopSound").field("at", r.at).field("cue", r.cue).finish();
}

void debug_fmt(DebugFormatter& f, const ScriptRequest& r) {
  std::visit([&](const auto& v) { debug_fmt(f, v); }, r);
}

}  // namespace request

}  // namespace kq::game
