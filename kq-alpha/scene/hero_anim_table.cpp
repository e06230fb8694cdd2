/*
 * Lets the on-foot animation table choose the hero's move and gait clips in place of those picked
 * by name or speed. The table is read, each handle is matched to a row for this hero and rig, the
 * move table is rebuilt from the matches, and the gait clips are then replaced. For Rosalyn a
 * table row can only confirm a clip she already has. The outcome for each move and gait is logged,
 * and the returned picks say which clips came from the table.
 */
#include "kq-alpha/scene/hero_anim_table.hpp"

#include <array>
#include <utility>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/npc/move_table.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/scene/hero_moves.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {

// Indexed by gait number, so the order matters and gaits must stay within 0 to 3.
constexpr std::array<std::string_view, 4> kGaitWords{"idle", "walk", "run", "sprint"};

std::size_t rows_listing_clips(const assets::TypedTable& table) {
  const auto column = assets::find_column(table, "Animation");
  if (!column) return 0;
  std::size_t n = 0;
  // Counting starts at row 1, so row 0 is never part of the number logged.
  for (std::uint32_t r = 1; r < table.rows; ++r)
    n += assets::table_cell(table, r, *column).empty() ? 0 : 1;
  return n;
}

std::string column_list(const assets::TypedTable& table) {
  std::vector<std::string> parts;
  for (const auto& c : table.columns) parts.push_back(kq::format("{} {:?}", c.name, c.kind));
  return join_texts(parts, ", ");
}

// The moves the rebuilt table takes from named rows: their Handles turned into the rows the
// builder reads.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 6> kNamedMoves{{
    {"ready", 0x178a5642},
    {"jump", 0xc846e6fd},
    {"land", 0xfe10b04e},
    {"throw", 0xec6ffa31},
    {"bash", 0xfe47371e},
    {"low bash", 0x0ae19446},
}};

}  // namespace

std::string_view hero_possessive(Hero hero) { return hero == Hero::Rosalyn ? "her" : "his"; }

std::string describe_anim_row_choice(const assets::AnimationPick& pick,
                                     std::string_view possessive) {
  std::string kind;
  switch (pick.pass) {
    case 0:
      kind = kq::format("{} own rifle row", possessive);
      break;
    case 1:
      kind = "anyone's rifle row";
      break;
    case 2:
      kind = kq::format("{} own row", possessive);
      break;
    default:
      kind = "anyone's row";
      break;
  }
  return kq::format("row {} (handle {:08x}, {})", pick.row, pick.handle, kind);
}

// The equipment in use is left as a wildcard, so only the primary equipment class narrows the
// match on that side. The rig's own clips go along as the library the match works with.
assets::AnimationPick select_hero_row(const assets::TypedTable& table, std::uint32_t handle,
                                      std::uint32_t gender, std::uint32_t character,
                                      std::uint32_t equipment_class, const npc::PersonBody& rig) {
  const RigClipLibrary library(rig);
  const assets::AnimationRequest request{
      .handle = handle,
      .in_use_equipment_class = assets::kWildcardHash,
      .in_use_equipment_name = assets::kWildcardHash,
      .gender = gender,
      .character_name = character,
      .primary_equipment_class = equipment_class,
      .library = library,
  };
  return assets::match_animation_row(table, request);
}

std::pair<std::uint32_t, std::uint32_t> hero_table_identity(
    Hero hero, const std::optional<engine::HumanAnimationRecord>& names) {
  // The template's record wins when there is one; otherwise the gender is the hash of "Hero" and
  // the character the hash of the display name.
  if (names) return {names->gender, names->character_name};
  return {assets::hash_name("Hero"), assets::hash_name(hero_display_name(hero))};
}

std::expected<assets::TypedTable, Error> read_anim_table(engine::AssetStore& store,
                                                         std::uint32_t key) {
  auto bytes = engine::read_asset_bytes(store, key, kAnimTableType);
  if (!bytes) return std::unexpected(Error::from(bytes.error()));
  auto table = assets::read_typed_table(*bytes);
  if (!table) return std::unexpected(Error::from(table.error()));
  return std::move(*table);
}

HeroTablePicks hero_animation_table(engine::AssetStore& store,
                                    const std::optional<engine::HumanAnimationRecord>& names,
                                    Hero hero, npc::PersonBody& rig, npc::PersonAnims& moves) {
  // If the read fails, the moves and the rig are left as they came in, so the hero keeps the clips
  // already chosen.
  auto table = read_anim_table(store, kOnFootTableKey);
  if (!table) {
    log_line(kq::format("hero clips: {}: no on-foot table {:08x}: {:#}", hero_display_name(hero),
                        kOnFootTableKey, table.error()));
    return {};
  }
  return hero_animation_table(*table, names, hero, rig, moves);
}

