#pragma once
// Body sounds: the takes of the shared foley bank keyed by take id, and the numbered variants
// of a named sound (step, step_01, step_1, step01, ...) found among them on first use.
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::alpha::scene {

struct FoleySounds {
  std::unordered_map<std::uint32_t, engine::PcmSound> sounds;                 // by take id
  std::unordered_map<std::uint32_t, std::vector<engine::PcmSound>> variants;  // by name hash
};

// The "fol_shared" bank's takes; an empty set when the archive or the bank cannot be read.
FoleySounds load_foley_sounds(const engine::GameInstall& install);

// The takes named `name` and its numbered forms 1 to 12, in candidate order, with runs of one
// take id kept once; cached under the name's hash (an empty list too).
std::span<const engine::PcmSound> load_numbered_sound_variants(FoleySounds& foley,
                                                               std::string_view name);

}  // namespace kq::alpha::scene
