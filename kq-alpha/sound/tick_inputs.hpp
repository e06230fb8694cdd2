#pragma once
// What the tick hands the sound from the game after its step: the ambience region at the
// camera, the people's barks, the animations' foley, the driven engine and the delivery
// aircraft's rotors.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/sound/tick_sounds.hpp"
#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::sound {

// A bark is raised this far above the speaker's feet.
inline constexpr float kBarkHeight = 1.7f;

// The bark tables by voice: a female and another voice each have one for even and one for odd
// people, so neighbours do not share a voice; soldiers speak from their own pair.
inline constexpr std::uint32_t kFemaleBarks[2] = {0x3a6ec728, 0xc46bcecf};
inline constexpr std::uint32_t kMaleBarks[2] = {0x6b0c3b0b, 0x910eb574};
inline constexpr std::uint32_t kSoldierBarks[2] = {0x50787bff, 0x467aaad8};

// What the gathering keeps from one tick to the next: the people whose stretch of barking has
// had its bark, each by who the person is (not by place in the list, which shifts when people
// leave), and whether she sat in a vehicle with a body.
struct SoundsMemory {
  std::set<std::uint64_t> barked;
  bool seated = false;
};

// Who a person is for the bark latch: the object id, or for one without (a rider put out of
// a vehicle, say) the seed drawn from where the person came in.
std::uint64_t bark_key(const npc::PersonState& p);

// The barks of this tick, in the people's order: a living person who fights or has a burst
// left barks once on the first tick of each such stretch.
std::vector<Bark> choose_barks(const npc::PeopleState& people, SoundsMemory& memory);

// Whether she sits in a vehicle in play that has a physics body.
bool sits_in_bodied_vehicle(const game::Game& game);

// The ambience cue of the smallest region with one at (x, z); none outside every such region.
std::optional<std::uint32_t> ambience_region_key(std::span<const engine::MusicRegionRecord> regions,
                                                 float x, float z);

// One record per flight, in the flights' order.
std::vector<HelicopterInput> helicopter_inputs(const traffic::DeliveryState& deliveries);

// The engine input of the vehicle she drives, when she drives one.
std::optional<DrivenVehicleInput> driven_engine_input(const game::Game& game);

// Fills the region, the buildings flag, the barks, the foley, the engine, the rotors and her
// reactions of `in` from the game; the camera must be set. The figures' fired events and her
// reactions are taken; on the first tick she sits in a vehicle with a body her Vehicle
// reaction follows the game's, unless the scripts placed a vehicle or seated her in one this
// tick (`scripts_placed`): a seat the story gives her is no moment of her own.
void gather_game_sounds(game::Game& game, SoundsMemory& memory, TickSoundsAfterStep& in,
                        bool scripts_placed);

}  // namespace kq::alpha::sound
