/*
 * Switches the scene to a chosen hero: picks a model, loads its render model and figure, fills the
 * move table by clip name and then from the animation tables, scales the gait speeds, gathers the
 * weapon sets and hands the result to the hero record. The order matters: the weapon sets read the
 * finished moves, and the figure is moved out of the rig in the last step. Several helpers only
 * turn the choices into log text. The rig of the island's people is kept in the scene beside the
 * hero's own.
 */
#include "kq-alpha/scene/people_templates.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/scene/hero_anim_table.hpp"
#include "kq-alpha/scene/hero_moves.hpp"
#include "kq-alpha/scene/hero_weapon_sets.hpp"
#include "kq-alpha/scene/model_jobs.hpp"
#include "kq-alpha/scene/spawn_records.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {

namespace {

// The world name whose speed point serves as the divisor when a hero's speeds are scaled.
constexpr std::string_view kRosalynWorldName = "Lyn";

// The result points into the loaded world, so it holds only as long as that world does.
const engine::WorldTables* tables_of(const SceneState& scene) {
  if (!scene.stream_world || !scene.stream_world->world) return nullptr;
  return &scene.stream_world->world->tables;
}

// An override wins, then the model found under the hero's world name, then Rosalyn's. `fallback`
// is true for the last alone.
std::uint32_t choose_model(const SceneState& scene, const engine::WorldTables* tables, Hero hero,
                           bool& fallback) {
  fallback = false;
  if (scene.model_override) return *scene.model_override;
  if (tables) {
    if (auto entry = engine::lookup_name_entry(*tables, hero_world_name(hero));
        entry && entry->model_present) {
      return entry->model_key;
    }
  }
  fallback = true;
  return kDefaultHeroModel;
}

// A clip index past the groups, or a figure without a list of group clips, counts as not its own.
bool in_own_group(const npc::PersonBody& rig, std::uint32_t clip) {
  const auto clips = npc::body_groups(rig);
  return clip < clips.size() && rig.figure.group_clips &&
         rig.figure.group_clips->contains(clips[clip].clip_id);
}

void log_move_origins(Hero hero, const npc::PersonBody& rig, const npc::PersonAnims& moves,
                      const HeroTablePicks& picks) {
  const auto clips = npc::body_groups(rig);
  for (std::size_t i = 0; i < kHeroMoves.size(); ++i) {
    const std::string_view move = kHeroMoves[i].name;
    const auto clip = hero_move_clip(moves, i);
    if (!clip || *clip >= clips.size()) {
      log_line(kq::format("hero clips: {}: {} none", hero_display_name(hero), move));
      continue;
    }
    const auto row = picks.row_descriptions.find(std::string(move));
    // Both must hold for a move to be logged as the table's: a row recorded under its name, and
    // its clip among the table's picks. With either missing it is logged as a fallback.
    if (row != picks.row_descriptions.end() && picks.table_picks.contains(*clip)) {
      log_line(kq::format("hero clips: {}: {} {:08x} from {}", hero_display_name(hero), move,
                          clips[*clip].clip_id, row->second));
    } else {
      log_line(kq::format("hero clips: {}: {} {:08x} from fallback ({})", hero_display_name(hero),
                          move, clips[*clip].clip_id,
                          in_own_group(rig, *clip) ? "the own group's" : "by name"));
    }
  }
}

void log_move_labels(Hero hero, const npc::PersonBody& rig, const npc::PersonAnims& moves,
                     const HeroTablePicks& picks) {
  std::unordered_set<std::uint32_t> own;
  if (rig.figure.group_clips)
    own.insert(rig.figure.group_clips->begin(), rig.figure.group_clips->end());
  const auto clips = npc::body_groups(rig);
  const auto label = [&](std::size_t i) {
    return anim_table_origin_label(clips, own, picks.table_picks, hero_move_clip(moves, i));
  };
  // The labels go by position in kHeroMoves, so these numbers must follow that table's order: 0 is
  // the aim, 8 the throw, 9 and 10 the two bashes, 11 the death.
  log_line(kq::format(
      "hero: {} clips: aim {}, ready {}, run {}, jump {}, take-off {}/{}, land {}/{}, throw {}, "
      "bash {}/{}, die {}",
      hero_display_name(hero), label(0), label(1), label(2), label(3), label(4), label(5), label(6),
      label(7), label(8), label(9), label(10), label(11)));
}

std::string bash_text(const npc::PersonBody& rig, const std::optional<npc::TimedGroup>& slot) {
  const auto clips = npc::body_groups(rig);
  // The slot's group is an index into the clips, so one past their end is reported as none instead
  // of being read.
  if (!slot || slot->group >= clips.size()) return "none";
  const engine::AnimClip& c = clips[slot->group];
  return kq::format("{:08x} ({:.2} s, the blow at {:.2} s)", c.clip_id, c.length, slot->time);
}

void log_melee_clips(const npc::PersonBody& rig) {
  const auto clips = npc::body_groups(rig);
  const std::optional<std::uint32_t> reference = npc::find_group(rig, kHeroMoves[1].handle);
  for (const std::string_view name : {"meleebash", "MeleeBashLow1"}) {
    const auto found = npc::find_character_clip(rig, name, reference);
    if (found.empty()) return;
    std::vector<std::string> parts;
    for (const npc::ClipMatch& m : found) {
      parts.push_back(kq::format("{:08x} ({:.2} s, {:.2}, off {:.2})", clips[m.group].clip_id,
                                 clips[m.group].length, m.time, m.distance));
    }
    log_line(kq::format("player {} clips: {}", name, join_texts(parts, ", ")));
  }
}

// The rig's gait clips ordered by the gait's name: Idle, Run, Sprint, Walk.
GaitClipList gaits_by_name(const Figure& figure) {
  GaitClipList out;
  if (figure.gait_table)
    out.assign(figure.gait_table->clips.begin(), figure.gait_table->clips.end());
  // A stable sort, so gaits that share a name keep the order of the gait table.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return gait_name(a.first) < gait_name(b.first);
  });
  return out;
}

