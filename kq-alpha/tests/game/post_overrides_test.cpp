// The finishing-pass switches: entries between commas, keys trimmed, numbers between slashes,
// and the one text that selects the fitted tone mapping.
#include "kq-alpha/game/post_overrides.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::game {
namespace {

TEST(PostOverrides, EntriesInOrderWithBadPiecesDropped) {
  struct Case {
    std::optional<std::string> text;
    std::vector<PostOverride> entries;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"exposure=1.2,,grade=1/0.9/0.8", {{"exposure", {1.2f}}, {"grade", {1.0f, 0.9f, 0.8f}}}},
      {"grade=1/x/0.8", {{"grade", {1.0f, 0.8f}}}},  // two numbers: the blend leaves the grade
      {"bloom", {}},
      {" haze = 2 , Haze=3", {{"haze", {2.0f}}, {"Haze", {3.0f}}}},  // trimmed; the case stays
      {"density=", {{"density", {}}}},
      {"a=b=c,key= 0.25 / 7 ", {{"a", {}}, {"key", {0.25f, 7.0f}}}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(parse_post_overrides(k.text), k.entries) << k.text.value_or("(unset)");
  }
}

TEST(PostOverrides, OnlyExactlyFitSelectsTheFittedToneMapping) {
  struct Case {
    std::optional<std::string> text;
    bool game_tone_mapping;
  };
  for (const Case& k : {Case{std::nullopt, true}, Case{"fit", false}, Case{"FIT", true}, Case{"fit ", true},
                        Case{"", true}}) {
    EXPECT_EQ(tone_mapping_from(k.text), k.game_tone_mapping) << k.text.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kq::alpha::game
