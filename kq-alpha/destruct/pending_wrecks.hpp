#pragma once
// A destroyed layer object gives way to its wreck prop once the prop worker has built it: the
// object is retired and the wreck comes down, with dust and sound.
#include "kq-alpha/destruct/effect_lists.hpp"
#include "kq-alpha/props/destruction_state.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::alpha::destruct {

// True while the wreck prop is still being built; the caller keeps those entries in order.
bool settle_pending_wrecks(const WreckEntry& wreck, props::PropsState& props,
                           engine::StreamWorld& stream_world, EffectLists& lists);

}  // namespace kq::alpha::destruct