HeroTablePicks hero_animation_table(const assets::TypedTable& table,
                                    const std::optional<engine::HumanAnimationRecord>& names,
                                    Hero hero, npc::PersonBody& rig, npc::PersonAnims& moves) {
  const std::string_view who = hero_display_name(hero);
  const bool rosalyn = hero == Hero::Rosalyn;
  log_line(
      kq::format("hero clips: the on-foot table {:08x}: {} rows ({} listing clips), columns {}",
                 kOnFootTableKey, table.rows, rows_listing_clips(table), column_list(table)));
  if (!names) {
    log_line(kq::format(
        "hero clips: {}: no HumanAnimationSet for the template: gender Hero, character {}", who,
        who));
  }
  const auto identity = hero_table_identity(hero, names);
  const std::uint32_t gender = identity.first, character = identity.second;
  // Two numberings meet in this function. The moves and the gait table hold positions in this
  // list, while the table's picks are clip ids, so the two are compared through clips[i].clip_id
  // after a range check.
  const auto clips = npc::body_groups(rig);
  const auto select = [&](std::uint32_t handle) {
    return select_hero_row(table, handle, gender, character, kRifleClass, rig);
  };

  // What the clips picked by name gave each move's Handle.
  std::map<std::uint32_t, std::optional<std::uint32_t>> name_picks;
  // Records the clip id each move has before the rebuild; Rosalyn's table picks are checked
  // against these. A move without a clip, or with a position past the list, is stored as empty and
  // so matches no pick.
  for (std::size_t i = 0; i < kHeroMoves.size(); ++i) {
    const auto clip = hero_move_clip(moves, i);
    name_picks[kHeroMoves[i].handle] = clip && *clip < clips.size()
                                           ? std::optional<std::uint32_t>(clips[*clip].clip_id)
                                           : std::nullopt;
  }
  const npc::MoveLookup chooser = [&](std::uint32_t handle) -> std::optional<std::uint32_t> {
    const auto pick = select(handle);
    if (!pick.found()) return std::nullopt;
    // For Rosalyn a pick passes only if it equals the clip already held for that handle, and a
    // handle that is not among the hero moves is refused. For another hero any row found will do.
    if (rosalyn) {
      const auto it = name_picks.find(handle);
      if (it == name_picks.end() || it->second != pick.animation) return std::nullopt;
    }
    return pick.animation;
  };
  npc::MoveAnimTable named;
  for (const auto& [move, handle] : kNamedMoves) {
    // A move the chooser refuses gets no row at all, rather than an empty one.
    if (const auto clip = chooser(handle)) named.rows.push_back({std::string(move), *clip});
  }
  npc::MoveAnimBuild built = npc::build_move_anim_table(moves, rig, named, chooser);

  HeroTablePicks out;
  out.table_picks = built.used;
  for (std::size_t i = 0; i < kHeroMoves.size(); ++i) {
    const HeroMove& move = kHeroMoves[i];
    const auto pick = select(move.handle);
    if (!pick.found()) {
      log_line(kq::format(
          "hero clips: {}: {}: the table gives nothing for {:08x} (no row, or none on the rig)",
          who, move.name, move.handle));
      continue;
    }
    const auto clip = hero_move_clip(built.table, i);
    const std::string row = describe_anim_row_choice(pick, hero_possessive(hero));
    // A row is credited only when its clip really ended up in the slot: the slot is filled, the
    // clip is among those the build took from the table, and its id is the one picked.
    if (clip && built.used.contains(*clip) && *clip < clips.size() &&
        clips[*clip].clip_id == pick.animation) {
      out.row_descriptions[std::string(move.name)] = row;
    } else if (rosalyn) {
      log_line(kq::format(
          "hero clips: {}: {}: the table's {} gives {:08x}: her footage-matched pick stays", who,
          move.name, row, pick.animation));
    } else {
      log_line(kq::format(
          "hero clips: {}: {}: the table's {} gives {:08x}, which lacks the slot's event", who,
          move.name, row, pick.animation));
    }
  }
  // The loop above reads built.table, so it is moved out only now.
  moves = std::move(built.table);

  Figure& figure = rig.figure;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> noted;
  for (const auto& [gait, handle] : kGaitHandles) {
    // Stays empty when there is no gait table or it has no clip for this gait; the comparison
    // below then counts as different.
    std::optional<std::uint32_t> speed_pick;
    if (figure.gait_table) {
      if (const auto it = figure.gait_table->clips.find(gait);
          it != figure.gait_table->clips.end()) {
        speed_pick = it->second;
      }
    }
    const std::string speed_text = clip_name_text(rig, speed_pick);
    const auto pick = select(handle);
    // A row may be found and its clip still turned down by usable_clip; both cases keep the clip
    // chosen by speed.
    const auto clip = pick.found() ? usable_clip(rig, pick.animation) : std::nullopt;
    const std::string_view word = kGaitWords[gait];
    if (!clip) {
      log_line(kq::format(
          "hero clips: {}: {} {} from fallback (by speed; the table gives nothing for {:08x})", who,
          word, speed_text, handle));
      continue;
    }
    const std::string row = describe_anim_row_choice(pick, hero_possessive(hero));
    const bool same =
        speed_pick && *speed_pick < clips.size() && clips[*speed_pick].clip_id == pick.animation;
    // The same rule as for the moves: her gait changes only where table and speed pick agree.
    if (rosalyn && !same) {
      log_line(kq::format(
          "hero clips: {}: {} {} from fallback (by speed; the table's {} gives {:08x}: her "
          "footage-matched pick stays)",
          who, word, speed_text, row, pick.animation));
      continue;
    }
    log_line(kq::format("hero clips: {}: {} {:08x} from {}", who, word, pick.animation, row));
    noted.emplace_back(gait, *clip);
  }
  if (figure.gait_table) {
    // The noted clips go in before start_gait_clip, so that it starts from the updated table.
    for (const auto& [gait, clip] : noted) figure.gait_table->clips[gait] = clip;
    start_gait_clip(figure);
  }
  return out;
}

}  // namespace kq::alpha::scene
