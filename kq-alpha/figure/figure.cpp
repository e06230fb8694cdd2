/*
 * Builds animated figures: a skeleton, the clips that fit it, a table from gait to clip and a
 * player. load_figure reads a model from the asset store and passes the parts to make_figure,
 * which classifies the clips and starts the first gait; for some heroes the table is then rebuilt
 * from clips chosen by name. rebind_figure carries a figure over to another skeleton. Gait tables
 * hold indices into the figure's clip list, so table and list must change together. Skeletons,
 * clips and name sets are shared as const, so several figures can use the same ones.
 */
#include "kq-alpha/figure/figure.hpp"

#include "kq-alpha/figure/elapsed.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "kq-alpha/figure/figure_aim.hpp"
#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/figure/scene_lists.hpp"
#include "kq-alpha/hero/hero_columns.hpp"
#include "kq-assets/anim/animation.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::scene {

namespace {

// Lower case because load_figure looks for it in lower-cased clip names.
constexpr std::string_view kGroupPrefix = "characternameanimgroup_";

// Gives the bone's position in `bone_ids`, the first one if the hash occurs twice.
std::optional<std::uint32_t> bone_with(const engine::Skeleton& s, std::uint32_t hash) {
  const auto it = std::find(s.bone_ids.begin(), s.bone_ids.end(), hash);
  if (it == s.bone_ids.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - s.bone_ids.begin());
}

std::optional<engine::BoneMask> aim_mask_of(const engine::Skeleton& skeleton) {
  const auto bones = aim_bones(skeleton);
  if (!bones) return std::nullopt;
  return engine::split_branch_mask(skeleton, bones->first, bones->second);
}

std::string clip_turn_text(const engine::AnimClip& clip) {
  return kq::format("{:08x} (turns {:.0} deg)", clip.clip_id, clip.hip_twist * kq::kDegreesPerRadian);
}

}  // namespace

// Without a table, or without a clip for the current gait, the player is left as it was.
void start_gait_clip(Figure& f) {
  if (!f.gait_table) return;
  const auto it = f.gait_table->clips.find(f.gait);
  if (it != f.gait_table->clips.end()) engine::anim_play_loop(f.player, it->second);
}

// The result is an index into this figure's own clip list. It doesn't carry over to a rebound
// figure, whose list may be renumbered.
std::optional<std::uint32_t> clip_by_id(const Figure& f, std::uint32_t id) {
  for (std::uint32_t i = 0; i < f.clips->size(); ++i) {
    if ((*f.clips)[i].clip_id == id) return i;
  }
  return std::nullopt;
}

