#pragma once
// The reverb environment a `Reverb` request carries: the audio engine's own record.
#include "kq-engine/audio/reverb_preset.hpp"

namespace kq::game {

using kq::engine::ReverbPreset;

}  // namespace kq::game
