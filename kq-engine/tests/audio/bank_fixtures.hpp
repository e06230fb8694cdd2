#pragma once
// Sound banks and installs built in code for the bank, engine and weapon sound tests.
#include <cstdint>
#include <string>
#include <vector>

#include "kq-assets/testing/sound_bank_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/pcm_sound.hpp"
#include "kq-engine/tests/temp_dir.hpp"

namespace kq::engine::testing {

namespace kt = kq::assets::testing;

inline kt::BankEntry bank_entry(const PcmSound& s) {
  kt::BankEntry e;
  e.id = s.key;
  e.channels = s.channels;
  e.codec = 2;
  e.sample_rate = s.sample_rate;
  for (std::int16_t v : s.data()) {
    e.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
    e.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  e.length = static_cast<std::uint32_t>(e.data.size());
  e.frames_or_decoded = static_cast<std::uint32_t>(sound_frame_count(s));
  return e;
}

// The bytes of a resident bank holding the sounds.
inline std::vector<std::uint8_t> bank_bytes(const std::vector<PcmSound>& sounds) {
  std::vector<kt::BankEntry> entries;
  for (const auto& s : sounds) entries.push_back(bank_entry(s));
  return kt::bank_file(kt::pcm_bank_data(entries));
}

// Adds a sound bank asset at `path` (its name key is the bank's name).
inline void add_bank(kt::WadBuilder& wad, const std::string& path,
                     const std::vector<PcmSound>& sounds) {
  wad.add_asset(path, "wavebank", bank_bytes(sounds));
}

// Writes the archive as the install's data/vz.wad.
inline GameInstall write_install(const TempDir& dir, const kt::WadBuilder& wad) {
  GameInstall install{dir.path, dir.path / "data"};
  write_file(install.data / "vz.wad", wad.build());
  return install;
}

// An install whose data folder holds no archive.
inline GameInstall empty_install(const TempDir& dir) {
  return GameInstall{dir.path, dir.path / "data"};
}

}  // namespace kq::engine::testing