// Both bones or nothing: with one missing, the figure gets no aim mask. The order of the pair
// matters, as aim_mask_of passes its halves on separately.
std::optional<std::pair<std::uint32_t, std::uint32_t>> aim_bones(const engine::Skeleton& skeleton) {
  const auto a = bone_with(skeleton, kAimBoneA);
  const auto b = bone_with(skeleton, kAimBoneB);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

Figure make_figure(std::shared_ptr<const engine::Skeleton> skeleton,
                   std::shared_ptr<const std::vector<engine::AnimClip>> clips, Gait start) {
  Figure f;
  // The table and the mask are read through the pointers before the moves below empty them.
  f.gait_table = engine::classify_gait_clips(*clips);
  f.aim_mask = aim_mask_of(*skeleton);
  f.skeleton = std::move(skeleton);
  f.clips = std::move(clips);
  // Empty sets instead of null pointers, so that they can be read without a check; load_figure
  // puts filled ones in their place for some heroes.
  f.group_clips = std::make_shared<const ClipNameSet>();
  f.character_clips = std::make_shared<const ClipNameSet>();
  // Must be set before start_gait_clip, which looks up the clip by this gait.
  f.gait = start;
  start_gait_clip(f);
  return f;
}

Figure make_figure(engine::Skeleton skeleton, std::vector<engine::AnimClip> clips, Gait start) {
  return make_figure(std::make_shared<const engine::Skeleton>(std::move(skeleton)),
                     std::make_shared<const std::vector<engine::AnimClip>>(std::move(clips)),
                     start);
}

std::string anim_group_name(Hero hero) {
  return std::string(kGroupPrefix) + std::string(hero_name(hero));
}

std::string_view hero_world_name(Hero hero) {
  switch (hero) {
    case Hero::Torben: return "torben";
    case Hero::Dario: return "Dario";
    default: return "Lyn";
  }
}

std::string_view hero_first_name(Hero hero) { return hero_display_name(hero); }

std::string_view gait_name(Gait gait) {
  switch (gait) {
    case engine::kGaitIdle: return "Idle";
    case engine::kGaitWalk: return "Walk";
    case engine::kGaitRun: return "Run";
    case engine::kGaitSprint: return "Sprint";
  }
  return "?";
}

std::string locomotion_text(const Figure& figure) {
  if (!figure.gait_table) return "not found";
  std::string out = "[";
  bool first = true;
  for (const auto& [gait, clip] : figure.gait_table->clips) {  // the map keeps gait order
    if (!first) out += ", ";
    first = false;
    // An index outside the clip list prints as 00000000 instead of reading past the end.
    const std::uint32_t id = clip < figure.clips->size() ? (*figure.clips)[clip].clip_id : 0;
    out += kq::format("{} {:08x}", gait_name(gait), id);
  }
  return out + "]";
}

std::expected<Figure, Error> load_figure(engine::AssetStore& store, std::uint32_t model, Gait start,
                                         std::optional<Hero> hero_group,
                                         const ClipNameLookup& names) {
  const auto started = std::chrono::steady_clock::now();
  auto bytes = engine::read_model_bytes(store, model);
  if (!bytes) return std::unexpected(Error::from(bytes.error()));
  auto asset = engine::load_model_asset(*bytes);
  if (!asset) return std::unexpected(Error::from(asset.error()));
  auto skeleton = std::make_shared<const engine::Skeleton>(engine::build_skeleton(asset->nodes));

  // The clips live in the model's own blocks: their names in walk order, first of each, pair
  // with the bytes the same walk gives.
  auto members = engine::asset_members(store, model);
  if (!members) return std::unexpected(Error::from(members.error()));
  auto bytes_of = engine::cached_asset_bytes(store, model, kAnimationType);
  if (!bytes_of) return std::unexpected(Error::from(bytes_of.error()));
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> entries;
  std::set<std::uint32_t> seen;
  for (const auto& m : *members) {
    // The type is tested first, so an asset of another type doesn't use up a clip's name. A
    // repeated name must be skipped before the size of `entries` serves as the byte index: for
    // names A, B, A, C the blocks 0, 1 and 2 go to A, B and C.
    if (m.type != kAnimationType || !seen.insert(m.name).second) continue;
    if (entries.size() >= bytes_of->size()) break;
    entries.emplace_back(m.name, std::move((*bytes_of)[entries.size()]));
  }
  // Sorting by id makes the clip indices independent of the walk order. It has to wait until names
  // and bytes are paired, because the pairing relies on that order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint32_t> ids;
  for (const auto& e : entries) ids.push_back(e.first);

  std::vector<engine::AnimClip> clips;
  for (auto& [id, raw] : entries) {
    auto decoded = assets::read_animation_file(raw);
    // A clip that can't be decoded fails the whole load, whereas one that doesn't bind to the
    // skeleton is just left out. `clips` can therefore be shorter than `ids`.
    if (!decoded) {
      return std::unexpected(
          Error::from(decoded.error()).context(kq::format("clip {:08x}", id)));
    }
    if (auto bound = engine::bind_clip(std::move(*decoded), *skeleton, id)) {
      clips.push_back(std::move(*bound));
    }
  }
  // Counted for the log line before the move empties `clips`.
  const std::size_t kept = clips.size();
  auto shared_clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(clips));

  Figure figure;
  // Without a hero, or for Rosalyn, the gaits come from all the clips and the name sets stay
  // empty.
  if (!hero_group || *hero_group == Hero::Rosalyn) {
    figure = make_figure(skeleton, shared_clips, start);
  } else {
    const std::string group = anim_group_name(*hero_group);
    ClipNameSet character, named_group;
    for (std::uint32_t id : ids) {
      // With no lookup, or no name for the id, the clip joins neither set and can't be chosen for
      // a gait below.
      const auto name = names ? names(id) : std::nullopt;
      if (!name) continue;
      const std::string lower = ascii_lower(*name);
      // The two tests are independent, so one clip can be in both sets.
      if (hero::column_is_for_hero(lower, *hero_group)) character.insert(id);
      if (lower.find(group) != std::string::npos) named_group.insert(id);
    }
    figure = make_figure(skeleton, shared_clips, start);
    // A copy, since `character` itself is moved into the figure afterwards.
    ClipNameSet allowed = character;
    allowed.insert(named_group.begin(), named_group.end());
    figure.gait_table = engine::classify_figure_gaits(*shared_clips, allowed, kGroupTurnLimit);
    figure.character_clips = std::make_shared<const ClipNameSet>(std::move(character));
    figure.group_clips = std::make_shared<const ClipNameSet>(std::move(named_group));
    // make_figure started a clip from the table just replaced; this picks the one the new table
    // names.
    start_gait_clip(figure);
  }

  log_line(kq::format("model {:08x}: {} bones, {} clips fit ({:.1} s), locomotion {}", model,
                      skeleton->bone_count(), kept, seconds_since(started),
                      locomotion_text(figure)));
  return figure;
}

