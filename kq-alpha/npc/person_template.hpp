#pragma once
// One kind of person: the body every person of the kind copies (its figure with the shared
// skeleton and animation groups, the group handles a body leaves out or keeps, its move clips),
// the move slots a person plays, and the template that carries them with its name and model.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/weapons/weapon_hold.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::engine {
struct LoadedModel;
struct RenderModel;
}

namespace kq::alpha::npc {

using HandleSet = std::set<std::uint32_t>;

// The part of a template each person copies. The figure's skeleton and clips (the character's
// animation groups, one clip each, found by the clip's handle) stay shared between copies;
// the player, the maps and the flags are each person's own.
struct PersonBody {
  scene::Figure figure;
  std::shared_ptr<const engine::LoadedModel> model;
  std::shared_ptr<const HandleSet> excluded_handles;  // groups that count as missing
  std::shared_ptr<const HandleSet> kept_handles;      // groups a move table keeps
  std::map<std::uint8_t, std::uint32_t> moves;        // move kind to clip; 0 is the idle move
  std::uint8_t two_handed = 0;                        // the weapon gripped with both hands
  std::uint8_t gait = 0;                              // the gait last set on the player
  combat::HandPairCache hand_pair;                    // worked out on the first weapon fit
};

// A slot that plays at an event of its group (a grenade's release, a bash's blow).
struct TimedGroup {
  std::uint32_t group = 0;
  float time = 0;  // seconds into the group
  friend bool operator==(const TimedGroup&, const TimedGroup&) = default;
};

// A person's move slots: indices into the body's groups (its figure's clips).
struct PersonAnims {
  std::optional<std::uint32_t> aim;
  std::optional<std::uint32_t> ready;
  std::optional<std::uint32_t> run;
  std::optional<std::uint32_t> hold;
  std::optional<std::uint32_t> jump;
  std::optional<std::uint32_t> take_off;
  std::optional<std::uint32_t> standing_take_off;
  std::optional<std::uint32_t> land;
  std::optional<std::uint32_t> standing_land;
  std::optional<TimedGroup> throw_;
  std::optional<std::uint32_t> die;
  std::optional<TimedGroup> bash;
  std::optional<TimedGroup> low_bash;
  std::optional<std::uint32_t> swim;
  std::optional<std::uint32_t> stand_up;
  std::optional<std::uint32_t> ambient_loop;
  std::optional<std::uint32_t> ambient_once;
  std::optional<std::uint32_t> ambient_loop_late;
  friend bool operator==(const PersonAnims&, const PersonAnims&) = default;
};

// How people of a kind use their weapon: its rate and, when present, the AI use values.
struct WeaponUse {
  float rate = 0;  // shots a minute
  std::optional<engine::AiWeaponUse> values;
  // What a burst fires, as the combat step reads it.
  std::optional<std::uint32_t> weapon;        // the weapon reference (a template id)
  float damage = 0;                           // a pellet's damage before the "Hero" factor
  std::uint32_t pellets = 1;                  // 0 counts as 1
  std::optional<std::uint32_t> damage_class;  // none: "Bullet"
  friend bool operator==(const WeaponUse&, const WeaponUse&) = default;
};

struct PersonTemplate {
  PersonBody body;
  std::optional<WeaponUse> weapon_use;
  std::string name;
  std::uint32_t model_hash = 0;
  std::shared_ptr<const engine::LoadedModel> model;
  std::shared_ptr<const engine::RenderModel> render;  // what the draw shows; none until loaded
  std::optional<engine::WeaponTemplate> gun;          // its own gun, when its object has one
  bool story = false;  // a story character in a model of its own, found by exact name
};

}  // namespace kq::alpha::npc
