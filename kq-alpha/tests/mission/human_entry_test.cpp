/*
 * Builds four objects in a script host and asks for the human entry of each by guid. An entry
 * needs a human label and an object that rides in nothing; the name table merely adds the model
 * fields.
 */
#include "kq-alpha/mission/human_entry.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/host/object_record.hpp"

namespace kq::alpha::mission {
namespace {

TEST(HumanEntry, LabelledPeopleStandingOnTheirOwn) {
  game::HostContext host;
  engine::WorldTables names;
  engine::NameEntry guard;
  guard.model_present = 1;
  guard.model_key = 0xabc;
  names.entry_by_name["guard"] = guard;
  auto person = [&](std::uint32_t guid, std::string name, std::vector<std::string> labels,
                    std::vector<std::uint32_t> hashes = {}) {
    auto r = game::new_object_record(std::move(name), {});
    r.labels = std::move(labels);
    r.label_hashes = std::move(hashes);
    host.objects[guid] = std::move(r);
  };
  person(10, "_Guard 12", {"Human"});                        // label text, base name looked up
  person(11, "Stranger", {}, {assets::hash_name("human")});  // stored hash, not in the name table
  person(12, "Guard", {"soldier"});                          // not labelled human
  person(13, "Guard", {"human"});
  host.objects[13].rides = 50;  // sits in something
  // The lookup that reaches guard drops the underscore, the number and the capital, yet the entry
  // keeps the full name.
  EXPECT_EQ(script_human_entry(host, names, 10), (HumanEntry{"_Guard 12", 1, 0xabc}));
  // No table entry is called stranger, so both model fields stay 0 and the person is still
  // answered.
  EXPECT_EQ(script_human_entry(host, names, 11), (HumanEntry{"Stranger", 0, 0}));
  EXPECT_EQ(script_human_entry(host, names, 12), std::nullopt);
  EXPECT_EQ(script_human_entry(host, names, 13), std::nullopt);
  EXPECT_EQ(script_human_entry(host, names, 14), std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::mission
