#pragma once
// A mission install for the tests that read one on the session's own thread: its archive named
// in capitals (data/VZ.WAD), holding the layer "town" with the given objects and the boot script.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::testing {

// Answers the data folder to start the session with.
inline std::filesystem::path write_mission_install(
    const TempDir& dir, const std::string& init,
    std::vector<std::pair<std::uint32_t, std::string>> town) {
  assets::testing::WadBuilder wad;
  wad.add_block(layer_block("data\\town_P1_Q1.block", std::move(town)));
  wad.add_block(boot_script(init));
  const auto bytes = wad.build();
  std::filesystem::create_directories(dir.path() / "data");
  std::ofstream(dir.path() / "data" / "VZ.WAD", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return dir.path() / "data";
}

}  // namespace kq::alpha::testing
