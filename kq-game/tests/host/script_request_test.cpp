/*
 * Pins down three properties of the host's requests: the position of kinds in the variant, the
 * exact debug text, and the way the queue hands its contents over. Requests enter through
 * push_request, wait in the host context's list and leave together through take_requests, which
 * empties that list.
 */
#include "kq-game/host/script_request.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/host_context.hpp"

namespace kq::game {
namespace {

// The size and the sampled indices work together: a kind inserted in the middle moves the later
// indices, and one added at the end changes the size. With 53 kinds the last index is 52.
TEST(ScriptRequest, KindsInTagOrder) {
  EXPECT_EQ(std::variant_size_v<ScriptRequest>, 53u);
  EXPECT_EQ(std::variant_size_v<HijackRequest>, 16u);
  EXPECT_EQ(ScriptRequest(request::Hijack{}).index(), 0u);
  EXPECT_EQ(ScriptRequest(request::PursuitClear{}).index(), 16u);
  EXPECT_EQ(ScriptRequest(request::Reverb{}).index(), 36u);
  EXPECT_EQ(ScriptRequest(request::Ordnance{}).index(), 47u);
  EXPECT_EQ(ScriptRequest(request::Cinematic{}).index(), 52u);
  EXPECT_EQ(HijackRequest(hijack::AbortDone{}).index(), 15u);
}

TEST(ScriptRequest, TextForms) {
  using namespace request;
  struct Case {
    ScriptRequest request;
    const char* text;
  };
  // The 0 is the distance, which the text of an Other fuse leaves out; name and seconds are
  // printed instead.
  const OrdnanceFuse other{OrdnanceFuse::Kind::Other, 0, "timer", 5.0f};
  // The texts are compared whole, so spacing and field order count. Whole floats keep ".0",
  // 0.00001 becomes 1e-5, optional values read Some(...) or None, and quotes inside strings are
  // escaped. An empty launch prints as a zero Velocity and an empty fuse as Impact.
  const Case cases[] = {
      {Kill{17}, "Kill(17)"},
      {PursuitClear{}, "PursuitClear"},
      {Turn{7, 1.5f}, "Turn { guid: 7, yaw: 1.5 }"},
      {Winch{3, 9u}, "Winch { cargo: 3, carrier: Some(9) }"},
      {Winch{3, std::nullopt}, "Winch { cargo: 3, carrier: None }"},
      {AddFuel{0.00001f}, "AddFuel(1e-5)"},
      {SetHealth{2, 100.0f}, "SetHealth { guid: 2, health: 100.0 }"},
      {Ordnance{4,
                "Bomb",
                {1, 2, 3},
                {OrdnanceLaunch::Kind::Velocity, {0, 0, -20}},
                {},
                std::nullopt,
                std::nullopt},
       "Ordnance { guid: 4, what: \"Bomb\", at: [1.0, 2.0, 3.0], launch: Velocity([0.0, 0.0, "
       "-20.0]), "
       "fuse: Impact, target: None, owner: None }"},
      {Ordnance{4,
                "B",
                {},
                {OrdnanceLaunch::Kind::Along, {0, -1, 0}},
                other,
                OrdnanceTarget{5u, {1, 1, 1}},
                6u},
       "Ordnance { guid: 4, what: \"B\", at: [0.0, 0.0, 0.0], launch: Along([0.0, -1.0, 0.0]), "
       "fuse: Other(\"timer\", Some(5.0)), target: Some((Some(5), [1.0, 1.0, 1.0])), owner: "
       "Some(6) }"},
      {Ordnance{1, "C", {}, {}, {OrdnanceFuse::Kind::Distance, 2.5f}, std::nullopt, std::nullopt},
       "Ordnance { guid: 1, what: \"C\", at: [0.0, 0.0, 0.0], launch: Velocity([0.0, 0.0, 0.0]), "
       "fuse: Distance(2.5), target: None, owner: None }"},
      {Loadout{3, {"AK", "Rifle \"x\""}},
       "Loadout { who: 3, weapons: [\"AK\", \"Rifle \\\"x\\\"\"] }"},
      {Freebie{"k", 2, std::nullopt}, "Freebie { key: \"k\", quantity: 2, limit: None }"},
      {Music{std::nullopt}, "Music(None)"},
      {Layer{LayerOp::Reload, "x"}, "Layer { op: Reload, name: \"x\" }"},
      {Hijack{hijack::Started{1, 2, 3}}, "Hijack(Started { hero: 1, driver: 2, vehicle: 3 })"},
      {Hijack{hijack::CameraShake{0.5f, 2}},
       "Hijack(CameraShake { amplitude: 0.5, seconds: 2.0 })"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::debug(c.request), c.text);
}

TEST(ScriptRequest, QueueTakesWholeAndClonesAreEqual) {
  HostContext host;
  push_request(host, request::Kill{1});
  push_request(host, request::Loadout{2, {"a"}});
  // The copy has to be made before the take, which leaves host.requests empty.
  auto copy = clone(host.requests[1]);
  auto taken = take_requests(host);
  EXPECT_TRUE(host.requests.empty());
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1], copy);
  // Growing the taken list to two weapons must leave the copy at one, which shows that they share
  // no storage.
  std::get<request::Loadout>(taken[1]).weapons.push_back("b");
  EXPECT_EQ(std::get<request::Loadout>(copy).weapons.size(), 1u);
}

}  // namespace
}  // namespace kq::game
