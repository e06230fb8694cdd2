/*
 * Chooses what a figure's animation player runs and turns the result into bone matrices.
 * set_figure_gait picks the looping clip and the overlay, advance_figure_animation moves the
 * player on and gathers events, and figure_bone_matrices samples a pose, which skin_palette makes
 * ready for skinning. The gait also steers aiming: set_figure_gait sets gait_override_active,
 * which pose_aiming_figure requires, and drops the stored aim in any stance but aiming.
 */
#include "kq-alpha/figure/figure_animation.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/figure/figure_aim.hpp"

namespace kq::alpha::scene {

namespace {

// The index is passed on as the table holds it, without a check against the clip list;
// clip_for_move makes that check itself.
std::optional<std::uint32_t> table_clip(const Figure& f, std::uint8_t gait) {
  if (!f.gait_table) return std::nullopt;
  const auto it = f.gait_table->clips.find(gait);
  if (it == f.gait_table->clips.end()) return std::nullopt;
  return it->second;
}

void clear_overlay(engine::AnimPlayer& player) { engine::anim_set_overlay(player, 0, nullptr); }

}  // namespace

// A failed lookup is cached as well, so a skeleton lacking the aim bones is searched only once.
std::optional<engine::BoneMask> figure_upper_body_mask(Figure& figure) {
  if (!figure.upper_body_mask) {
    const auto bones = aim_bones(*figure.skeleton);
    figure.upper_body_mask =
        bones ? engine::shared_branch_mask(*figure.skeleton, bones->first, bones->second)
              : std::nullopt;
  }
  return *figure.upper_body_mask;
}

void set_figure_gait(Figure& figure, Gait gait, const GaitClips& clips, std::uint8_t stance) {
  std::optional<std::uint32_t> slot;
  std::optional<std::uint32_t> overlay_candidate;
  // Standing still, the aim clip drives the whole body. Moving, the legs need the gait's own clip,
  // so the aim clip can only become an overlay, and the run and sprint overrides are not used.
  if (stance == kStanceAiming) {
    if (gait == engine::kGaitIdle) {
      slot = clips.aim;
    } else {
      overlay_candidate = clips.aim;
    }
  } else if (gait == engine::kGaitRun) {
    slot = clips.run;
  } else if (gait == engine::kGaitSprint) {
    slot = clips.sprint;
  } else if (gait == engine::kGaitIdle && stance == kStanceReady) {
    slot = clips.ready;
  }

  figure.gait = gait;
  const bool overridden = slot.has_value();
  // The body's override wins over the gait table. When neither has a clip, no new loop is started.
  if (slot) {
    engine::anim_play_loop(figure.player, *slot);
  } else if (const auto clip = table_clip(figure, gait)) {
    engine::anim_play_loop(figure.player, *clip);
  }

  bool aim_overlay = false;
  if (stance == kStanceAiming) {
    if (overlay_candidate && figure.aim_mask && *figure.aim_mask) {
      engine::anim_set_overlay(figure.player, *overlay_candidate, *figure.aim_mask);
      aim_overlay = true;
    } else {
      clear_overlay(figure.player);
    }
  } else {
    figure.aim.reset();
    const auto idle = table_clip(figure, engine::kGaitIdle);
    // The idle clip's upper body is laid over a moving gait only on foot and only when the gait
    // table's clip is in charge; a run override, for example, keeps its own arms.
    const auto mask = stance == kStanceOnFoot && gait != engine::kGaitIdle && !overridden && idle
                          ? figure_upper_body_mask(figure)
                          : std::nullopt;
    if (mask && *mask) {
      engine::anim_set_overlay(figure.player, *idle, *mask);
    } else {
      clear_overlay(figure.player);
    }
  }
  // Ready, run and sprint overrides count here too, not just aiming ones. The idle-arms overlay
  // does not.
  figure.gait_override_active = overridden || aim_overlay;
}

std::optional<float> clip_for_move(const Figure& figure, std::uint8_t gait) {
  const auto clip = table_clip(figure, gait);
  if (!clip || *clip >= figure.clips->size()) return std::nullopt;
  return (*figure.clips)[*clip].speed;
}

std::optional<std::uint32_t> clip_index_for_move(const Figure& figure, std::uint8_t gait) {
  return table_clip(figure, gait);
}

void advance_figure_animation(Figure& figure, float dt) {
  // Events are gathered for this step while the player still stands at its old time, so this must
  // come before anim_advance.
  engine::anim_collect_events(figure.player, dt, *figure.clips, figure.events);
  if (figure.events.size() > kKeptFigureEvents) {
    // Drops the oldest: with 20 events the first 4 go and 16 stay.
    figure.events.erase(figure.events.begin(),
                        figure.events.end() - static_cast<std::ptrdiff_t>(kKeptFigureEvents));
  }
  engine::anim_advance(figure.player, dt);
}

std::vector<engine::Mat4> figure_bone_matrices(Figure& figure) {
  const engine::Skeleton& skeleton = *figure.skeleton;
  std::vector<engine::BoneTransform> pose;
  // A held clip takes precedence over both aiming and the player, so a figure holding one is not
  // bent toward its aim.
  if (figure.held_clip) {
    const engine::AnimClip& clip = *figure.held_clip;
    // Past its end the clip stays on its last moment: held time 5 in a 2 second clip samples at 2.
    float t = std::fmin(figure.held_time, clip.length);
    if (std::isnan(t)) t = figure.held_time;
    pose = engine::sample_clip_at(clip, skeleton, t);
    // The held clip plays in place.
    const std::uint32_t root = engine::skeleton_root(skeleton);
    // Only x and z are pinned; the root's height still follows the clip.
    if (root < pose.size()) {
      pose[root].translation[0] = clip.pinned_root[0];
      pose[root].translation[2] = clip.pinned_root[1];
    }
  } else if (auto aimed = pose_aiming_figure(figure)) {
    pose = std::move(*aimed);
  } else {
    pose = engine::anim_player_pose(figure.player, skeleton, *figure.clips);
  }
  auto model = engine::pose_to_model_space(skeleton, pose);
  model.resize(std::min(model.size(), pose.size()));
  return model;
}

std::vector<engine::Mat4> skin_palette(const engine::Skeleton& skeleton, std::span<const engine::Mat4> bones) {
  const std::size_t n = std::min(bones.size(), skeleton.inverse_bind.size());
  std::vector<engine::Mat4> palette(n);
  // The inverse bind acts first, taking a vertex into the bone's space; the bone's matrix then
  // carries it to the pose.
  for (std::size_t i = 0; i < n; ++i) palette[i] = bones[i] * skeleton.inverse_bind[i];
  return palette;
}

std::vector<engine::Mat4> sample_figure_pose(Figure& figure) {
  return skin_palette(*figure.skeleton, figure_bone_matrices(figure));
}

engine::Mat4 facing_matrix(const Figure& figure, float yaw, const engine::Vec3& at) {
  const float fx = figure.gait_table ? figure.gait_table->forward[0] : 0.0f;
  const float fz = figure.gait_table ? figure.gait_table->forward[1] : 1.0f;
  // Undoes the turn made in set_figure_aim. With forward (0, 1) and yaw pi/2, t is pi/2 and the
  // model's z axis lands on world x; with forward (1, 0) the same yaw needs no turn.
  const float t = yaw - std::atan2(fx, fz);
  engine::Mat4 m(1.0f);
  m[0] = glm::vec4(std::cos(t), 0.0f, -std::sin(t), 0.0f);
  m[2] = glm::vec4(std::sin(t), 0.0f, std::cos(t), 0.0f);
  m[3] = glm::vec4(at, 1.0f);
  return m;
}

}  // namespace kq::alpha::scene
