#pragma once
// Engine sound sets: which engine bank a vehicle sounds through, and the set of up to four
// loops (idle to high, each with its firing frequency) plus start and stop sounds made of the
// bank's sounds, by their names, by known keys, or by measuring them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::engine {

enum class EngineRoleKind : std::uint32_t { Loop = 0, Start = 1, Stop = 2 };

struct EngineSoundRole {
  EngineRoleKind kind = EngineRoleKind::Loop;
  std::uint32_t level = 0;  // loops: 0 idle, 1 slow or low, 2 medium, 3 fast or high
  friend bool operator==(const EngineSoundRole&, const EngineSoundRole&) = default;
};

struct EngineLoop {
  PcmSound sound;
  std::optional<float> frequency;  // Hz
};

struct EngineSoundSet {
  bool single = false;
  std::pair<float, float> pitch_range{1.0f, 1.8f};  // for a single loop
  std::vector<EngineLoop> loops;                    // lowest engine speed first
  std::optional<PcmSound> start, stop;
  bool by_name = false;
};

// A bank sound with the role it was recognised in.
struct ClassifiedSound {
  PcmSound sound;
  EngineSoundRole role;
};

// The bank for a vehicle by the words of its two names; "veh_4cylindernew" when none match.
std::string engine_bank_for_vehicle(std::string_view first_name, std::string_view second_name);
std::optional<std::string_view> engine_bank_for_hash(assets::NameHash hash);
// The prefix a bank's sound names start with (three banks use another vehicle's name).
std::string_view engine_sound_prefix(std::string_view bank);

std::optional<EngineSoundRole> classify_engine_loop(std::string_view prefix, const PcmSound& sound);
// Every sound with a whole frame whose role is recognised, in order.
std::vector<ClassifiedSound> recognised_engine_loops(std::span<const PcmSound> sounds,
                                                     std::string_view prefix);
// For each level of [first, end), the first loop of that level; levels without one are skipped.
std::vector<PcmSound> collect_loop_clips(std::span<const ClassifiedSound> sounds,
                                         std::uint32_t first, std::uint32_t end);

EngineSoundSet build_engine_sound_set(std::string_view bank, std::span<const PcmSound> sounds);

// Loads the bank of that hash from the install's archive and builds its set; logs one line.
std::optional<EngineSoundSet> load_engine_banks(const GameInstall& install, assets::NameHash bank);

}  // namespace kq::engine
