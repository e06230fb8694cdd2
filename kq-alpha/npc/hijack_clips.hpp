#pragma once
// The choice of a body's animation group for a move slot that its table does not keep: the
// usable group that passes the slot's test and is nearest in pose to a reference group; and the
// names of clips the archive's paths know.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/npc/person_template.hpp"

namespace kq::engine {
class AssetStore;
}

namespace kq::alpha::hijack {

using GroupTest = std::function<bool(const engine::AnimClip&)>;

// An empty slot, or one whose group is neither in `keep` nor kept by its handle, becomes the
// passing group nearest `reference` (the first of equals); unchanged when none passes.
void hijack_clip_candidates(std::optional<std::uint32_t>& slot, const npc::PersonBody& body,
                            const std::set<std::uint32_t>& keep,
                            std::optional<std::uint32_t> reference, const GroupTest& test);

// The on-foot move clips' tests. A clip's names are its event names (letter case ignored); its
// travel is the root's horizontal travel over the whole clip, in metres; `wanted` is the unit
// direction (x, z) the move should go.
bool names_contain(const engine::AnimClip& clip, std::string_view text);
float root_travel(const engine::AnimClip& clip);
bool footstep_run(const engine::AnimClip& clip);
// The builder adds its window test on the footstep times to this one.
bool footstep_run_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted);
bool jump_take_off_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted);
bool standing_take_off(const engine::AnimClip& clip);
bool jump_landing_toward(const engine::AnimClip& clip, engine::ClipVec2 wanted);
bool standing_landing(const engine::AnimClip& clip);

// A clip's name where the archive names it: the stem of the path of a block that holds the
// "animation" asset of that hash, when the stem hashes to it (the archive keeps no other
// names). The store must outlive the lookup; a null store knows no name.
scene::ClipNameLookup archive_clip_names(const engine::AssetStore* store);

}  // namespace kq::alpha::hijack
