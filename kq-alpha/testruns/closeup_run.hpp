#pragma once
// The views of --closeup and --behind: the camera close by her right side to see her hands, or
// close behind her to see the weapons on her back, and the reports of how the held weapon sits
// in her hands and where the slung ones sit. The reports play no ticks and draw nothing.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/traffic/weapon_holding.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::testruns {

inline constexpr float kCloseupChest = 1.3f;   // m above her feet
inline constexpr float kCloseupSide = 1.2f;    // m to her right
inline constexpr float kBackMiddle = 1.4f;     // m up her body from her feet
inline constexpr float kBehindDistance = 2.0f; // m behind her back's middle

// A weapon model's own frame as its record gives it: the held item's axis (+z) ahead and +y
// up, the grip point that comes with the model, and the muzzle at the middle of the box's
// face farthest along the axis.
struct WeaponPoints {
  engine::Vec3 forward{0, 0, 1};
  engine::Vec3 up{0, 1, 0};
  engine::Vec3 grip{0, 0, 0};
  engine::Vec3 muzzle{0, 0, 0};
  engine::Vec3 box_min{0, 0, 0};
  engine::Vec3 box_max{0, 0, 0};
};
WeaponPoints weapon_points(const traffic::WeaponModel& weapon);

// Her slots by their names: 0 "Rifle", 1 "Rpg", 2 "GrenadeLauncher".
std::string_view slot_name(std::uint8_t slot);
// The slot in her hands: the rifle's, else her second slot's.
std::uint8_t held_slot(const combat::HeroCombat& combat);

// A world vector in her own frame: (right, up, ahead) as her heading turns them.
engine::Vec3 in_her_frame(float heading, const engine::Vec3& v);

// "{} held {}, barrel {:.2} ({} deg below level), top {:.2}, grip {:.2} and muzzle {:.2} from
// the palm"; none without her, her figure, her hand bone or a model for the slot in her hands.
std::optional<std::string> closeup_hand_report(game::Game& game);

// One line a slung weapon: "{} on her {}: length ..." or "... : no model or attach point";
// none without her or her figure.
std::vector<std::string> behind_weapons_report(game::Game& game);

// The camera by her right side, "closeup: chest {:.2}, facing {:.2}", then the report.
void run_closeup_shot(game::Game& game);
// The camera behind her, then each line of the report.
void run_behind_shot(game::Game& game);

}  // namespace kq::alpha::testruns
