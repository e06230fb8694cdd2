#pragma once
// The choice of a body's animation group for a move slot that its table does not keep: the
// usable group that passes the slot's test and is nearest in pose to a reference group.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "kq-alpha/npc/person_template.hpp"

namespace kq::alpha::hijack {

using GroupTest = std::function<bool(const engine::AnimClip&)>;

// An empty slot, or one whose group is neither in `keep` nor kept by its handle, becomes the
// passing group nearest `reference` (the first of equals); unchanged when none passes.
void hijack_clip_candidates(std::optional<std::uint32_t>& slot, const npc::PersonBody& body,
                            const std::set<std::uint32_t>& keep,
                            std::optional<std::uint32_t> reference, const GroupTest& test);

}  // namespace kq::alpha::hijack
