#pragma once
// Engine sounds: the driven vehicle's loops all play flat at once, cross-faded around the
// engine's load with pitches that follow it; the delivery aircraft get their lowest and
// highest loops at their position. Engine sets load once per bank and are kept.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-alpha/sound/sound_state.hpp"

namespace kq::alpha::sound {

struct DrivenVehicleInput {
  std::uint32_t bank = 0;
  float speed = 0;      // m/s
  float top_speed = 1;  // m/s
  float throttle = 0;
};

struct HelicopterInput {
  std::uint32_t id = 0;
  Vec3 position{0, 0, 0};
  std::optional<std::uint32_t> bank;
};

struct LoopMix {
  float gain = 0, pitch = 1;
  friend bool operator==(const LoopMix&, const LoopMix&) = default;
};

std::shared_ptr<const engine::EngineSoundSet> get_engine_set(SoundState& state, std::uint32_t bank);
void update_vehicle_loops(SoundState& state, const std::optional<DrivenVehicleInput>& input,
                          float dt);
void update_helicopter_sounds(SoundState& state, std::span<const HelicopterInput> helicopters);

// Smooths `load` toward the input's; a NaN part of the input leaves it as it was.
float step_engine_load(float load, const DrivenVehicleInput& input, float dt);
// The frequencies when every loop has one and each next lies 1.05 to 3 times the one before.
std::optional<std::vector<float>> usable_frequencies(const engine::EngineSoundSet& set);
// Loop k of n at position x = load × (n − 1), between loops i and i + 1 at fraction f.
std::vector<LoopMix> mix_engine_loops(std::size_t loops, float x, std::size_t i, float f,
                                      const std::optional<std::vector<float>>& freqs);
std::vector<LoopMix> engine_loop_mix(const engine::EngineSoundSet& set, float load);

}  // namespace kq::alpha::sound
