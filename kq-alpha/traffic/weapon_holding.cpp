/*
 * Keeps the weapon models of a WeaponHolding posed for the people's skeleton, picks the one to
 * draw, and computes world matrices for held items. Storing a model with a skeleton, or reposing,
 * first refills holding.bones and then runs the poser. weapon_grip_frame later uses those bone
 * indices on a pose, so the pose must come from the same skeleton. held_item_transform works from
 * a HeldAttachment instead and reads the process-wide alternative grip flag. Both placement
 * functions can return no matrix, for instance when the hand bone lies outside the pose.
 */
#include "kq-alpha/traffic/weapon_holding.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "kq-alpha/weapons/aim_rotation.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr std::uint32_t kHand = 0xd34f7713;
constexpr std::uint32_t kOtherHand = 0xeb6f1b2d;
constexpr std::uint32_t kAttach = 0xf450ed0d;
constexpr std::uint32_t kBack = 0x3846cb35;
constexpr std::uint32_t kFourth = 0xdf2d0826;
constexpr std::uint32_t kSpine = 0x5ca49bd8;
constexpr std::uint32_t kNeck = 0xc187105b;

// Atomic, so a set on one thread and a read on another do not race.
std::atomic<bool> g_alternative_grip{false};

// With duplicate ids the lowest index wins.
std::optional<std::uint32_t> first_bone_with(const engine::Skeleton& s, std::uint32_t hash) {
  const auto it = std::find(s.bone_ids.begin(), s.bone_ids.end(), hash);
  if (it == s.bone_ids.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - s.bone_ids.begin());
}

std::optional<std::size_t> slot_of(std::string_view name) {
  const auto it = std::find(kWeaponSlotNames.begin(), kWeaponSlotNames.end(), name);
  if (it == kWeaponSlotNames.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kWeaponSlotNames.begin());
}

// The name must be one of kWeaponSlotNames, because the result of slot_of is dereferenced
// directly. An empty slot gives null.
const WeaponModel* slot(const WeaponHolding& h, std::string_view name) {
  const auto& s = h.slots[*slot_of(name)];
  return s ? &*s : nullptr;
}

// Also refreshes holding.bones when a skeleton is given. Without one the pose stays empty until
// repose_weapon_models runs.
WeaponModel make_model(WeaponHolding& holding, LoadedWeapon loaded, WeaponGrip grip, const engine::Skeleton* skeleton,
                       const WeaponPoser& poser) {
  WeaponModel m;
  // The key is read before the next line moves the model pointer out of loaded.
  m.key = loaded.model ? loaded.model->key : 0;
  m.model = std::move(loaded.model);
  m.grip = grip;
  m.grip_point = loaded.grip_point;
  m.muzzle = loaded.muzzle;
  m.second = loaded.second;
  if (skeleton) {
    find_holding_bones(holding, *skeleton);
    m.pose = poser(m, *skeleton);
  }
  return m;
}

bool is_zero(const engine::Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

bool inside(std::optional<std::uint32_t> bone, std::span<const engine::Mat4> pose) {
  return bone && *bone < pose.size();
}

engine::Vec3 position_of(const engine::Mat4& m) { return engine::Vec3(m[3]); }

}  // namespace

void set_alternative_grip(bool on) { g_alternative_grip.store(on); }
bool alternative_grip() { return g_alternative_grip.load(); }

// Overwrites each entry, so a bone the new skeleton lacks becomes empty instead of keeping an
// index into the old one.
void find_holding_bones(WeaponHolding& holding, const engine::Skeleton& s) {
  auto& b = holding.bones;
  b.hand = first_bone_with(s, kHand);
  if (!b.hand) b.hand = first_bone_with(s, kOtherHand);
  b.attach = first_bone_with(s, kAttach);
  b.back = first_bone_with(s, kBack);
  b.fourth = first_bone_with(s, kFourth);
  b.spine = first_bone_with(s, kSpine);
  b.neck = first_bone_with(s, kNeck);
}

// A name outside kWeaponSlotNames is dropped without a message; a known one replaces what its slot
// held.
void store_weapon_model(WeaponHolding& holding, std::string_view name, LoadedWeapon loaded,
                        const engine::Skeleton* skeleton, const WeaponPoser& poser) {
  const auto index = slot_of(name);
  if (!index) return;
  holding.slots[*index] = make_model(holding, std::move(loaded), name == "mgl" ? kLauncherGrip : WeaponGrip{},
                                     skeleton, poser);
}

