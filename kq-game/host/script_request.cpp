/*
 * Turns script requests into debug text through one debug_fmt overload per type. The formatter
 * call follows the data: unit writes a bare name, tuple takes unlabelled values, record takes
 * labelled ones, and finish closes the last two. The overload for the variant comes at the end and
 * passes the held request on to its own overload. Layer operations, launches and fuses are fields
 * of requests and have their overloads in the outer namespace. A member added to a request shows
 * up in the text only once it is added here as well.
 */
#include "kq-game/host/script_request.hpp"

namespace kq::game {

// The switch has no default, so a compiler can warn about a missing enumerator. The return after
// it covers a value outside the enumeration, which reads as Load.
static const char* layer_op_name(LayerOp op) {
  switch (op) {
    case LayerOp::Load:
      return "Load";
    case LayerOp::Unload:
      return "Unload";
    case LayerOp::Reload:
      return "Reload";
  }
  return "Load";
}

// Debug and display text use the same helper, so both spell an operation the same way.
void debug_fmt(DebugFormatter& f, LayerOp op) { f.unit(layer_op_name(op)); }
void display_fmt(std::string& out, LayerOp op) { out += layer_op_name(op); }

// One vector serves both kinds, so the printed kind is the only sign of how to read it. Whatever
// is not Velocity prints as Along.
void debug_fmt(DebugFormatter& f, const OrdnanceLaunch& l) {
  f.tuple(l.kind == OrdnanceLaunch::Kind::Velocity ? "Velocity" : "Along").field(l.vector).finish();
}

// The kind decides which members are printed: Impact has none, Obstructed and Distance share
// value, and Other uses name and other_value. A kind outside these four writes nothing.
void debug_fmt(DebugFormatter& f, const OrdnanceFuse& fuse) {
  switch (fuse.kind) {
    case OrdnanceFuse::Kind::Impact:
      f.unit("Impact");
      return;
    case OrdnanceFuse::Kind::Obstructed:
      f.tuple("Obstructed").field(fuse.value).finish();
      return;
    case OrdnanceFuse::Kind::Distance:
      f.tuple("Distance").field(fuse.value).finish();
      return;
    case OrdnanceFuse::Kind::Other:
      f.tuple("Other").field(fuse.name).field(fuse.other_value).finish();
      return;
  }
}

namespace request {

void debug_fmt(DebugFormatter& f, const Hijack& r) { f.tuple("Hijack").field(r.request).finish(); }
// Requests with several values are written as records throughout this namespace, so that a guid is
// not mistaken for another number beside it.
void debug_fmt(DebugFormatter& f, const Spawn& r) {
  f.record("Spawn")
      .field("guid", r.guid)
      .field("what", r.what)
      .field("position", r.position)
      .field("yaw", r.yaw)
      .finish();
}
void debug_fmt(DebugFormatter& f, const Remove& r) { f.tuple("Remove").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const Kill& r) { f.tuple("Kill").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const Move& r) {
  f.record("Move").field("guid", r.guid).field("position", r.position).finish();
}
void debug_fmt(DebugFormatter& f, const Turn& r) {
  f.record("Turn").field("guid", r.guid).field("yaw", r.yaw).finish();
}
void debug_fmt(DebugFormatter& f, const SetHealth& r) {
  f.record("SetHealth").field("guid", r.guid).field("health", r.health).finish();
}
// The fields are printed whatever the goal is, so the text shows the full request and not just the
// parts one goal uses.
void debug_fmt(DebugFormatter& f, const Goal& r) {
  f.record("Goal")
      .field("guid", r.guid)
      .field("goal", r.goal)
      .field("location", r.location)
      .field("target", r.target)
      .field("haste", r.haste)
      .finish();
}
void debug_fmt(DebugFormatter& f, const ExitVehicle& r) {
  f.tuple("ExitVehicle").field(r.guid).finish();
}
void debug_fmt(DebugFormatter& f, const Follow& r) {
  f.record("Follow").field("guid", r.guid).field("target", r.target).field("near", r.near).finish();
}
// Opening and closing are separate types, so the name alone gives the direction, unlike the on
// flag of Weapons below.
void debug_fmt(DebugFormatter& f, const OpenGate& r) { f.tuple("OpenGate").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const CloseGate& r) {
  f.tuple("CloseGate").field(r.guid).finish();
}
// Both directions share one type, so the text must include the flag to tell them apart. Usable
// works the same way.
void debug_fmt(DebugFormatter& f, const Weapons& r) {
  f.record("Weapons").field("guid", r.guid).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Usable& r) {
  f.record("Usable").field("guid", r.guid).field("on", r.on).finish();
}
// Carries an amount and no guid, so the text cannot say which object is meant.
void debug_fmt(DebugFormatter& f, const AddFuel& r) { f.tuple("AddFuel").field(r.amount).finish(); }
void debug_fmt(DebugFormatter& f, const Pursuit& r) {
  f.record("Pursuit").field("faction", r.faction).field("seconds", r.seconds).finish();
}
// There is no data to print, so the parameter stays unnamed and the formatter writes only the
// name.
void debug_fmt(DebugFormatter& f, const PursuitClear&) { f.unit("PursuitClear"); }
void debug_fmt(DebugFormatter& f, const DoAction& r) {
  f.record("DoAction").field("guid", r.guid).field("action", r.action).finish();
}
void debug_fmt(DebugFormatter& f, const Drop& r) { f.tuple("Drop").field(r.guid).finish(); }
void debug_fmt(DebugFormatter& f, const RawClip& r) {
  f.record("RawClip").field("guid", r.guid).field("clip", r.clip).finish();
}
void debug_fmt(DebugFormatter& f, const Outfit& r) {
  f.record("Outfit").field("guid", r.guid).field("model", r.model).finish();
}
void debug_fmt(DebugFormatter& f, const EnterVehicle& r) {
  f.record("EnterVehicle")
      .field("guid", r.guid)
      .field("vehicle", r.vehicle)
      .field("seat", r.seat)
      .field("instant", r.instant)
      .finish();
}
// The labels matter here, as cargo and carrier would be easy to swap in a bare pair.
void debug_fmt(DebugFormatter& f, const Winch& r) {
  f.record("Winch").field("cargo", r.cargo).field("carrier", r.carrier).finish();
}
// op goes through the LayerOp overload above, so a reload shows as Reload and not as a number.
void debug_fmt(DebugFormatter& f, const Layer& r) {
  f.record("Layer").field("op", r.op).field("name", r.name).finish();
}
void debug_fmt(DebugFormatter& f, const GameState& r) {
  f.tuple("GameState").field(r.name).finish();
}
void debug_fmt(DebugFormatter& f, const Atmosphere& r) {
  f.record("Atmosphere").field("region", r.region).field("setting", r.setting).finish();
}
void debug_fmt(DebugFormatter& f, const AtmosphereImmediate& r) {
  f.tuple("AtmosphereImmediate").field(r.on).finish();
}
void debug_fmt(DebugFormatter& f, const LoadingScreen& r) {
  f.tuple("LoadingScreen").field(r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Notify& r) { f.tuple("Notify").field(r.text).finish(); }
// A record despite its single field, so the text says that the value is a slot. RemoveDesignator
// is labelled for its one field too, while the other single values print as plain tuples.
void debug_fmt(DebugFormatter& f, const Save& r) {
  f.record("Save").field("slot", r.slot).finish();
}
void debug_fmt(DebugFormatter& f, const Freebie& r) {
  f.record("Freebie")
      .field("key", r.key)
      .field("quantity", r.quantity)
      .field("limit", r.limit)
      .finish();
}
// Prints the same key that Freebie shows, so the two can be matched by it in a log.
void debug_fmt(DebugFormatter& f, const RemoveFreebie& r) {
  f.tuple("RemoveFreebie").field(r.key).finish();
}
void debug_fmt(DebugFormatter& f, const Say& r) {
  f.record("Say").field("id", r.id).field("speaker", r.speaker).field("cue", r.cue).finish();
}
void debug_fmt(DebugFormatter& f, const Hush& r) { f.tuple("Hush").field(r.id).finish(); }
void debug_fmt(DebugFormatter& f, const Invincible& r) {
  f.record("Invincible").field("guid", r.guid).field("on", r.on).finish();
}
void debug_fmt(DebugFormatter& f, const Music& r) { f.tuple("Music").field(r.cue).finish(); }
// The preset is the audio engine's own record, so its text comes from that type's formatting.
void debug_fmt(DebugFormatter& f, const Reverb& r) { f.tuple("Reverb").field(r.preset).finish(); }
void debug_fmt(DebugFormatter& f, const CueSound& r) {
  f.record("CueSound").field("at", r.at).field("cue", r.cue).finish();
}
// Has the same fields in the same order as CueSound, so the type name is what separates a start
// from a stop.
void debug_fmt(DebugFormatter& f, const StopSound& r) {
  f.record("StopSound").field("at", r.at).field("cue", r.cue).finish();
}
void debug_fmt(DebugFormatter& f, const FadeSound& r) {
  f.record("FadeSound")
      .field("category", r.category)
      .field("level", r.level)
      .field("seconds", r.seconds)
      .finish();
}
// Mirrors FadeSound, with pitch in place of level.
void debug_fmt(DebugFormatter& f, const PitchSound& r) {
  f.record("PitchSound")
      .field("category", r.category)
      .field("pitch", r.pitch)
      .field("seconds", r.seconds)
      .finish();
}
void debug_fmt(DebugFormatter& f, const HealthClamp& r) {
  f.tuple("HealthClamp").field(r.on).finish();
}
void debug_fmt(DebugFormatter& f, const InputEnabled& r) {
  f.tuple("InputEnabled").field(r.on).finish();
}
// Labels repeat the member names exactly, here who and not guid, so a line of text can be traced
// back to its struct.
void debug_fmt(DebugFormatter& f, const Loadout& r) {
  f.record("Loadout").field("who", r.who).field("weapons", r.weapons).finish();
}
void debug_fmt(DebugFormatter& f, const Reserve& r) {
  f.record("Reserve")
      .field("who", r.who)
      .field("weapon", r.weapon)
      .field("rounds", r.rounds)
      .finish();
}
void debug_fmt(DebugFormatter& f, const DropWeapon& r) {
  f.record("DropWeapon").field("who", r.who).field("weapon", r.weapon).finish();
}
void debug_fmt(DebugFormatter& f, const Flyby& r) {
  f.record("Flyby")
      .field("guid", r.guid)
      .field("what", r.what)
      .field("from", r.from)
      .field("to", r.to)
      .field("speed", r.speed)
      .finish();
}
// launch and fuse are nested values with overloads of their own above: a velocity launch with an
// impact fuse shows Velocity with its vector, then Impact.
void debug_fmt(DebugFormatter& f, const Ordnance& r) {
  f.record("Ordnance")
      .field("guid", r.guid)
      .field("what", r.what)
      .field("at", r.at)
      .field("launch", r.launch)
      .field("fuse", r.fuse)
      .field("target", r.target)
      .field("owner", r.owner)
      .finish();
}
// Shows a plain direction where Ordnance has a launch, and has no fuse, target or owner.
void debug_fmt(DebugFormatter& f, const DirectedEffect& r) {
  f.record("DirectedEffect")
      .field("guid", r.guid)
      .field("what", r.what)
      .field("at", r.at)
      .field("direction", r.direction)
      .finish();
}
void debug_fmt(DebugFormatter& f, const EquipDesignator& r) {
  f.record("EquipDesignator")
      .field("who", r.who)
      .field("weapon", r.weapon)
      .field("kind", r.kind)
      .finish();
}
void debug_fmt(DebugFormatter& f, const RemoveDesignator& r) {
  f.record("RemoveDesignator").field("who", r.who).finish();
}
void debug_fmt(DebugFormatter& f, const CameraShot& r) {
  f.record("CameraShot")
      .field("shot", r.shot)
      .field("base", r.base)
      .field("target", r.target)
      .finish();
}
void debug_fmt(DebugFormatter& f, const Cinematic& r) { f.tuple("Cinematic").field(r.on).finish(); }

// std::visit calls the generic lambda with the concrete request type, and overload resolution
// picks the matching function above. A new alternative needs its own overload: without one, the
// request could convert back to the variant, choose this function again and recurse without end.
void debug_fmt(DebugFormatter& f, const ScriptRequest& r) {
  std::visit([&](const auto& v) { debug_fmt(f, v); }, r);
}

}  // namespace request

}  // namespace kq::game
