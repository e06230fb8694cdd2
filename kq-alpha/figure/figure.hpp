#pragma once
// A figure: one animated body of the scene (the player's character, each person and person
// template, the model scene's figures, the co-op partner). Its skeleton, clips and clip-name
// sets are shared by every figure made from one template; a figure of its own costs one
// animation player, one event list and its flags.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/settings/config.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/anim/gait_clips.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::scene {

using Gait = std::uint8_t;  // engine::kGaitIdle ... kGaitSprint
using ClipNameSet = std::set<std::uint32_t>;

// The game's skeletons name the two bones that aiming turns between.
inline constexpr std::uint32_t kAimBoneA = 0xd34f7713;
inline constexpr std::uint32_t kAimBoneB = 0xeb6f1b2d;
// The two reference clips of the people's rig: standing ready, and ready and aimed.
inline constexpr std::uint32_t kReadyClip = 0x178a5642;
inline constexpr std::uint32_t kReadyAimedClip = 0x163f2aa;
// Idle clips that turn more than this are no idle for a hero group's figure.
inline constexpr float kGroupTurnLimit = 0.35f;

// The two aim bones in aiming order: aim-to lies further along the figure's forward.
struct AimRig {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  friend bool operator==(const AimRig&, const AimRig&) = default;
};

struct Figure {
  std::optional<engine::Vec3> aim;  // in the figure's own frame
  std::optional<std::uint32_t> aim_reference_clip;
  std::optional<engine::GaitClips> gait_table;
  std::optional<engine::BoneMask> aim_mask;
  // Outer optional: computed yet; inner: the answer.
  std::optional<std::optional<AimRig>> aim_rig;
  std::shared_ptr<const engine::AnimClip> held_clip;
  float held_time = 0;
  engine::AnimPlayer player;
  std::vector<engine::ClipEventRef> events;  // the newest, oldest first
  std::shared_ptr<const engine::Skeleton> skeleton;
  std::shared_ptr<const std::vector<engine::AnimClip>> clips;
  std::shared_ptr<const ClipNameSet> group_clips;
  std::shared_ptr<const ClipNameSet> character_clips;
  std::optional<std::optional<engine::BoneMask>> upper_body_mask;
  bool gait_override_active = false;
  bool aim_enabled = true;
  Gait gait = engine::kGaitIdle;
};

// The first bone carrying each aim bone's hash, when both exist.
std::optional<std::pair<std::uint32_t, std::uint32_t>> aim_bones(const engine::Skeleton& skeleton);

// Loops the clip the gait table gives the figure's gait, when it gives one.
void start_gait_clip(Figure& f);
// The first of the figure's clips carrying the id.
std::optional<std::uint32_t> clip_by_id(const Figure& f, std::uint32_t id);

Figure make_figure(std::shared_ptr<const engine::Skeleton> skeleton,
                   std::shared_ptr<const std::vector<engine::AnimClip>> clips, Gait start);
Figure make_figure(engine::Skeleton skeleton, std::vector<engine::AnimClip> clips, Gait start);

// "characternameanimgroup_" and the hero's full name in lower case.
std::string anim_group_name(Hero hero);

// The hero's name as the World's names know it, and her first name as the logs and the
// scripts know it.
std::string_view hero_world_name(Hero hero);
std::string_view hero_first_name(Hero hero);

// The text a name hash stands for, where the game's name table knows it.
using ClipNameLookup = std::function<std::optional<std::string>(std::uint32_t)>;

// The model's skeleton and the clips that bind to it; a hero group (Torben or Dario) keeps its
// gaits to the clips named for it, whose names come from `names` (a clip whose name is unknown
// is named for no group). Logs the figure's summary line.
std::expected<Figure, Error> load_figure(engine::AssetStore& store, std::uint32_t model, Gait start,
                                         std::optional<Hero> hero_group,
                                         const ClipNameLookup& names = {});

// The figure moved onto another skeleton (a person changing model); none when a gait clip does
// not bind there.
std::optional<Figure> rebind_figure(const Figure& figure,
                                    std::shared_ptr<const engine::Skeleton> skeleton);

// The figure every person starts from; logs its description.
Figure build_people_rig(const Figure& template_figure);
std::string describe_rig(Figure& figure);

// The locomotion part of the load line: "not found", or the gait table as a list.
std::string locomotion_text(const Figure& figure);
std::string_view gait_name(Gait gait);

}  // namespace kq::alpha::scene
