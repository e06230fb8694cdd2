#pragma once
// What the `Net` and `Marker` natives record for the HUD: PDA missions and objectives, radar
// objectives, tutorial and objective messages, and the markers by id. The mission session's HUD
// snapshot reads it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kq::game {

struct ObjectiveMessage {
  std::int64_t number = 0;
  std::string first;
  std::string second;
  friend bool operator==(const ObjectiveMessage&, const ObjectiveMessage&) = default;
};

struct PdaObjective {
  std::optional<std::uint32_t> guid;
  std::string text;
  std::int64_t number_a = 0;
  std::int64_t number_b = 0;
  friend bool operator==(const PdaObjective&, const PdaObjective&) = default;
};

struct RadarObjective {
  std::optional<std::uint32_t> guid;
  float x = 0;
  float y = 0;
  float z = 0;
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  std::int64_t number = 0;
  friend bool operator==(const RadarObjective&, const RadarObjective&) = default;
};

// A marker on an object or standing alone, with its label and colour. The fields named by
// argument position are the HUD's to read.
struct MarkerBlip {
  std::optional<std::uint32_t> guid;
  std::string label;
  float value_3 = 0;
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  std::uint8_t alpha = 255;
  float height_offset = 0;  // drawn this far above its object
  float value_9 = 5;
  float value_10 = 175;
  float value_11 = 0;
  std::string name_12 = "nil";  // "nil" stands for no second text
  bool flag_13 = false;
  friend bool operator==(const MarkerBlip&, const MarkerBlip&) = default;
};

// A disc on an object or at a position (at most one of the two).
struct MarkerDisc {
  std::optional<std::uint32_t> guid;
  std::optional<std::array<float, 3>> position;
  float radius = 1;
  std::uint8_t red = 255;
  std::uint8_t green = 255;
  std::uint8_t blue = 255;
  float height_offset = 0;
  friend bool operator==(const MarkerDisc&, const MarkerDisc&) = default;
};

// Marker ids are this plus the marker counter before the call.
inline constexpr std::uint32_t kFirstMarkerId = 0x50000000;

struct HudRecord {
  std::vector<std::pair<std::string, std::string>> pda_missions;  // the last list sent
  std::vector<std::vector<std::string>> tutorial_messages;
  std::vector<ObjectiveMessage> objective_messages;
  std::map<std::string, PdaObjective> pda_objectives;  // by key, in byte order
  std::map<std::string, RadarObjective> radar_objectives;
  std::map<std::uint32_t, MarkerBlip> blips;
  std::map<std::uint32_t, MarkerDisc> discs;
  std::uint32_t marker_counter = 0;
};

}  // namespace kq::game
