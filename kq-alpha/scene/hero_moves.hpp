#pragma once
// The hero's twelve on-foot moves in the order every log line and table of her set-up uses,
// with the on-foot table's Handle of each, her four gait handles, and the rig the set-up
// works on: a figure with the clip names it must not take from the tables.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/clip_library.hpp"

namespace kq::alpha::scene {

struct HeroMove {
  std::string_view name;
  std::uint32_t handle = 0;
};
inline constexpr std::array<HeroMove, 12> kHeroMoves{{
    {"aim", 0x0163f2aa},
    {"ready", 0x178a5642},
    {"run", 0xe34014c3},
    {"jump", 0xc846e6fd},
    {"take-off", 0xdaf7966f},
    {"standing take-off", 0x3aee9ae8},
    {"land", 0xfe10b04e},
    {"standing land", 0xbe971f8f},
    {"throw", 0xec6ffa31},
    {"bash", 0xfe47371e},
    {"low bash", 0x0ae19446},
    {"die", 0x479c4a51},
}};

// (gait, Handle) in gait order: idle, walk, run, sprint.
inline constexpr std::array<std::pair<std::uint8_t, std::uint32_t>, 4> kGaitHandles{{
    {0, 0x01ca8a69},
    {1, 0x067ab57f},
    {2, 0x10912665},
    {3, 0x076a6136},
}};

// The on-foot animation table and the action table, as archive members.
inline constexpr std::uint32_t kOnFootTableKey = 0xe00b080c;
inline constexpr std::uint32_t kActionTableKey = 0x6802c321;
inline constexpr std::uint32_t kAnimTableType = 0x207359c7;
inline constexpr std::uint32_t kRifleClass = assets::hash_name("rifle");
static_assert(kRifleClass == 0xd0459a41);

// The clip index the move table holds for the move at `index` in `kHeroMoves`.
std::optional<std::uint32_t> hero_move_clip(const npc::PersonAnims& moves, std::size_t index);

// The rig's clips and excluded names as the table look-ups read them.
class RigClipLibrary final : public assets::ClipLibrary {
 public:
  explicit RigClipLibrary(const npc::PersonBody& rig) : rig_(rig) {}
  std::size_t clip_count() const override;
  assets::NameHash clip_hash(std::size_t index) const override;
  bool is_excluded(assets::NameHash clip) const override;

 private:
  const npc::PersonBody& rig_;
};

// The first of the rig's clips with the name, unless the name is excluded on the rig.
std::optional<std::uint32_t> usable_clip(const npc::PersonBody& rig, std::uint32_t name);

// The clip's name hash in eight hexadecimal digits, "none" without a clip (or past the list).
std::string clip_name_text(const npc::PersonBody& rig, std::optional<std::uint32_t> clip);

}  // namespace kq::alpha::scene