void store_keyed_weapon_model(WeaponHolding& holding, std::uint32_t key, LoadedWeapon loaded,
                              const engine::Skeleton* skeleton, const WeaponPoser& poser) {
  const bool launcher = key == assets::hash_name("global_weapon_mgl");
  holding.keyed.insert_or_assign(
      key, make_model(holding, std::move(loaded), launcher ? kLauncherGrip : WeaponGrip{}, skeleton, poser));
}

// To be called when the skeleton changes: bone indices and stored poses both belong to the
// skeleton they were made from.
void repose_weapon_models(WeaponHolding& holding, const engine::Skeleton& skeleton, const WeaponPoser& poser) {
  find_holding_bones(holding, skeleton);
  for (auto& s : holding.slots) {
    if (s) s->pose = poser(*s, skeleton);
  }
  for (auto& [key, m] : holding.keyed) m.pose = poser(m, skeleton);
  const auto& b = holding.bones;
  log_line(format("weapons: held by a {}-node skeleton: hand {:?}, attach {:?}, back {:?}, spine {:?}, neck {:?}",
                  skeleton.bone_count(), b.hand, b.attach, b.back, b.spine, b.neck));
}

// A missing key, an empty slot or a name outside the four below falls back to m4, then ak47, so
// "rocket" draws the m4 model. The result is null when both of those slots are empty too.
const WeaponModel* weapon_model_for_ref(const WeaponHolding& holding, const WeaponRef& ref) {
  const WeaponModel* found = nullptr;
  if (const auto* key = std::get_if<std::uint32_t>(&ref)) {
    if (auto it = holding.keyed.find(*key); it != holding.keyed.end()) found = &it->second;
  } else {
    const auto name = std::get<std::string_view>(ref);
    if (name == "rpg" || name == "mgl" || name == "ak47" || name == "bullpup") found = slot(holding, name);
  }
  if (found) return found;
  if (const auto* m4 = slot(holding, "m4")) return m4;
  return slot(holding, "ak47");
}

// A key not found in the map is compared with the model keys of three slots, which finds a weapon
// that was stored by short name only. The last resort is ak47, which may be null.
const WeaponModel* weapon_model_or_default(const WeaponHolding& holding, std::optional<std::uint32_t> key) {
  if (!key) return slot(holding, "ak47");
  if (auto it = holding.keyed.find(*key); it != holding.keyed.end()) return &it->second;
  for (std::string_view name : {"ak47", "m4", "bullpup"}) {
    const auto* m = slot(holding, name);
    if (m && m->key == *key) return m;
  }
  return slot(holding, "ak47");
}

std::optional<engine::Mat4> held_item_transform(const engine::Mat4& model_matrix, const HeldAttachment& a,
                                                std::span<const engine::Mat4> pose, bool aiming) {
  // This mode comes before the bone_attached test, so it places even items that are otherwise not
  // placed.
  if (alternative_grip() && inside(a.alternative_hand, pose)) return model_matrix * pose[*a.alternative_hand];
  if (!a.bone_attached || a.hand >= pose.size()) return std::nullopt;
  const engine::Mat4& hand = pose[a.hand];
  engine::Mat4 local;
  if (!a.fixed || aiming) {
    const engine::Mat4& first = inside(a.first_bone, pose) ? pose[*a.first_bone] : hand;
    std::optional<engine::Quat> turn;
    if (inside(a.second_bone, pose)) {
      // No turn results when the two bones coincide or the axis is zero; the fixed matrix in the
      // first bone's frame then serves.
      turn = combat::rotation_between(a.axis, position_of(pose[*a.second_bone]) - position_of(first));
    }
    if (turn) {
      local = glm::mat4_cast(*turn);
      // The offset has w = 0, so the bone rotates it without adding its position a second time.
      local[3] = glm::vec4(position_of(first) + engine::Vec3(first * glm::vec4(a.offset, 0)), 1);
    } else {
      local = first * a.fixed_matrix;
    }
  } else {
    // The rotation is taken in model space and ignores how the hand is turned; the hand bone
    // affects only the position.
    local = glm::mat4_cast(a.fixed_rotation);
    local[3] = hand * glm::vec4(a.fixed_offset, 1);
  }
  return model_matrix * local;
}

