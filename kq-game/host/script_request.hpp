/*
 * Each kind is a plain struct with default values and a defaulted equality, and ScriptRequest
 * holds exactly one of them by value. Code that queues a request fills the struct of its kind;
 * code that takes it back tells the kind by type or by index. Many kinds have the same fields, so
 * the type alone carries the meaning. A new kind needs its struct, its debug_fmt overload and an
 * entry in the variant list, and an entry put anywhere but at the end shifts the index of those
 * after it.
 */
#pragma once
// The typed requests the script natives queue for the game to carry out, in their fixed tag
// order (the variant index is the tag). The request log prints each in its debug form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-game/host/hijack_request.hpp"
#include "kq-game/host/reverb_preset.hpp"

namespace kq::game {

using Guid = std::uint32_t;
using Position = std::array<float, 3>;

// The values are written out, so a reordering of the names leaves each operation's number
// unchanged.
enum class LayerOp : std::uint8_t { Load = 0, Unload = 1, Reload = 2 };
// Stands in the enum's own namespace so that argument-dependent lookup finds it from other
// namespaces.
void debug_fmt(DebugFormatter& f, LayerOp op);
void display_fmt(std::string& out, LayerOp op);

// How an ordnance leaves its start point: with an initial velocity, or along a direction.
struct OrdnanceLaunch {
  // Says how to read the vector; both kinds share the one field, so changing the kind alone
  // changes the meaning of the numbers already there.
  enum class Kind : std::uint8_t { Velocity, Along };
  Kind kind = Kind::Velocity;
  Position vector{};
  friend bool operator==(const OrdnanceLaunch&, const OrdnanceLaunch&) = default;
};
void debug_fmt(DebugFormatter& f, const OrdnanceLaunch& l);

// When an ordnance bursts: on impact, at a distance when the line to the target is obstructed,
// at a distance, or by a named fuse with an optional value.
struct OrdnanceFuse {
  // Decides which of the fields below count. Nothing ties them together, so read the kind before
  // the rest.
  enum class Kind : std::uint8_t { Impact, Obstructed, Distance, Other };
  Kind kind = Kind::Impact;
  float value = 0;                   // Obstructed and Distance
  std::string name;                  // Other
  // Empty means the named fuse came without a value, which differs from a value of 0.
  std::optional<float> other_value;  // Other
  // Compares every field whatever the kind: two Impact fuses with values 0 and 5 are unequal,
  // though Impact doesn't use the value. Leave unused fields at their defaults.
  friend bool operator==(const OrdnanceFuse&, const OrdnanceFuse&) = default;
};
void debug_fmt(DebugFormatter& f, const OrdnanceFuse& fuse);

// The object aimed at, if any, and the aim position.
using OrdnanceTarget = std::pair<std::optional<Guid>, Position>;

namespace request {

// Wraps the request type in a struct of this namespace, so it gets its own debug_fmt here like the
// other kinds. First in the variant, so its index is 0.
struct Hijack {
  HijackRequest request;
  friend bool operator==(const Hijack&, const Hijack&) = default;
};
// The guid travels in the request, so it is settled when the request is queued and not when the
// game carries it out.
struct Spawn {
  Guid guid = 0;
  std::string what;
  Position position{};
  float yaw = 0;
  friend bool operator==(const Spawn&, const Spawn&) = default;
};
// Same single field as Kill, ExitVehicle, OpenGate, CloseGate and Drop; only the type, and with it
// the index, tells these requests apart. Here that index is 2, for Kill 3.
struct Remove {
  Guid guid = 0;
  friend bool operator==(const Remove&, const Remove&) = default;
};
struct Kill {
  Guid guid = 0;
  friend bool operator==(const Kill&, const Kill&) = default;
};
struct Move {
  Guid guid = 0;
  Position position{};
  friend bool operator==(const Move&, const Move&) = default;
};
// Same shape as SetHealth, a guid and a float, yet the two can't be mixed up once built, as
// neither converts to the other.
struct Turn {
  Guid guid = 0;
  float yaw = 0;
  friend bool operator==(const Turn&, const Turn&) = default;
};
struct SetHealth {
  Guid guid = 0;
  float health = 0;
  friend bool operator==(const SetHealth&, const SetHealth&) = default;
};
struct Goal {
  Guid guid = 0;
  std::string goal;
  // The type lets a goal carry a place, an object, both or neither, so a reader must test each one
  // before use.
  std::optional<Position> location;
  std::optional<Guid> target;
  std::optional<float> haste;
  friend bool operator==(const Goal&, const Goal&) = default;
};
struct ExitVehicle {
  Guid guid = 0;
  friend bool operator==(const ExitVehicle&, const ExitVehicle&) = default;
};
struct Follow {
  Guid guid = 0;
  // An empty target is a value of its own, distinct from guid 0, so test the optional and not the
  // number.
  std::optional<Guid> target;
  float near = 0;
  friend bool operator==(const Follow&, const Follow&) = default;
};
struct OpenGate {
  Guid guid = 0;
  friend bool operator==(const OpenGate&, const OpenGate&) = default;
};
struct CloseGate {
  Guid guid = 0;
  friend bool operator==(const CloseGate&, const CloseGate&) = default;
};
// One type with a flag covers both directions, unlike OpenGate and CloseGate, which are two kinds.
// The flag is false by default, so a switch-on has to set it.
struct Weapons {
  Guid guid = 0;
  bool on = false;
  friend bool operator==(const Weapons&, const Weapons&) = default;
};
struct Usable {
  Guid guid = 0;
  bool on = false;
  friend bool operator==(const Usable&, const Usable&) = default;
};
struct AddFuel {
  float amount = 0;
  friend bool operator==(const AddFuel&, const AddFuel&) = default;
};
struct Pursuit {
  std::string faction;
  std::optional<float> seconds;
  friend bool operator==(const Pursuit&, const Pursuit&) = default;
};
// Has no fields, so two of these are always equal; the kind itself is the whole message. It keeps
// its place at index 16.
struct PursuitClear {
  friend bool operator==(const PursuitClear&, const PursuitClear&) = default;
};
struct DoAction {
  Guid guid = 0;
  std::string action;
  friend bool operator==(const DoAction&, const DoAction&) = default;
};
struct Drop {
  Guid guid = 0;
  friend bool operator==(const Drop&, const Drop&) = default;
};
struct RawClip {
  Guid guid = 0;
  std::string clip;
  friend bool operator==(const RawClip&, const RawClip&) = default;
};
struct Outfit {
  Guid guid = 0;
  std::string model;
  friend bool operator==(const Outfit&, const Outfit&) = default;
};
// Two guids of the same type stand side by side: first the one who enters, then the vehicle. With
// positional initialisation the compiler won't notice a swap.
struct EnterVehicle {
  Guid guid = 0;
  Guid vehicle = 0;
  std::string seat;
  bool instant = false;
  friend bool operator==(const EnterVehicle&, const EnterVehicle&) = default;
};
struct Winch {
  Guid cargo = 0;
  std::optional<Guid> carrier;
  friend bool operator==(const Winch&, const Winch&) = default;
};
// The operation is a field and not a kind, so all three layer operations share index 23.
struct Layer {
  LayerOp op = LayerOp::Load;
  std::string name;
  friend bool operator==(const Layer&, const Layer&) = default;
};
struct GameState {
  std::string name;
  friend bool operator==(const GameState&, const GameState&) = default;
};
struct Atmosphere {
  Guid region = 0;
  std::string setting;
  friend bool operator==(const Atmosphere&, const Atmosphere&) = default;
};
struct AtmosphereImmediate {
  bool on = false;
  friend bool operator==(const AtmosphereImmediate&, const AtmosphereImmediate&) = default;
};
struct LoadingScreen {
  bool on = false;
  friend bool operator==(const LoadingScreen&, const LoadingScreen&) = default;
};
struct Notify {
  std::string text;
  friend bool operator==(const Notify&, const Notify&) = default;
};
struct Save {
  std::string slot;
  friend bool operator==(const Save&, const Save&) = default;
};
struct Freebie {
  std::string key;
  std::uint32_t quantity = 0;
  // An empty limit and a limit of 0 are unequal, so a reader must keep them apart.
  std::optional<std::uint32_t> limit;
  friend bool operator==(const Freebie&, const Freebie&) = default;
};
struct RemoveFreebie {
  std::string key;
  friend bool operator==(const RemoveFreebie&, const RemoveFreebie&) = default;
};
struct Say {
  // Has the same underlying type as Guid, so the compiler won't catch an object's guid passed
  // here. Hush carries an id of this type as well and nothing else.
  std::uint32_t id = 0;
  std::optional<Guid> speaker;
  std::string cue;
  friend bool operator==(const Say&, const Say&) = default;
};
struct Hush {
  std::uint32_t id = 0;
  friend bool operator==(const Hush&, const Hush&) = default;
};
struct Invincible {
  Guid guid = 0;
  bool on = false;
  friend bool operator==(const Invincible&, const Invincible&) = default;
};
// An empty optional and an empty string are two different values here; test the optional before
// reading the cue.
struct Music {
  std::optional<std::string> cue;
  friend bool operator==(const Music&, const Music&) = default;
};
struct Reverb {
  std::optional<ReverbPreset> preset;
  friend bool operator==(const Reverb&, const Reverb&) = default;
};
// Same fields as StopSound, in the same order, so a matching pair differs only in type.
struct CueSound {
  std::optional<Guid> at;
  std::string cue;
  friend bool operator==(const CueSound&, const CueSound&) = default;
};
struct StopSound {
  std::optional<Guid> at;
  std::string cue;
  friend bool operator==(const StopSound&, const StopSound&) = default;
};
struct FadeSound {
  std::string category;
  float level = 0;
  float seconds = 0;
  friend bool operator==(const FadeSound&, const FadeSound&) = default;
};
struct PitchSound {
  std::string category;
  float pitch = 0;
  float seconds = 0;
  friend bool operator==(const PitchSound&, const PitchSound&) = default;
};
struct HealthClamp {
  bool on = false;
  friend bool operator==(const HealthClamp&, const HealthClamp&) = default;
};
struct InputEnabled {
  bool on = false;
  friend bool operator==(const InputEnabled&, const InputEnabled&) = default;
};
struct Loadout {
  Guid who = 0;
  std::vector<std::string> weapons;
  friend bool operator==(const Loadout&, const Loadout&) = default;
};
struct Reserve {
  Guid who = 0;
  std::string weapon;
  std::uint32_t rounds = 0;
  friend bool operator==(const Reserve&, const Reserve&) = default;
};
struct DropWeapon {
  Guid who = 0;
  std::string weapon;
  friend bool operator==(const DropWeapon&, const DropWeapon&) = default;
};
// The two end points have one type and sit together, so a swap compiles and reverses the path.
struct Flyby {
  Guid guid = 0;
  std::string what;
  Position from{};
  Position to{};
  float speed = 0;
  friend bool operator==(const Flyby&, const Flyby&) = default;
};
struct Ordnance {
  Guid guid = 0;
  std::string what;
  Position at{};
  OrdnanceLaunch launch;
  OrdnanceFuse fuse;
  // Two layers can be empty: no target at all, or a target with a position but no object. The
  // position is therefore present whenever the outer optional is set.
  std::optional<OrdnanceTarget> target;
  std::optional<Guid> owner;
  friend bool operator==(const Ordnance&, const Ordnance&) = default;
};
struct DirectedEffect {
  Guid guid = 0;
  std::string what;
  Position at{};
  Position direction{};
  friend bool operator==(const DirectedEffect&, const DirectedEffect&) = default;
};
// Both the holder and the weapon are guids; in Loadout, Reserve and DropWeapon the weapons are
// names instead.
struct EquipDesignator {
  Guid who = 0;
  Guid weapon = 0;
  std::string kind;
  friend bool operator==(const EquipDesignator&, const EquipDesignator&) = default;
};
struct RemoveDesignator {
  Guid who = 0;
  friend bool operator==(const RemoveDesignator&, const RemoveDesignator&) = default;
};
struct CameraShot {
  std::string shot;
  Guid base = 0;
  Guid target = 0;
  friend bool operator==(const CameraShot&, const CameraShot&) = default;
};
struct Cinematic {
  bool on = false;
  friend bool operator==(const Cinematic&, const Cinematic&) = default;
};

// Keep one overload here for each alternative of the variant. A kind also converts implicitly to
// ScriptRequest, so if its overload were missing, a call with that kind could still compile and
// pick the variant's overload instead.
void debug_fmt(DebugFormatter& f, const Hijack& r);
void debug_fmt(DebugFormatter& f, const Spawn& r);
void debug_fmt(DebugFormatter& f, const Remove& r);
void debug_fmt(DebugFormatter& f, const Kill& r);
void debug_fmt(DebugFormatter& f, const Move& r);
void debug_fmt(DebugFormatter& f, const Turn& r);
void debug_fmt(DebugFormatter& f, const SetHealth& r);
void debug_fmt(DebugFormatter& f, const Goal& r);
void debug_fmt(DebugFormatter& f, const ExitVehicle& r);
void debug_fmt(DebugFormatter& f, const Follow& r);
void debug_fmt(DebugFormatter& f, const OpenGate& r);
void debug_fmt(DebugFormatter& f, const CloseGate& r);
void debug_fmt(DebugFormatter& f, const Weapons& r);
void debug_fmt(DebugFormatter& f, const Usable& r);
void debug_fmt(DebugFormatter& f, const AddFuel& r);
void debug_fmt(DebugFormatter& f, const Pursuit& r);
void debug_fmt(DebugFormatter& f, const PursuitClear& r);
void debug_fmt(DebugFormatter& f, const DoAction& r);
void debug_fmt(DebugFormatter& f, const Drop& r);
void debug_fmt(DebugFormatter& f, const RawClip& r);
void debug_fmt(DebugFormatter& f, const Outfit& r);
void debug_fmt(DebugFormatter& f, const EnterVehicle& r);
void debug_fmt(DebugFormatter& f, const Winch& r);
void debug_fmt(DebugFormatter& f, const Layer& r);
void debug_fmt(DebugFormatter& f, const GameState& r);
void debug_fmt(DebugFormatter& f, const Atmosphere& r);
void debug_fmt(DebugFormatter& f, const AtmosphereImmediate& r);
void debug_fmt(DebugFormatter& f, const LoadingScreen& r);
void debug_fmt(DebugFormatter& f, const Notify& r);
void debug_fmt(DebugFormatter& f, const Save& r);
void debug_fmt(DebugFormatter& f, const Freebie& r);
void debug_fmt(DebugFormatter& f, const RemoveFreebie& r);
void debug_fmt(DebugFormatter& f, const Say& r);
void debug_fmt(DebugFormatter& f, const Hush& r);
void debug_fmt(DebugFormatter& f, const Invincible& r);
void debug_fmt(DebugFormatter& f, const Music& r);
void debug_fmt(DebugFormatter& f, const Reverb& r);
void debug_fmt(DebugFormatter& f, const CueSound& r);
void debug_fmt(DebugFormatter& f, const StopSound& r);
void debug_fmt(DebugFormatter& f, const FadeSound& r);
void debug_fmt(DebugFormatter& f, const PitchSound& r);
void debug_fmt(DebugFormatter& f, const HealthClamp& r);
void debug_fmt(DebugFormatter& f, const InputEnabled& r);
void debug_fmt(DebugFormatter& f, const Loadout& r);
void debug_fmt(DebugFormatter& f, const Reserve& r);
void debug_fmt(DebugFormatter& f, const DropWeapon& r);
void debug_fmt(DebugFormatter& f, const Flyby& r);
void debug_fmt(DebugFormatter& f, const Ordnance& r);
void debug_fmt(DebugFormatter& f, const DirectedEffect& r);
void debug_fmt(DebugFormatter& f, const EquipDesignator& r);
void debug_fmt(DebugFormatter& f, const RemoveDesignator& r);
void debug_fmt(DebugFormatter& f, const CameraShot& r);
void debug_fmt(DebugFormatter& f, const Cinematic& r);

}  // namespace request

using ScriptRequest = std::variant<
    request::Hijack, request::Spawn, request::Remove, request::Kill, request::Move, request::Turn,
    request::SetHealth, request::Goal, request::ExitVehicle, request::Follow, request::OpenGate,
    request::CloseGate, request::Weapons, request::Usable, request::AddFuel, request::Pursuit,
    request::PursuitClear, request::DoAction, request::Drop, request::RawClip, request::Outfit,
    request::EnterVehicle, request::Winch, request::Layer, request::GameState, request::Atmosphere,
    request::AtmosphereImmediate, request::LoadingScreen, request::Notify, request::Save,
    request::Freebie, request::RemoveFreebie, request::Say, request::Hush, request::Invincible,
    request::Music, request::Reverb, request::CueSound, request::StopSound, request::FadeSound,
    request::PitchSound, request::HealthClamp, request::InputEnabled, request::Loadout,
    request::Reserve, request::DropWeapon, request::Flyby, request::Ordnance,
    request::DirectedEffect, request::EquipDesignator, request::RemoveDesignator,
    request::CameraShot, request::Cinematic>;

namespace request {
// Found by argument-dependent lookup through the kinds' namespace.
void debug_fmt(DebugFormatter& f, const ScriptRequest& r);
}  // namespace request

// The queue's operations live with the host context (`push_request`, `take_requests`); a
// request is a plain value, so a copy is an independent clone.
inline ScriptRequest clone(const ScriptRequest& r) { return r; }

}  // namespace kq::game
