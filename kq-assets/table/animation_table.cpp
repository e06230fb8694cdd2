/*
 * Chooses animation clips by looking up hashed names in typed tables. For characters, a request is
 * matched against the table in passes that go from exact values to wildcards, and a row counts
 * only if the clip library can supply one of its listed clips. A re-selection first finds a row
 * holding the clip now playing, takes the handle and in-use equipment from it, and runs that same
 * match. For vehicles, the stance table turns stance and action into a handle, which then keys the
 * seat table to give the clip; no clip library is consulted on that path.
 */
#include "kq-assets/table/animation_table.hpp"

#include <algorithm>
#include <array>

namespace kq::assets {

namespace {

// A linear scan that compares raw hashes; an empty list holds nothing.
bool list_contains(std::span<const std::uint32_t> list, std::uint32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Column positions resolved once per lookup, so that the row scan in match_animation_row reads
// cells by index rather than searching for column names on each row.
struct CharacterColumns {
  std::uint32_t handle, gender, character, primary_class, primary_name, in_use_class,
      in_use_name, animation;
};

// It is all or nothing: if one of the eight columns is absent the table counts as unusable, and
// match_animation_row then returns a pick with found() false.
std::optional<CharacterColumns> character_columns(const TypedTable& t) {
  auto handle = find_column(t, "Handle");
  auto gender = find_column(t, "Gender");
  auto character = find_column(t, "CharacterName");
  auto primary_class = find_column(t, "PrimaryEquipmentClass");
  auto primary_name = find_column(t, "PrimaryEquipmentName");
  auto in_use_class = find_column(t, "InUseEquipmentClass");
  auto in_use_name = find_column(t, "InUseEquipmentName");
  auto animation = find_column(t, "Animation");
  if (!handle || !gender || !character || !primary_class || !primary_name || !in_use_class ||
      !in_use_name || !animation) {
    return std::nullopt;
  }
  // pick_from_row reads this column as a list of candidate clips, so a column of another kind is
  // refused before a row is looked at.
  if (t.columns[*animation].kind.tag != ColumnKindTag::List) return std::nullopt;
  return CharacterColumns{*handle,       *gender,       *character,   *primary_class,
                          *primary_name, *in_use_class, *in_use_name, *animation};
}

// The clip a candidate row offers, if the library has one of its listed clips.
std::optional<NameHash> pick_from_row(const TypedTable& t, std::uint32_t row,
                                      std::uint32_t animation_column,
                                      const AnimationRequest& request) {
  // The order of the list matters: without a usable preference, the earliest available clip wins.
  const auto list = table_cell(t, row, animation_column);
  // The preferred clip wins wherever it stands in the list, but it must be both listed here and
  // available. With a list of A, B, C and C preferred, the result is C; if C is excluded, the loop
  // below gives A instead, provided that A is available.
  if (request.prefer && list_contains(list, request.preferred_clip) &&
      clip_available(request.library, request.preferred_clip)) {
    return request.preferred_clip;
  }
  for (std::uint32_t clip : list) {
    if (clip_available(request.library, clip)) return clip;
  }
  return std::nullopt;
}

// The stance criteria shared by the two stance-table lookups.
std::optional<std::uint32_t> stance_handle(const TypedTable& stance_table,
                                           std::string_view stance, std::string_view action,
                                           std::optional<NameHash> seat) {
  // Both lookups pass the same eight columns and differ only in Seat, which vehicle_animation_row
  // leaves as nullopt. Stance and Action arrive as text and must be hashed, because cells are
  // compared as hashes.
  const std::array<TableCriterion, 8> criteria = {
      TableCriterion{"Stance", hash_name(stance)},
      TableCriterion{"Action", hash_name(action)},
      TableCriterion{"AimState", std::nullopt},
      TableCriterion{"Tandem", std::nullopt},
      TableCriterion{"Seat", seat},
      TableCriterion{"Target", std::nullopt},
      TableCriterion{"ActionDirection", std::nullopt},
      TableCriterion{"DamageDirection", std::nullopt},
  };
  auto row = best_matching_row(stance_table, criteria);
  if (!row) return std::nullopt;
  auto column = find_column(stance_table, "AnimationHandles");
  if (!column) return std::nullopt;
  const std::uint32_t handle = cell_value(stance_table, *row, *column);
  // A wildcard in the handle cell names no handle, so it is reported as no result rather than used
  // as a key into the seat table.
  if (handle == kWildcardHash) return std::nullopt;
  return handle;
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const AnimationPick& v) {
  f.record("AnimationPick")
      .field("animation", v.animation)
      .field("handle", v.handle)
      .field("row", v.row)
      .field("pass", v.pass)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const VehicleAnimation& v) {
  f.record("VehicleAnimation").field("clip", v.clip).field("seat_row", v.seat_row).finish();
}

// The search nests three orders: pass, then gender, then row. Pass outweighs gender, so a row for
// any gender in pass 0 beats a row for the exact gender in pass 1. A qualifying row without an
// available clip does not end the search; the scan moves on to the next row.
AnimationPick match_animation_row(const TypedTable& table, const AnimationRequest& request) {
  AnimationPick none;
  auto cols = character_columns(table);
  if (!cols) return none;

  struct Pass {
    NameHash character, primary_class;
  };
  // The order sets the priority, and the index is returned as the pick's pass. The character is
  // given up before the primary equipment class: pass 1 keeps the class for any character, pass 2
  // keeps the character for any class.
  const std::array<Pass, 4> passes = {
      Pass{request.character_name, request.primary_equipment_class},
      Pass{kWildcardHash, request.primary_equipment_class},
      Pass{request.character_name, kWildcardHash},
      Pass{kWildcardHash, kWildcardHash},
  };
  // Cells must be equal to the pass's values, so a wildcard cell matches only where the pass
  // itself asks for the wildcard. The primary equipment name must be the wildcard in every pass,
  // while handle and in-use equipment are never relaxed. Gender is tested separately because it
  // changes between rounds.
  auto qualifies = [&](std::uint32_t r, const Pass& p) {
    return cell_value(table, r, cols->handle) == request.handle &&
           cell_value(table, r, cols->character) == p.character &&
           cell_value(table, r, cols->primary_class) == p.primary_class &&
           cell_value(table, r, cols->primary_name) == kWildcardHash &&
           cell_value(table, r, cols->in_use_class) == request.in_use_equipment_class &&
           cell_value(table, r, cols->in_use_name) == request.in_use_equipment_name;
  };

  for (std::uint8_t pass = 0; pass < passes.size(); ++pass) {
    // Rows of the requested gender first, then (unless that is the wildcard) rows of any.
    const std::array<NameHash, 2> genders = {request.gender, kWildcardHash};
    // When the request's gender is already the wildcard, a second round would only repeat the
    // first.
    const std::size_t gender_rounds = request.gender == kWildcardHash ? 1 : 2;
    for (std::size_t g = 0; g < gender_rounds; ++g) {
      // Row 0 is skipped here just as in row_with_animation, so a pick's row is 1 or higher.
      for (std::uint32_t r = 1; r < table.rows; ++r) {
        if (cell_value(table, r, cols->gender) != genders[g]) continue;
        if (!qualifies(r, passes[pass])) continue;
        if (auto clip = pick_from_row(table, r, cols->animation, request)) {
          return AnimationPick{*clip, request.handle, r, pass};
        }
      }
    }
  }
  return none;
}

// The current clip serves twice: its first row supplies the handle and in-use equipment that the
// new pick must share, and it is then the preferred clip. The preference works within a row, so an
// earlier qualifying row that offers another available clip still replaces it.
AnimationPick select_animation(const TypedTable& table, NameHash current_clip, NameHash gender,
                               NameHash character_name, NameHash primary_equipment_class,
                               const ClipLibrary& library) {
  auto handle = find_column(table, "Handle");
  auto in_use_class = find_column(table, "InUseEquipmentClass");
  auto in_use_name = find_column(table, "InUseEquipmentName");
  if (!handle || !in_use_class || !in_use_name) return AnimationPick{};
  auto row = row_with_animation(table, current_clip);
  if (!row) return AnimationPick{};
  // The request holds the library by reference, so it must not outlive the caller's library; here
  // it lasts only for this call.
  const AnimationRequest request{
      .handle = cell_value(table, *row, *handle),
      .in_use_equipment_class = cell_value(table, *row, *in_use_class),
      .in_use_equipment_name = cell_value(table, *row, *in_use_name),
      .gender = gender,
      .character_name = character_name,
      .primary_equipment_class = primary_equipment_class,
      .prefer = true,
      .preferred_clip = current_clip,
      .library = library,
  };
  return match_animation_row(table, request);
}

AnimationPick select_equipment_animation(const TypedTable& table, NameHash current_clip,
                                         NameHash gender, NameHash character_name,
                                         NameHash primary_equipment_class,
                                         const ClipLibrary& library) {
  return select_animation(table, current_clip, gender, character_name, primary_equipment_class,
                          library);
}

std::optional<std::uint32_t> row_with_animation(const TypedTable& table, NameHash clip) {
  auto column = find_column(table, "Animation");
  if (!column || table.rows < 2) return std::nullopt;
  for (std::uint32_t r = 1; r < table.rows; ++r) {
    if (list_contains(table_cell(table, r, *column), clip)) return r;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> vehicle_animation_row(const TypedTable& stance_table,
                                                   std::string_view stance,
                                                   std::string_view action) {
  return stance_handle(stance_table, stance, action, std::nullopt);
}

// The steps depend on each other: the stance table must yield a handle before the seat table can
// be searched. The same seat value goes into both searches, as Seat in the first and SeatName in
// the second. The returned row belongs to the seat table.
std::optional<VehicleAnimation> select_vehicle_animation(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name,
    std::optional<NameHash> seat) {
  auto handle = stance_handle(stance_table, stance, action, seat);
  if (!handle) return std::nullopt;
  const std::array<TableCriterion, 6> criteria = {
      TableCriterion{"Handle", *handle},
      TableCriterion{"VehicleClass", vehicle_class},
      TableCriterion{"VehicleName", vehicle_name},
      TableCriterion{"SeatName", seat},
      TableCriterion{"MountedEquipmentClass", std::nullopt},
      TableCriterion{"MountedEquipmentName", std::nullopt},
  };
  auto row = best_matching_row(seat_table, criteria);
  if (!row) return std::nullopt;
  auto column = find_column(seat_table, "Animation");
  if (!column) return std::nullopt;
  const std::uint32_t clip = cell_value(seat_table, *row, *column);
  // As with the handle, a wildcard in the clip cell means that there is nothing to play.
  if (clip == kWildcardHash) return std::nullopt;
  return VehicleAnimation{clip, *row};
}

std::optional<NameHash> select_vehicle_animation_undirected(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name) {
  auto pick = select_vehicle_animation(stance_table, seat_table, stance, action, vehicle_class,
                                       vehicle_name, std::nullopt);
  if (!pick) return std::nullopt;
  return pick->clip;
}

std::optional<NameHash> select_vehicle_animation_directed(
    const TypedTable& stance_table, const TypedTable& seat_table, std::string_view stance,
    std::string_view action, NameHash vehicle_class, NameHash vehicle_name,
    std::optional<NameHash> seat) {
  auto pick = select_vehicle_animation(stance_table, seat_table, stance, action, vehicle_class,
                                       vehicle_name, seat);
  if (!pick) return std::nullopt;
  return pick->clip;
}

}  // namespace kq::assets