// Returns a figure with a fresh player, or none when a gait would lose its clip. A clip has to be
// started on the result before it plays anything.
std::optional<Figure> rebind_figure(const Figure& figure,
                                    std::shared_ptr<const engine::Skeleton> skeleton) {
  const engine::Skeleton& old = *figure.skeleton;
  // With the same bones under the same parents, the clips, gait indices and aim mask still hold,
  // so only the playback state is reset.
  if (skeleton->bone_ids == old.bone_ids && skeleton->parents == old.parents) {
    Figure f = figure;
    f.player = engine::AnimPlayer{};
    f.events.clear();
    f.skeleton = std::move(skeleton);
    return f;
  }
  if (!figure.gait_table) return std::nullopt;

  // Only the clips the gait table uses are carried over; the others are absent from the new
  // figure.
  const std::vector<std::uint32_t> used = gait_clip_indices(*figure.gait_table);
  std::vector<engine::AnimClip> kept;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mapping;  // old index, new index
  for (std::uint32_t index : used) {
    if (index >= figure.clips->size()) continue;
    if (auto bound = engine::rebind_clip((*figure.clips)[index], *skeleton)) {
      // The new index is the count kept so far. If clips 4, 9 and 12 are used and 9 doesn't bind,
      // 4 becomes 0 and 12 becomes 1.
      mapping.emplace_back(index, static_cast<std::uint32_t>(kept.size()));
      kept.push_back(std::move(*bound));
    }
  }
  engine::GaitClips table;
  table.forward = figure.gait_table->forward;
  for (const auto& [gait, index] : figure.gait_table->clips) {
    for (const auto& [from, to] : mapping) {
      if (from == index) table.clips[gait] = to;
    }
  }
  // In that example the gait of clip 9 has no entry, the table comes out shorter and the rebind is
  // refused as a whole.
  if (table.clips.size() < figure.gait_table->clips.size()) return std::nullopt;

  Figure f;
  f.aim_mask = aim_mask_of(*skeleton);
  f.skeleton = std::move(skeleton);
  f.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(kept));
  f.gait_table = std::move(table);
  f.group_clips = figure.group_clips;
  f.character_clips = figure.character_clips;
  return f;
}

// Shares the template's skeleton and clips but has its own player, and its gait table is
// classified afresh from all the clips, without the template's name sets.
Figure build_people_rig(const Figure& template_figure) {
  Figure rig = make_figure(template_figure.skeleton, template_figure.clips, engine::kGaitIdle);
  log_line(kq::format("people's rig: {}", describe_rig(rig)));
  return rig;
}

std::string describe_rig(Figure& figure) {
  // Returns an index only when it lies inside the clip list, so the text below can use it
  // unchecked.
  const auto idle_of = [&](const std::optional<engine::GaitClips>& table)
      -> std::optional<std::uint32_t> {
    if (!table) return std::nullopt;
    const auto it = table->clips.find(engine::kGaitIdle);
    if (it == table->clips.end() || it->second >= figure.clips->size()) return std::nullopt;
    return it->second;
  };
  const auto idle = idle_of(figure.gait_table);
  if (!idle) return "no idle clip";
  // An infinite limit rules out no clip for turning, so the log shows which idle would be picked
  // without one.
  const auto turning = idle_of(
      engine::classify_clip_gaits(*figure.clips, std::numeric_limits<float>::infinity()));

  std::string references;
  for (std::uint32_t id : {kReadyClip, kReadyAimedClip}) {
    const auto at = clip_by_id(figure, id);
    if (!at) continue;
    if (!references.empty()) references += ", ";
    references += clip_turn_text((*figure.clips)[*at]);
  }

  std::string turn = "?";
  if (const auto aimed = clip_by_id(figure, kReadyAimedClip)) {
    // The table exists here, because an idle clip was found in it. Its forward pair holds x and z,
    // so the aim direction is level and straight ahead.
    const engine::ClipVec2 fwd = figure.gait_table->forward;
    const auto pose = engine::sample_clip_at((*figure.clips)[*aimed], *figure.skeleton, 0.0f);
    // The angle is in radians; when there is no result, the text keeps its "?".
    if (const auto error = aim_upper_body(figure, pose, engine::Vec3{fwd[0], 0.0f, fwd[1]})) {
      turn = kq::format("{}", error->first * kq::kDegreesPerRadian);
    }
  }

  return kq::format(
      "idle {}; with turning clips allowed, {}; rifle ready and aimed {}; aiming turns the body {} "
      "deg with her ahead",
      clip_turn_text((*figure.clips)[*idle]),
      turning ? clip_turn_text((*figure.clips)[*turning]) : std::string("none"), references, turn);
}

}  // namespace kq::alpha::scene
