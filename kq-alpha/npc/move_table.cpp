/*
 * Resolves the moves of a person's animation table to groups of that person's body. Some slots get
 * their clip handle from the caller's lookup by a fixed key, others from the game's rows by move
 * name; either way the handle must be found among the body's groups. A slot that cannot be
 * resolved keeps what the incoming table held. The groups written to slots are also gathered in
 * `used`.
 */
#include "kq-alpha/npc/move_table.hpp"

#include <array>
#include <utility>

#include "kq-alpha/npc/person_anims.hpp"

namespace kq::alpha::npc {

// The match is exact, letter case included: "Run" gives none.
std::optional<MoveKind> parse_move_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, MoveKind>, 9> kNames{{
      {"ready", MoveKind::Ready},
      {"run", MoveKind::Run},
      {"take-off", MoveKind::TakeOff},
      {"jump", MoveKind::Jump},
      {"land", MoveKind::Land},
      {"throw", MoveKind::Throw},
      {"bash", MoveKind::Bash},
      {"low bash", MoveKind::LowBash},
      {"die", MoveKind::Die},
  }};
  for (const auto& [text, kind] : kNames) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> move_clip_hash(const MoveAnimTable& table, MoveKind kind) {
  for (const MoveAnimRow& row : table.rows) {
    // The first row of a kind wins. A row with an unknown name parses to none, which equals no
    // kind, so it is passed over.
    if (parse_move_name(row.move) == kind) return row.clip;
  }
  return std::nullopt;
}

MoveAnimBuild build_move_anim_table(PersonAnims table, const PersonBody& body,
                                    const MoveAnimTable& game, const MoveLookup& lookup) {
  MoveAnimBuild out{std::move(table), {}};
  // A reference into `out`, so the writes below land in the result.
  PersonAnims& t = out.table;
  const auto assign = [&](std::optional<std::uint32_t>& slot, std::optional<std::uint32_t> handle) {
    if (!handle) return;
    if (const auto g = find_group(body, *handle)) {
      slot = g;
      out.used.insert(*g);
    }
  };
  const auto keyed = [&](std::optional<std::uint32_t>& slot, std::uint32_t key) {
    // An empty lookup gives no handle, which leaves the keyed slots as they came.
    assign(slot, lookup ? lookup(key) : std::nullopt);
  };
  keyed(t.aim, 0x0163F2AA);
  keyed(t.run, 0xE34014C3);
  keyed(t.take_off, 0xDAF7966F);
  keyed(t.standing_take_off, 0x3AEE9AE8);
  keyed(t.standing_land, 0xBE971F8F);
  keyed(t.die, 0x479C4A51);
  // Run, take-off and die are move names too, but their rows are not read here: those slots were
  // keyed above.
  assign(t.ready, move_clip_hash(game, MoveKind::Ready));
  assign(t.jump, move_clip_hash(game, MoveKind::Jump));
  assign(t.land, move_clip_hash(game, MoveKind::Land));
  // A timed slot plays at its event: a group without it does not resolve the slot.
  const auto timed = [&](std::optional<TimedGroup>& slot, MoveKind kind, std::string_view event) {
    const auto handle = move_clip_hash(game, kind);
    if (!handle) return;
    const auto g = find_group(body, *handle);
    if (!g) return;
    // The event is sought in the very group that would fill the slot. Group and time are stored
    // together, so the slot never pairs a new group with an old time.
    const auto time = group_event_time(body, *g, event);
    if (!time) return;
    slot = TimedGroup{*g, *time};
    out.used.insert(*g);
  };
  timed(t.throw_, MoveKind::Throw, "releasegrenade");
  timed(t.bash, MoveKind::Bash, "meleebash");
  timed(t.low_bash, MoveKind::LowBash, "MeleeBashLow");
  return out;
}

}  // namespace kq::alpha::npc
