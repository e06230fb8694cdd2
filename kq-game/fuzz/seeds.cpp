// Writes the seed inputs of the kq-game fuzz targets: save texts of the forms the scripts'
// writer emits (guids, numbers, strings, nested tables), and the hostile native calls that once
// crashed or ended the host.
#include <cstdio>

#include "kq-core/testing/fuzz_support.hpp"
#include "kq-game/fuzz/script_calls.hpp"

namespace {

using kq::game::fuzz::Arg;
using kq::game::fuzz::CallWriter;

void add_native_calls(kq::testing::SeedWriter& s) {
  auto add = [&](const CallWriter& w) { s.add("script_natives", std::string_view(w.bytes())); };
  // Reads that raise, with thousands of arguments after them.
  for (const char* native :
       {"Ai.Role", "Ai.Deploy", "Ai.Goal", "Ai.TestDropZone", "Marker.AddDisc"}) {
    add(CallWriter().call(native, 5000).arg(Arg::Raising).small(1));
  }
  add(CallWriter()
          .call("Ai.Goal", 1)
          .record(2)
          .field("AIGuid")
          .small(7)
          .field("Location")
          .arg(Arg::Raising));
  // Lists longer than the stack takes, spread by the host's next update.
  add(CallWriter()
          .call("Tq.LoadAsset", 4)
          .arg(Arg::Nil)
          .arg(Arg::Nil)
          .arg(Arg::CallingFunction)
          .list(10000)
          .call("Ai.Deploy", 1)
          .record(3)
          .field("Vehicle")
          .small(9)
          .field("Callback")
          .arg(Arg::CallingFunction)
          .field("CallbackData")
          .list(10000)
          .call("Ai.Goal", 1)
          .record(3)
          .field("AIGuid")
          .small(7)
          .field("Callback")
          .arg(Arg::RaisingFunction)
          .field("CallbackData")
          .list(10000));
  add(CallWriter()
          .call("Tq.LoadLayer", 3)
          .text("Layers_A")
          .arg(Arg::CallingFunction)
          .list(1000)
          .call("Tq.LoadLayer", 3)
          .text("Layers_B")
          .arg(Arg::CallingFunction)
          .list(10000)
          .call("Tq.LoadLayer", 3)
          .text("Layers_C")
          .arg(Arg::CallingFunction)
          .arg(Arg::Endless)
          .call("Tq.LoadLayer", 3)
          .text("Layers_D")
          .arg(Arg::CallingFunction)
          .arg(Arg::Raising));
  add(CallWriter()
          .call("Event.CreatePersistent", 3)
          .text("Hostile")
          .arg(Arg::EmptyTable)
          .arg(Arg::CallingFunction)
          .call("Event.__kq_fire", 7990)
          .text("Hostile")
          .small(1));
  // Numbers the game's floats cannot hold.
  add(CallWriter()
          .call("Object.SetPosition", 4)
          .small(5)
          .arg(Arg::NaN)
          .arg(Arg::Infinity)
          .arg(Arg::Huge)
          .call("Player.AddFuel", 1)
          .arg(Arg::NaN)
          .call("Tq.Spawn", 5)
          .text("truck")
          .arg(Arg::MinusInfinity)
          .number(1e-40)
          .arg(Arg::Past32Bits)
          .arg(Arg::MinusZero)
          .call("Airstrike.ConeSpawn", 10)
          .text("shell")
          .small(0)
          .small(0)
          .small(0)
          .small(0)
          .small(1)
          .small(0)
          .small(10)
          .arg(Arg::Infinity)
          .small(1));
  // A capacity, a haste and sound levels the game's floats cannot hold.
  add(CallWriter()
          .call("Player.SetFuelCapacity", 1)
          .arg(Arg::NaN)
          .call("Player.AddFuel", 1)
          .small(10)
          .call("Ai.Goal", 1)
          .record(2)
          .field("AIGuid")
          .small(7)
          .field("Haste")
          .arg(Arg::NaN)
          .call("Sound.FadeCategoryDown", 3)
          .text("Music")
          .arg(Arg::NaN)
          .arg(Arg::Infinity)
          .call("Sound.PitchCategoryDeactivate", 2)
          .text("Music")
          .arg(Arg::Huge));
  // Every other type where the natives expect guids and texts.
  add(CallWriter()
          .call("Event.Create", 2)
          .small(5)
          .arg(Arg::EmptyTable)
          .call("Object.GetName", 1)
          .arg(Arg::Userdata)
          .call("Sys.StringToGuid", 1)
          .arg(Arg::Thread)
          .call("Net.SendEvent_AddPDAMission", 2)
          .arg(Arg::Nil)
          .arg(Arg::Raising));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  kq::testing::SeedWriter s(argv[1]);
  s.add("save_text",
        std::string_view(
            "{[\"g\"]=Sys.StringToGuid(\"0x00000005\"),[1]={[\"x\"]=0/0,},[2]=-math.huge,}"));
  s.add("save_text", std::string_view("{[\"b4420059\"]={[\"a\"]=1,[\"name\"]=\"camp\\n\\\"x\\\"\",["
                                      "\"list\"]={1,2.5,true,false},},}"));
  s.add("save_text", std::string_view("{}"));
  add_native_calls(s);
  return 0;
}
