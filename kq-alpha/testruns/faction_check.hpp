#pragma once
// The faction check after the contract (--visit-faction): 30 s after it she is put by a
// soldier spawn of the faction (or 10 m from the nearest radio), one of them is hurt 15 s on
// unless the code ends in ":watch", who fights her is tallied every 5 s until 45 s, and a
// picture with the late HUD is taken at 40 s.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/game/game.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::testruns {

inline constexpr float kVisitAfter = 30.0f;      // s after the contract
inline constexpr float kVisitHurtAt = 15.0f;     // s after she was put there
inline constexpr float kVisitTallyUntil = 45.0f;
inline constexpr float kVisitTallyEvery = 5.0f;
inline constexpr float kVisitPictureAt = 40.0f;
inline constexpr float kVisitTallyReach = 120.0f;
inline constexpr float kVisitHurt = 10.0f;
inline constexpr float kSpawnerDistance = 25.0f;
inline constexpr float kRadioDistance = 10.0f;
inline constexpr std::string_view kRadioCode = "Radio";
inline constexpr std::string_view kWatchSuffix = ":watch";

// The option's code, and whether it only watches (the text is at least 6 bytes and ends in
// ":watch"); codes are compared byte for byte.
struct VisitFaction {
  std::string code;
  bool watch = false;
  friend bool operator==(const VisitFaction&, const VisitFaction&) = default;
};
VisitFaction visit_faction_of(std::string_view text);

struct FactionCheck {
  bool placed = false;
  float clock = 0;  // s since she was put there; infinity when nothing was found
};

// The faction40 picture with the late HUD's paint; none while no late HUD exists.
using FactionPicture = std::function<std::optional<Error>()>;

// One tick after the contract, `since` s after it; a failed picture is returned.
std::optional<Error> step_faction_check(FactionCheck& check, const VisitFaction& visit, float since,
                                        game::Game& game, const FactionPicture& picture);

}  // namespace kq::alpha::testruns
