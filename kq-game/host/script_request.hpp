#pragma once
// The typed requests the script natives queue for the game to carry out. Each kind is a small
// record; the request log prints a request in its debug form (kind name and fields).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-game/host/reverb_preset.hpp"

namespace kq::game {

using Position = std::array<float, 3>;

enum class LayerOp : std::uint8_t { Load = 0, Unload = 1, Reload = 2 };
void debug_fmt(DebugFormatter& f, LayerOp op);
void display_fmt(std::string& out, LayerOp op);

namespace request {

struct Spawn {
  std::uint32_t guid = 0;
  std::string what;
  Position position{};
  float yaw = 0;
  friend bool operator==(const Spawn&, const Spawn&) = default;
};
struct Remove {
  std::uint32_t guid = 0;
  friend bool operator==(const Remove&, const Remove&) = default;
};
struct Kill {
  std::uint32_t guid = 0;
  friend bool operator==(const Kill&, const Kill&) = default;
};
struct Move {
  std::uint32_t guid = 0;
  Position position{};
  friend bool operator==(const Move&, const Move&) = default;
};
struct Goal {
  std::uint32_t guid = 0;
  std::string goal;
  std::optional<Position> location;
  std::optional<std::uint32_t> target;
  std::optional<float> haste;
  friend bool operator==(const Goal&, const Goal&) = default;
};
struct Layer {
  LayerOp op = LayerOp::Load;
  std::string name;
  friend bool operator==(const Layer&, const Layer&) = default;
};
struct GameState {
  std::string name;
  friend bool operator==(const GameState&, const GameState&) = default;
};
struct Notify {
  std::string text;
  friend bool operator==(const Notify&, const Notify&) = default;
};
struct Music {
  std::optional<std::string> cue;
  friend bool operator==(const Music&, const Music&) = default;
};
struct Reverb {
  std::optional<ReverbPreset> preset;
  friend bool operator==(const Reverb&, const Reverb&) = default;
};
struct DropWeapon {
  std::uint32_t who = 0;
  std::string weapon;
  friend bool operator==(const DropWeapon&, const DropWeapon&) = default;
};
// A sound cue started or stopped at an object, or unplaced (an interface sound) without one.
struct CueSound {
  std::optional<std::uint32_t> at;
  std::string cue;
  friend bool operator==(const CueSound&, const CueSound&) = default;
};
struct StopSound {
  std::optional<std::uint32_t> at;
  std::string cue;
  friend bool operator==(const StopSound&, const StopSound&) = default;
};

void debug_fmt(DebugFormatter& f, const Spawn& r);
void debug_fmt(DebugFormatter& f, const Remove& r);
void debug_fmt(DebugFormatter& f, const Kill& r);
void debug_fmt(DebugFormatter& f, const Move& r);
void debug_fmt(DebugFormatter& f, const Goal& r);
void debug_fmt(DebugFormatter& f, const Layer& r);
void debug_fmt(DebugFormatter& f, const GameState& r);
void debug_fmt(DebugFormatter& f, const Notify& r);
void debug_fmt(DebugFormatter& f, const Music& r);
void debug_fmt(DebugFormatter& f, const Reverb& r);
void debug_fmt(DebugFormatter& f, const DropWeapon& r);
void debug_fmt(DebugFormatter& f, const CueSound& r);
void debug_fmt(DebugFormatter& f, const StopSound& r);

}  // namespace request

// The kinds the script core itself reads or queues; the native API tables add theirs here.
using ScriptRequest =
    std::variant<request::Spawn, request::Remove, request::Kill, request::Move, request::Goal,
                 request::Layer, request::GameState, request::Notify, request::Music,
                 request::Reverb, request::DropWeapon, request::CueSound, request::StopSound>;

namespace request {
// Found by argument-dependent lookup through the kinds' namespace.
void debug_fmt(DebugFormatter& f, const ScriptRequest& r);
}  // namespace request

}  // namespace kq::game
