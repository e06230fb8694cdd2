#pragma once
// The tick's sound events as voices: weapon shots and launches through the weapon sound table
// (standard sounds stand in until a weapon's cue has loaded), automatic fire as one shared
// loop with its tail, reloads and pickups, explosions and collapses, and breaks whose cue may
// still be loading.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/sound/sound_state.hpp"

namespace kq::alpha::sound {

void play_frame_sounds(SoundState& state, std::span<const combat::FrameSoundEvent> events);
bool play_weapon_fire(SoundState& state, bool has_set, std::uint32_t set, const Vec3& position,
                      bool npc, std::uint32_t shooter);
void play_weapon_event_sound(SoundState& state, std::string_view event, bool has_set,
                             std::uint32_t set, bool found, std::uint32_t cue);
void play_break_sound(SoundState& state, std::uint32_t key, const Vec3& position);
void request_cue_load(SoundState& state, std::uint32_t key);
// (ended, kept): a loop ends once more than 0.25 s passed since its last shot.
std::pair<std::vector<WeaponLoop>, std::vector<WeaponLoop>> split_ended_loops(
    std::vector<WeaponLoop> loops, Instant now);

// A cue's volume levelled by its loudest 100 ms window (measured once per key).
float levelled_gain(SoundState& state, std::uint32_t key, const scene::ResolvedCue& cue);
std::pair<float, float> cue_distances(const scene::ResolvedCue& cue);

}  // namespace kq::alpha::sound