std::string gait_list_text(const npc::PersonBody& rig, const GaitClipList& gaits) {
  std::vector<std::string> parts;
  for (const auto& [gait, clip] : gaits) {
    parts.push_back(kq::format("{} {}", ascii_lower(gait_name(gait)), clip_name_text(rig, clip)));
  }
  return join_texts(parts, ", ");
}

std::string side_list_text(
    const npc::PersonBody& rig,
    const std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t>& clips) {
  std::vector<std::string> parts;
  for (const auto& [key, clip] : clips) {
    // The key is a side (0 right, else left) and a state (0 idle, else run): {1, 0} reads "left
    // idle".
    parts.push_back(kq::format("{} {} {}", key.first == 0 ? "right" : "left",
                               key.second == 0 ? "idle" : "run", clip_name_text(rig, clip)));
  }
  return join_texts(parts, ", ");
}

// Her weapon sets from the two tables; none when either cannot be read.
std::optional<WeaponAnimSets> weapon_sets(
    engine::AssetStore& store, Hero hero, const npc::PersonBody& rig, const npc::PersonAnims& moves,
    const std::optional<engine::HumanAnimationRecord>& names) {
  auto on_foot = read_anim_table(store, kOnFootTableKey);
  // Without the on-foot table the action table is not read. The empty table put in its place is
  // not used, because the test below returns as soon as `on_foot` has failed.
  auto actions = on_foot ? read_anim_table(store, kActionTableKey)
                         : std::expected<assets::TypedTable, Error>{};
  if (!on_foot || !actions) {
    log_line(kq::format("hero moves: {}: no animation tables: {:#}", hero_display_name(hero),
                        on_foot ? actions.error() : on_foot.error()));
    return std::nullopt;
  }
  const auto [gender, character] = hero_table_identity(hero, names);
  WeaponAnimSets sets = hero_weapon_sets(*on_foot, *actions, gender, character, rig, moves,
                                         gaits_by_name(rig.figure), kGaitHandles);
  // `k` picks both a set and its name, so kWeaponKindNames needs a name for each set, in the same
  // order.
  for (std::size_t k = 0; k < sets.sets.size(); ++k) {
    const WeaponAnimSet& s = sets.sets[k];
    log_line(kq::format(
        "hero moves: {}: {}: aim {}, ready {}, run {}, gaits {}; stow {}; take up {}",
        hero_display_name(hero), kWeaponKindNames[k], clip_name_text(rig, s.moves.aim),
        clip_name_text(rig, s.moves.ready), clip_name_text(rig, s.moves.run),
        gait_list_text(rig, s.gaits), side_list_text(rig, s.stow), side_list_text(rig, s.take_up)));
  }
  log_line(kq::format("hero moves: {}: pickup {}", hero_display_name(hero),
                      clip_name_text(rig, sets.pickup)));
  return sets;
}

