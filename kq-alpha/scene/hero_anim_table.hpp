#pragma once
// The game's on-foot animation table laid over the hero's clips picked by name: her moves and
// gaits take the table's clip wherever it has a usable row for her (Rosalyn keeps a clip
// matched to her footage unless the row names that same clip). Every choice is logged.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-assets/table/animation_table.hpp"
#include "kq-assets/table/typed_table.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/templates/human_template.hpp"

namespace kq::alpha::scene {

struct HeroTablePicks {
  std::set<std::uint32_t> table_picks;                  // clip indices the table gave
  std::map<std::string, std::string> row_descriptions;  // move name -> the row that gave it
};

// "her" for Rosalyn, "his" for the others.
std::string_view hero_possessive(Hero hero);
// "row {} (handle {:08x}, {})" with the kind of match told in the hero's possessive.
std::string describe_anim_row_choice(const assets::AnimationPick& pick,
                                     std::string_view possessive);

// The table's row for a Handle: the given gender and character, the given equipment class,
// any in-use equipment, a clip the rig has and does not exclude.
assets::AnimationPick select_hero_row(const assets::TypedTable& table, std::uint32_t handle,
                                      std::uint32_t gender, std::uint32_t character,
                                      std::uint32_t equipment_class, const npc::PersonBody& rig);

// The hero's gender and character hashes: her animation set's, else "Hero" and her full name.
std::pair<std::uint32_t, std::uint32_t> hero_table_identity(
    Hero hero, const std::optional<engine::HumanAnimationRecord>& names);

// The on-foot table read from the archive, the table's error as an `Error`.
std::expected<assets::TypedTable, Error> read_anim_table(engine::AssetStore& store,
                                                         std::uint32_t key);

// Reworks `moves` in place and the rig's gait clips; without a readable table nothing changes.
HeroTablePicks hero_animation_table(engine::AssetStore& store,
                                    const std::optional<engine::HumanAnimationRecord>& names,
                                    Hero hero, npc::PersonBody& rig, npc::PersonAnims& moves);

// The same over a table already read.
HeroTablePicks hero_animation_table(const assets::TypedTable& table,
                                    const std::optional<engine::HumanAnimationRecord>& names,
                                    Hero hero, npc::PersonBody& rig, npc::PersonAnims& moves);

}  // namespace kq::alpha::scene