// Hand 0 is anchored at b.hand and hand 1 at b.attach. The weapon's longest axis hangs roughly
// down from the anchor, with the box centre, not the model origin, being positioned.
std::optional<engine::Mat4> weapon_grip_frame(const WeaponHolding& holding, const WeaponModel& weapon,
                                              const engine::Mat4& person, std::span<const engine::Mat4> pose,
                                              std::uint32_t hand) {
  const auto& b = holding.bones;
  if (hand > 1) return std::nullopt;
  const auto anchor = hand == 0 ? b.hand : b.attach;
  if (!inside(anchor, pose)) return std::nullopt;
  auto world = [&](std::uint32_t bone) { return engine::Vec3(person * pose[bone][3]); };
  engine::Vec3 a = -engine::Vec3(person[0]);
  // Bones closer than this give no dependable direction, so the person's own axis stays in use;
  // the up direction below follows the same pattern.
  if (inside(b.hand, pose) && inside(b.attach, pose) && glm::distance(world(*b.hand), world(*b.attach)) > 0.02f) {
    a = world(*b.hand) - world(*b.attach);
  }
  engine::Vec3 up = engine::Vec3(person[1]);
  if (inside(b.back, pose) && inside(b.fourth, pose) && glm::distance(world(*b.fourth), world(*b.back)) > 0.05f) {
    up = world(*b.fourth) - world(*b.back);
  }
  const engine::Vec3 f = engine::normalize_or_zero(a);
  // Removing the part along f makes u square to it. If up is parallel to f nothing remains and no
  // frame is returned.
  const engine::Vec3 u = engine::normalize_or_zero(up - glm::dot(up, f) * f);
  if (is_zero(f) || is_zero(u)) return std::nullopt;

  std::array<float, 6> bounds{};
  if (weapon.model) bounds = weapon.model->bounds;
  const engine::Vec3 lo{bounds[0], bounds[1], bounds[2]}, hi{bounds[3], bounds[4], bounds[5]};
  const engine::Vec3 extent = hi - lo, centre = (lo + hi) * 0.5f;
  // The longest side of the bounds; ties prefer z, then y, so the all-zero bounds of a missing
  // model give z.
  int axis = 0;
  if (extent.z >= extent.x && extent.z >= extent.y) {
    axis = 2;
  } else if (extent.y >= extent.x) {
    axis = 1;
  }
  // L points from the box centre toward the grip point, or away from it when reversed. With centre
  // 0.2, grip 0.05 and reversed false, true == false gives -1.
  const float s = (centre[axis] > weapon.grip_point[axis]) == weapon.grip.reversed ? 1.0f : -1.0f;
  engine::Vec3 L{0, 0, 0};
  L[axis] = s;
  engine::Vec3 N = engine::normalize_or_zero(engine::Vec3{0, 1, 0} - L.y * L);
  if (is_zero(N)) N = {0, 0, 1};
  const engine::Vec3 C = glm::cross(L, N);

  // Down, tilted back by atan(lean): about 8 degrees for 0.14.
  const engine::Vec3 V = engine::normalize_or_zero(-u - weapon.grip.lean * f);
  const engine::Vec3 F = hand == 0 ? f : -f;
  const engine::Vec3 W = engine::normalize_or_zero(F - glm::dot(F, V) * V);
  // Both frames are orthonormal and right-handed, so R is a pure rotation and the transpose serves
  // as the inverse.
  const engine::Vec3 T = glm::cross(V, W);
  // R takes L to V, N to W and C to T.
  const glm::mat3 R = glm::mat3(V, W, T) * glm::transpose(glm::mat3(L, N, C));

  // Half the height of the turned box along u.
  const float h = 0.5f * (std::fabs(extent.x * glm::dot(R[0], u)) + std::fabs(extent.y * glm::dot(R[1], u)) +
                          std::fabs(extent.z * glm::dot(R[2], u)));
  const WeaponGrip& g = weapon.grip;
  // Lowers the centre beyond drop until the box top is margin above the anchor, unless its bottom
  // would pass 1 below. With h = 0.4, drop = 0.12 and margin = 0.16 the extra is min(0.12, 0.48),
  // so d = 0.24 and the top sits at 0.16.
  const float d = g.drop + std::max(0.0f, std::min(h - g.drop - g.margin, 1 - g.drop - h));
  const engine::Vec3 at = world(*anchor) - d * u - 0.07f * glm::cross(u, f) - R * centre;
  engine::Mat4 out(R);
  out[3] = glm::vec4(at, 1);
  return out;
}

}  // namespace kq::alpha::traffic