player::MoveClips move_clips_of(const npc::PersonAnims& m) {
  player::MoveClips c;
  c.take_off = m.take_off;
  c.running_take_off = m.take_off;
  c.standing_take_off = m.standing_take_off;
  c.land = m.land;
  c.standing_land = m.standing_land;
  // The throw needs its group and its time together, so it is rebuilt as a pair; without one, the
  // slot stays as constructed.
  if (m.throw_) c.throw_clip = player::ThrowClip{m.throw_->group, m.throw_->time};
  c.swim = m.swim;
  c.stand_up = m.stand_up;
  return c;
}

}  // namespace

// Multiplies before dividing: a walk of 1.5 against hers of 1.2 gives 1.4 * 1.5 / 1.2 = 1.75 m/s.
// The template's jog speed feeds the run and its run speed the sprint, so the names shift by one
// between the two structs.
GaitSpeeds scaled_gait_speeds(const engine::HumanPhysicsTemplate& hero,
                              const engine::HumanPhysicsTemplate& rosalyn) {
  const auto scale = [](float base, float own, float hers) {
    return hers > 0.0f ? base * own / hers : base;
  };
  return {scale(kDefaultWalkSpeed, hero.upright_walk_speed, rosalyn.upright_walk_speed),
          scale(kDefaultRunSpeed, hero.upright_jog_speed, rosalyn.upright_jog_speed),
          scale(kDefaultSprintSpeed, hero.upright_run_speed, rosalyn.upright_run_speed)};
}

std::array<std::optional<std::uint32_t>, 2> hero_item_grip_bones(const engine::Skeleton& skeleton) {
  constexpr std::uint32_t kRightHand = 0xd34f7713, kFirstGrip = 0xf450ed0d;
  std::array<std::optional<std::uint32_t>, 2> out;
  // The order here is the order of the result, and the scene draw relies on it: slot 0 is the hand
  // that holds an item, slot 1 the second bone of a two-handed grip.
  const std::uint32_t names[] = {kRightHand, kFirstGrip};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto it = std::find(skeleton.bone_ids.begin(), skeleton.bone_ids.end(), names[i]);
    if (it != skeleton.bone_ids.end()) out[i] = static_cast<std::uint32_t>(it - skeleton.bone_ids.begin());
  }
  return out;
}

void pose_carried_weapon(SceneState& scene, const engine::Skeleton& skeleton) {
  // The weapon models we load carry no clip of their own: each keeps its rest pose.
  traffic::repose_weapon_models(scene.weapon_models, skeleton,
                                [](const traffic::WeaponModel&, const engine::Skeleton&) {
                                  return std::vector<engine::Mat4>{};
                                });
}

