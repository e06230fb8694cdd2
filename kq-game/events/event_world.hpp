#pragma once
// The host context as the event pump sees it: read-only questions about the cached objects and
// the notification lists the game filled in since earlier steps.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-game/host/host_context.hpp"

namespace kq::game {

class EventWorld {
 public:
  virtual ~EventWorld() = default;
  virtual std::optional<Position> object_position(std::uint32_t guid) const = 0;     // 1
  virtual bool object_alive(std::uint32_t guid) const = 0;                           // 2
  virtual std::optional<std::uint32_t> object_vehicle(std::uint32_t guid) const = 0; // 3
  virtual std::optional<std::uint32_t> player_guid() const = 0;                      // 4
  virtual bool object_ready(std::uint32_t guid) const = 0;                           // 5
  virtual int object_visible(std::uint32_t guid) const = 0;                          // 6: 0, 1, 2
  virtual int inside_boundary(std::uint32_t object, std::uint32_t boundary) const = 0;  // 7
  virtual std::vector<std::uint32_t> objects_by_label(std::string_view text) const = 0; // 8
  virtual std::optional<std::string> game_state_name() const = 0;                    // 9
  virtual std::optional<std::uint32_t> object_by_name(std::string_view text) const = 0; // 10
  // 11: (1, carrier) attached; (0, -) not attached; (2, -) unknown.
  virtual std::pair<int, std::uint32_t> winch_state(std::uint32_t cargo) const = 0;
  virtual bool seat_flag(std::uint32_t guid) const = 0;                              // 12
  virtual std::vector<std::uint32_t> name_hashes(std::uint32_t guid) const = 0;      // 13
  virtual std::optional<float> object_health(std::uint32_t guid) const = 0;          // 14
  virtual bool action_complete(std::uint32_t guid) const = 0;                        // 15
  virtual std::span<const std::pair<double, std::uint32_t>> input_log() const = 0;     // 16
  virtual std::optional<double> held_since(std::uint32_t control) const = 0;          // 17
  virtual std::span<const ButtonPress> button_presses() const = 0;                   // 18
  virtual std::span<const ContextActionNote> context_actions() const = 0;            // 19
  virtual std::span<const StateTransition> state_transitions() const = 0;            // 20
  virtual std::span<const AnimationEventNote> animation_events() const = 0;          // 21
};

// The event world over a host context.
class ContextEventWorld final : public EventWorld {
 public:
  explicit ContextEventWorld(const HostContext& host) : host_(host) {}
  std::optional<Position> object_position(std::uint32_t guid) const override;
  bool object_alive(std::uint32_t guid) const override;
  std::optional<std::uint32_t> object_vehicle(std::uint32_t guid) const override;
  std::optional<std::uint32_t> player_guid() const override;
  bool object_ready(std::uint32_t guid) const override;
  int object_visible(std::uint32_t guid) const override;
  int inside_boundary(std::uint32_t object, std::uint32_t boundary) const override;
  std::vector<std::uint32_t> objects_by_label(std::string_view text) const override;
  std::optional<std::string> game_state_name() const override;
  std::optional<std::uint32_t> object_by_name(std::string_view text) const override;
  std::pair<int, std::uint32_t> winch_state(std::uint32_t cargo) const override;
  bool seat_flag(std::uint32_t guid) const override;
  std::vector<std::uint32_t> name_hashes(std::uint32_t guid) const override;
  std::optional<float> object_health(std::uint32_t guid) const override;
  bool action_complete(std::uint32_t guid) const override;
  std::span<const std::pair<double, std::uint32_t>> input_log() const override { return host_.pad_queue; }
  std::optional<double> held_since(std::uint32_t control) const override;
  std::span<const ButtonPress> button_presses() const override { return host_.button_presses; }
  std::span<const ContextActionNote> context_actions() const override { return host_.context_actions; }
  std::span<const StateTransition> state_transitions() const override { return host_.state_transitions; }
  std::span<const AnimationEventNote> animation_events() const override { return host_.animation_events; }

 private:
  std::optional<Position> seated_position(std::uint32_t guid) const;
  const HostContext& host_;
};

// Even-odd crossing test of a point (a, b) against a polygon of (a, b) points.
bool point_in_polygon(std::span<const std::pair<float, float>> polygon, double a, double b);

// Whether the view's cone holds the point: in front of the eye, within its range and within
// the half opening angle up and down and, widened by the aspect, across.
bool in_view_cone(const PlayerView& view, const Position& point);

// Once a host update: objects farther than 165 from the player's character fall asleep, those
// within 155 wake; the frame's exempt objects, virtual objects, held weapons, the player's
// character and her vehicle are skipped.
void update_awake_flags(HostContext& host);

// A label expression: terms split at "&&", trimmed, a leading "!" negating.
struct LabelTerm {
  std::uint32_t hash = 0;
  bool negated = false;
};
std::vector<LabelTerm> parse_label_expression(std::string_view text);
bool tag_expression_match(std::string_view expression, std::span<const std::uint32_t> hashes);
bool state_pattern_match(std::string_view pattern, std::string_view name);

// Reads `table[key]` of the table at `table_index` as an object filter: a guid, "hero", a label
// expression or object name, or a filter table (`objs`, `players`, `label`, `ex`).
std::vector<std::uint32_t> read_object_filter(lua_State* L, int table_index, int key,
                                              const EventWorld& world);

}  // namespace kq::game
