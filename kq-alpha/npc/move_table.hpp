#pragma once
// A hero figure's move table refined by the game's animation table: slots keyed by a handle
// come from the table's lookup callback, the others from the table's named moves.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/npc/person_template.hpp"

namespace kq::alpha::npc {

// The moves the game's tables name.
enum class MoveKind : std::uint8_t { Ready, Run, TakeOff, Jump, Land, Throw, Bash, LowBash, Die };

// "ready", "run", "take-off", "jump", "land", "throw", "bash", "low bash", "die"; none for any
// other name.
std::optional<MoveKind> parse_move_name(std::string_view name);

// One row of the game's animation table: a move's name and the group handle it plays.
struct MoveAnimRow {
  std::string move;
  std::uint32_t clip = 0;
};
struct MoveAnimTable {
  std::vector<MoveAnimRow> rows;
};

// The group handle of the table's first row naming that move; none when no row does.
std::optional<std::uint32_t> move_clip_hash(const MoveAnimTable& table, MoveKind kind);

// For a slot's key handle, the group handle the game's table row names (none without a row).
using MoveLookup = std::function<std::optional<std::uint32_t>(std::uint32_t)>;

struct MoveAnimBuild {
  PersonAnims table;
  std::set<std::uint32_t> used;  // the group indices the game's table gave
};

// Overwrites each slot that the game's table resolves to a usable group of the body; the other
// slots keep their values.
MoveAnimBuild build_move_anim_table(PersonAnims table, const PersonBody& body,
                                    const MoveAnimTable& game, const MoveLookup& lookup);

}  // namespace kq::alpha::npc
