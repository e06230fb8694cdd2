/*
 * Defines one plain value type per hijack request and joins them in the HijackRequest variant. The
 * natives fill them by position, so member order matters: swapping two guids, as in Started, would
 * still compile but change the meaning. Each type has a defaulted equality, which the variant's
 * own comparison relies on, and a debug_fmt overload.
 */
#pragma once
// The hijack requests: animation, attachment, physics and hijack-flow requests of the hijack
// natives, queued inside the `Hijack` kind of a script request.
#include <cstdint>
#include <string>
#include <variant>

#include "kq-core/text.hpp"

namespace kq::game {

namespace hijack {

using Guid = std::uint32_t;

// As the first alternative, this is what a default-constructed HijackRequest holds, with guid 0
// and empty strings.
struct State {
  Guid guid = 0;
  std::string state;
  // Passed on as the script wrote it, "idle" included, although the host keeps no entry for an
  // idle human.
  std::string action;
  friend bool operator==(const State&, const State&) = default;
};
struct PlayAnimation {
  Guid guid = 0;
  std::string clip;
  // Empty when the script names no channel; the same holds for StopAnimation.
  std::string channel;
  bool looped = false;
  float blend = 0;
  friend bool operator==(const PlayAnimation&, const PlayAnimation&) = default;
};
struct StopAnimation {
  Guid guid = 0;
  std::string channel;
  friend bool operator==(const StopAnimation&, const StopAnimation&) = default;
};
struct Attach {
  Guid parent = 0;
  std::string bone;
  // The guid of the copy spawned for this attachment, not of the prop the script named.
  Guid prop = 0;
  friend bool operator==(const Attach&, const Attach&) = default;
};
struct Detach {
  Guid parent = 0;
  Guid prop = 0;
  friend bool operator==(const Detach&, const Detach&) = default;
};
struct Knockdown {
  Guid guid = 0;
  // Zero when the script gives no number.
  float seconds = 0;
  friend bool operator==(const Knockdown&, const Knockdown&) = default;
};
struct Physics {
  Guid guid = 0;
  bool on = false;
  friend bool operator==(const Physics&, const Physics&) = default;
};
struct Ai {
  Guid guid = 0;
  bool on = false;
  friend bool operator==(const Ai&, const Ai&) = default;
};
struct Visible {
  Guid guid = 0;
  // The opposite sense of the record's hidden mark: on is true where hidden is false.
  bool on = false;
  friend bool operator==(const Visible&, const Visible&) = default;
};
struct Turret {
  Guid guid = 0;
  std::string turret;
  bool on = false;
  friend bool operator==(const Turret&, const Turret&) = default;
};
struct Rumble {
  Guid guid = 0;
  float seconds = 0;
  friend bool operator==(const Rumble&, const Rumble&) = default;
};
// Carries no guid, unlike the other requests, so it is not tied to an object.
struct CameraShake {
  float amplitude = 0;
  float seconds = 0;
  friend bool operator==(const CameraShake&, const CameraShake&) = default;
};
struct Started {
  Guid hero = 0;
  Guid driver = 0;
  Guid vehicle = 0;
  friend bool operator==(const Started&, const Started&) = default;
};
// Names only the hero; the driver and vehicle were given in Started.
struct Completed {
  Guid hero = 0;
  friend bool operator==(const Completed&, const Completed&) = default;
};
// Queued while the host still holds the active hijack; AbortDone follows once that has been
// cleared.
struct Aborted {
  Guid hero = 0;
  friend bool operator==(const Aborted&, const Aborted&) = default;
};
struct AbortDone {
  Guid hero = 0;
  friend bool operator==(const AbortDone&, const AbortDone&) = default;
};
void debug_fmt(DebugFormatter& f, const State& r);
void debug_fmt(DebugFormatter& f, const PlayAnimation& r);
void debug_fmt(DebugFormatter& f, const StopAnimation& r);
void debug_fmt(DebugFormatter& f, const Attach& r);
void debug_fmt(DebugFormatter& f, const Detach& r);
void debug_fmt(DebugFormatter& f, const Knockdown& r);
void debug_fmt(DebugFormatter& f, const Physics& r);
void debug_fmt(DebugFormatter& f, const Ai& r);
void debug_fmt(DebugFormatter& f, const Visible& r);
void debug_fmt(DebugFormatter& f, const Turret& r);
void debug_fmt(DebugFormatter& f, const Rumble& r);
void debug_fmt(DebugFormatter& f, const CameraShake& r);
void debug_fmt(DebugFormatter& f, const Started& r);
void debug_fmt(DebugFormatter& f, const Completed& r);
void debug_fmt(DebugFormatter& f, const Aborted& r);
void debug_fmt(DebugFormatter& f, const AbortDone& r);

}  // namespace hijack

using HijackRequest = std::variant<
    hijack::State,
    hijack::PlayAnimation,
    hijack::StopAnimation,
    hijack::Attach,
    hijack::Detach,
    hijack::Knockdown,
    hijack::Physics,
    hijack::Ai,
    hijack::Visible,
    hijack::Turret,
    hijack::Rumble,
    hijack::CameraShake,
    hijack::Started,
    hijack::Completed,
    hijack::Aborted,
    hijack::AbortDone>;

namespace hijack {
// HijackRequest is only an alias of a std::variant, so argument-dependent lookup searches the
// namespaces of its alternatives. Declaring this in hijack lets an unqualified debug_fmt call find
// it.
void debug_fmt(DebugFormatter& f, const HijackRequest& r);
}  // namespace hijack

}  // namespace kq::game
