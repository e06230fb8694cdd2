#pragma once
// What the game does to a figure every tick and frame: switch its gait (the clip to loop, an
// override from the body's own move table, an overlay for the upper body), ask which clip a
// gait uses and how fast it travels, advance it while keeping its newest events, and pose it
// for drawing.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/figure/figure.hpp"

namespace kq::alpha::scene {

inline constexpr std::size_t kKeptFigureEvents = 16;

inline constexpr std::uint8_t kStanceOnFoot = 0, kStanceReady = 1, kStanceAiming = 2;

// A body's own clip overrides from its move table; absent ones leave the gait table in charge.
struct GaitClips {
  std::optional<std::uint32_t> aim;
  std::optional<std::uint32_t> ready;
  std::optional<std::uint32_t> run;
  std::optional<std::uint32_t> sprint;
  friend bool operator==(const GaitClips&, const GaitClips&) = default;
};

void set_figure_gait(Figure& figure, Gait gait, const GaitClips& clips, std::uint8_t stance);

// The measured root speed (m/s) of the clip the gait table binds to the gait.
std::optional<float> clip_for_move(const Figure& figure, std::uint8_t gait);
std::optional<std::uint32_t> clip_index_for_move(const Figure& figure, std::uint8_t gait);

// The bones the idle-arms overlay drives, computed once per figure.
std::optional<engine::BoneMask> figure_upper_body_mask(Figure& figure);

void advance_figure_animation(Figure& figure, float dt);

// The figure's bones in model space at its clip time, before their inverse binds: where its
// ragdoll's bodies, held items, muzzles and hands are placed.
std::vector<engine::Mat4> figure_bone_matrices(Figure& figure);
// The skinning palette of such bones: each times its inverse bind, as many as both have.
std::vector<engine::Mat4> skin_palette(const engine::Skeleton& skeleton, std::span<const engine::Mat4> bones);
// One skinning matrix (model-space pose x inverse bind) per bone.
std::vector<engine::Mat4> sample_figure_pose(Figure& figure);

// The turn about y by (yaw - the figure's own facing), placed at `at`.
engine::Mat4 facing_matrix(const Figure& figure, float yaw, const engine::Vec3& at);

}  // namespace kq::alpha::scene
