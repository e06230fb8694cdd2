#pragma once
// Music (named tracks and the player's toggle through the music bank) and the ambience of the
// listener's region: a looping bed that fades in and out, layers of random one-shots around
// the listener, and without an ambience table a town or jungle sound every few seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/sound/sound_state.hpp"

namespace kq::alpha::sound {

void request_stream_load(SoundState& state, std::string_view source, std::uint32_t index);
void toggle_music_playback(SoundState& state);
void set_music_track(SoundState& state, const std::optional<std::string>& name);
// Whether an ambience table is known.
bool update_ambience(SoundState& state, const Vec3& listener, bool region_present,
                     std::uint32_t region_key, float dt);
void play_random_variant(SoundState& state, bool near_buildings, const Vec3& listener);

// The pump's part: an arrived music track or ambience bed.
void start_arrived_stream(SoundState& state, scene::StreamTrack track);

// A point on the ring 10 to 40 m around the listener, 2 m above it, from two draws.
Vec3 ring_position(const Vec3& listener, float angle_draw, float distance_draw);
// A layer's audible range: its own when sound (finite min, positive finite max, min < max,
// min raised to 1), else 4 to 250 m.
std::pair<float, float> layer_distances(float min_distance, float max_distance);

}  // namespace kq::alpha::sound
