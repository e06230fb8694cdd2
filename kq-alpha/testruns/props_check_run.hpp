#pragma once
// The props check of the mission run (--props-check): she is walked from cell to cell over the
// island, every placed object and prop in reach is hit once by a moving box standing in for a
// car or a tank, a burst of rifle rounds or a rocket blast, the world is stepped until the hit
// settles, and what the target did is logged against what its template data says.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/step_records.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::testruns {

using game::Hits;
using game::PropReaction;
using game::PropsCheckHit;

// x0, z0, x1, z1 as given, never reordered: a reversed pair holds no point.
using PropsArea = std::array<float, 4>;
bool inside_props_area(const PropsArea& area, float x, float z);

inline constexpr float kPropsReach = 1500.0f;  // m from her, without an area
inline constexpr float kPropsCell = 60.0f;
inline constexpr float kSliceSeconds = 0.5f, kSettleSeconds = 0.25f, kClosingSeconds = 1.0f;
inline constexpr std::uint32_t kArrivalSlices = 16, kPoseSlices = 16, kFrameEvery = 6;
inline constexpr float kKeepAlive = 1000000.0f;

// ceil(seconds / step) with the quotient in single precision: none below 0, the largest count
// past the range. At the mission run's step a slice is 31 ticks, not 30.
std::uint32_t check_ticks(float seconds, float step);

// The cell a coordinate lies in: floor(v / 60), NaN in cell 0.
std::int32_t props_cell(float v);

struct PropTarget {
  engine::HitTarget target;
  std::uint32_t class_key = 0;
  engine::Vec3 at{0, 0, 0};
};

// By cell x, then cell z, then nearest to `from` first; ties keep their gathered order.
void sort_props_targets(std::vector<PropTarget>& targets, const engine::Vec3& from);

// What a target's template says of its damage, with the factors the hits are weighed by.
struct TargetData {
  std::optional<float> health = {};  // only above 0
  std::optional<engine::PropPhysicsTemplate> physics = {};
  std::optional<engine::CrashableValue> crashable = {};  // kinds of 3 or more count as none
  float car = 0.0f;
  float bullet = 0.0f;
  float blast = 0.0f;  // the blast list's damage weighed by the class's factors
};

// The class's data; the blast damage sums the list, each entry weighed by the class's row at
// its key (1 for key 0, 0 without a row or cell).
TargetData props_target_data(const engine::WorldTables& tables, std::uint32_t class_key, const Hits& hits);

// The reactions the data allows for the hit, in the order they are printed.
std::vector<PropReaction> expected_reactions(PropsCheckHit hit, const Hits& hits,
                                             const TargetData& data);

// A rocket blast's damage at its own radius: min + (max - min) / r, none under 1 m.
float blast_damage_at_radius(float radius, float min_damage, float max_damage);

// The name of the class's damage row among the rows the check knows, else "-".
std::string damage_row_name(const engine::WorldTables& tables, std::uint32_t class_key);

// What each reaction did and whether it agreed with the data, with the not-loaded count.
using PropsTally = std::map<std::pair<PropReaction, bool>, std::uint32_t>;
struct PropsCounts {
  PropsTally tally;
  std::uint32_t not_loaded = 0;
};
std::uint32_t props_tried(const PropsCounts& counts);
std::string props_summary_line(PropsCheckHit hit, const PropsCounts& counts);

// Draws one frame of the mission run; an error is logged and the check goes on.
using PropsFrame = std::function<std::optional<Error>()>;

// The check over the running game; returns the number of targets tried (0 without her, without
// a streamed world or when nothing could be tried, so the mission run asks again later).
std::uint32_t run_props_check(game::Game& game, PropsCheckHit hit, const std::optional<PropsArea>& area,
                              float step, const PropsFrame& frame);

}  // namespace kq::alpha::testruns
