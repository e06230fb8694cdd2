#pragma once
// Blocks of a mission archive for the tests that read one: a layer of named objects, and the
// scripts' bootstrap module whose Init runs at the boot.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "kq-assets/archive/lua.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::testing {

struct PlacedName {
  std::uint32_t id = 0;
  std::string name;
  std::array<float, 3> at{};
};

// A layer of named objects, each where it is given.
inline assets::testing::WadBlockSpec placed_layer_block(std::string path,
                                                        const std::vector<PlacedName>& objects) {
  namespace at = assets::testing;
  at::ComponentDbSpec db;
  at::ComponentSpec names, transforms;
  names.name = "Name";
  transforms.name = "Transform";
  for (const PlacedName& o : objects) {
    names.name_row(o.id, o.name);
    transforms.transform_row(o.id, {o.at[0], o.at[1], o.at[2]}, {0, 0, 0, 1});
  }
  db.components = {names, transforms};
  return at::block_spec(std::move(path),
                        {at::BlockEntry{0x8000, kq::game::kLayerType, 0, at::build_component_db(db)}});
}

// The objects stand 10 apart along x, at z = 5.
inline assets::testing::WadBlockSpec layer_block(
    std::string path, std::vector<std::pair<std::uint32_t, std::string>> objects) {
  std::vector<PlacedName> placed;
  float x = 0;
  for (auto& [id, name] : objects) placed.push_back({id, std::move(name), {x += 10, 0, 5}});
  return placed_layer_block(std::move(path), placed);
}

// The scripts' bootstrap module as a whole text: the mission scripts boot it (its Init), and
// the HUD's scripts read it without booting it.
inline assets::testing::WadBlockSpec script_module(const std::string& text) {
  namespace at = assets::testing;
  auto parsed = assets::parse_lua_chunk(at::compile_lua(text, "=boot"));
  EXPECT_TRUE(parsed);
  at::LuaLayout layout;
  layout.size_t_size = 4;
  return at::block_spec(
      "data\\scripts.block",
      {at::BlockEntry{
          0xb4420059, kq::game::kScriptType, 0,
          at::build_ucfx({at::ucfx_node(
              "SCRP", {at::ucfx_leaf("BINN", at::write_lua_chunk(*parsed, layout))})})}});
}

inline assets::testing::WadBlockSpec boot_script(const std::string& init) {
  return script_module("function Init() " + init + " end");
}

// The end of a fixture contract: completed once she stands within 3 m of the beach flag at
// (212, 200), looked at every half second.
inline constexpr const char* kCompletedAtTheBeachFlag = R"(
local function check()
  local x, y, z = Object.GetPosition(1)
  if x and (x - 212) * (x - 212) + (z - 200) * (z - 200) < 9 then
    Tq.ContractCompleted()
  else
    Event.Create('TimerRelative', {0.5}, check)
  end
end
Event.Create('TimerRelative', {0.5}, check)
)";

// A contract's lines that spawn the tilt-rotor at (x, 7, z) at the first second and, from the
// fourth on, put it back there once the game has parked it on free ground; with `seat_her`
// she is seated in it as it spawns.
inline std::string tilt_rotor_put_at(int x, int z, bool seat_her) {
  const std::string xs = std::to_string(x), zs = std::to_string(z);
  const std::string at = xs + ", 7, " + zs;
  return "Event.Create('TimerRelative', {1}, function()\n"
         "  local v = Tq.Spawn('V22 (Driver)', " + at + ", 0)\n"
         "  if not v then return end\n" +
         std::string(seat_her ? "  Vehicle.Enter(v, 1, 'seat_driver')\n" : "") +
         "  local function place()\n"
         "    local x, y, z = Object.GetPosition(v)\n"
         "    if x and (x - " + xs + ") * (x - " + xs + ") + (z - " + zs + ") * (z - " + zs + ") > 1 then\n"
         "      Object.SetPosition(v, " + at + ")\n"
         "    else\n"
         "      Event.Create('TimerRelative', {0.5}, place)\n"
         "    end\n"
         "  end\n"
         "  Event.Create('TimerRelative', {3}, place)\n"
         "end)\n";
}

// The fixture contract's blocks on the small island: the beach layer's flag (0x20, "Beach
// Flag") where it is given, and the boot script that runs the contract.
inline std::vector<assets::testing::WadBlockSpec> flag_contract_blocks(const std::string& contract,
                                                                       std::array<float, 3> flag = {212, 0, 200}) {
  return {placed_layer_block("data\\beach_P1_Q1.block", {{0x20, "Beach Flag", flag}}), boot_script(contract)};
}

}  // namespace kq::alpha::testing