void load_people_templates(SceneState& scene, render::Gpu& gpu, Hero hero) {
  // An override belongs to the hero it was set for: another choice drops it, the same choice keeps
  // it. This and the next line come before the archive check, so the choice is recorded even when
  // nothing can be loaded.
  if (scene.hero_choice != hero) scene.model_override.reset();
  scene.hero_choice = hero;
  if (!scene.asset_store) return;
  engine::AssetStore& store = *scene.asset_store;
  const engine::WorldTables* tables = tables_of(scene);
  const std::string_view who = hero_display_name(hero);

  bool fallback = false;
  const std::uint32_t model = choose_model(scene, tables, hero, fallback);
  log_line(kq::format("hero: {}, model {:08x}{}", who, model,
                      fallback ? " (no template: Rosalyn's)" : ""));

  std::shared_ptr<const engine::RenderModel> drawn;
  std::optional<npc::PersonBody> rig;
  // The render model and the figure stand or fall together: if either fails, `drawn` and `rig`
  // both stay empty, and the later steps that need a rig are passed over.
  if (auto loaded = load_scene_model(gpu, scene.asset_store, scene.render_cache, model, 0);
      !loaded) {
    log_line(kq::format("player model: {:#}", loaded.error()));
  } else if (auto figure = load_figure(store, model, engine::kGaitIdle, hero); !figure) {
    log_line(kq::format("player model: {:#}", figure.error()));
  } else {
    drawn = std::make_shared<const engine::RenderModel>(std::move(*loaded));
    rig.emplace();
    rig->figure = std::move(*figure);
  }

  // When the hero is Rosalyn in her default model, the figure just loaded is copied instead of
  // loaded again; a copy, because the hero still needs it below. If the people's own load fails,
  // the hero's rig is taken, and if there is none either, the slot stays empty and the next call
  // tries again.
  if (!scene.people_rig) {
    if (rig && hero == Hero::Rosalyn && model == kDefaultHeroModel) {
      scene.people_rig = rig->figure;
    } else if (auto people =
                   load_figure(store, kDefaultHeroModel, engine::kGaitIdle, std::nullopt)) {
      scene.people_rig = std::move(*people);
    } else {
      log_line(kq::format("people's rig: {:#}; the hero's instead", people.error()));
      if (rig) scene.people_rig = rig->figure;
    }
  }

  std::optional<engine::HumanAnimationRecord> names;
  if (tables) names = engine::named_object_pair(*tables, hero_world_name(hero));

  npc::PersonAnims moves;
  if (rig) {
    // The table's picks are made with the by-name clips in view, and only then are both merged
    // into one move table. `by_name` is moved from in the merge, so it must not be read
    // afterwards.
    npc::PersonAnims by_name = npc::build_person_anims(*rig);
    const HeroTablePicks picks = hero_animation_table(store, names, hero, *rig, by_name);
    moves = npc::complete_move_table(std::move(by_name), *rig, picks.table_picks);
    log_move_origins(hero, *rig, moves, picks);
    log_move_labels(hero, *rig, moves, picks);
    log_line(kq::format("player bash clips: high {}, low {}", bash_text(*rig, moves.bash),
                        bash_text(*rig, moves.low_bash)));
    log_melee_clips(*rig);
  }

  GaitSpeeds speeds;
  if (tables) {
    const auto own = engine::named_object_point(*tables, hero_world_name(hero));
    const auto hers = engine::named_object_point(*tables, kRosalynWorldName);
    // Both speed points are needed for scaling; without them the defaults of 1.4, 5.0 and 7.2
    // stay.
    if (own && hers) speeds = scaled_gait_speeds(*own, *hers);
  }
  log_line(kq::format("hero: {} walks {:.2}, runs {:.2}, sprints {:.2} m/s", who, speeds.walk,
                      speeds.run, speeds.sprint));

  if (rig && rig->figure.skeleton) pose_carried_weapon(scene, *rig->figure.skeleton);
  // The weapon in her hands is drawn at her figure's hand and grip bones.
  scene.item_grip_bones = {};
  // The bones were cleared just before, so a hero without a skeleton does not keep the indices of
  // the previous one. With slot 0 empty, draw_hand_item draws nothing.
  if (rig && rig->figure.skeleton) {
    scene.item_grip_bones = hero_item_grip_bones(*rig->figure.skeleton);
    log_line(kq::format("hero: items held at bones {:?} and {:?}", scene.item_grip_bones[0],
                        scene.item_grip_bones[1]));
  }

  std::optional<WeaponAnimSets> sets;
  // Must run before the figure is moved out of the rig below, as it reads the rig's clips and gait
  // table.
  if (rig) sets = weapon_sets(store, hero, *rig, moves, names);

  // Without a hero record the scene still has its people's rig, grip bones and hero choice; the
  // model and the moves loaded here are dropped.
  if (!scene.hero) return;
  player::HeroCharacter& h = *scene.hero;
  player::HeroAnimSets handed;
  // From here on the rig's figure is moved from, so nothing below may read it.
  if (rig) handed.figure = std::move(rig->figure);
  handed.moves = moves;
  handed.move_clips = move_clips_of(moves);
  if (sets) {
    handed.pickup_clip = sets->pickup;
    for (const WeaponAnimSet& s : sets->sets) handed.weapon_poses.push_back(weapon_pose_set(s));
  }
  player::replace_hero_anim_sets(h, std::move(handed));
  // After a failed load this is null, and hero_shown then keeps the hero from being drawn.
  h.model = std::move(drawn);
  h.walk_speed = speeds.walk;
  h.run_speed = speeds.run;
  h.sprint_speed = speeds.sprint;
}

}  // namespace kq::alpha::scene
