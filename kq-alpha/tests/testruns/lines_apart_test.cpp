// The comparison of two runs' lines that lets their numbers differ a little.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"

namespace {

using kq::alpha::testing::lines_apart;
using Lines = std::vector<std::string>;

TEST(LinesApart, NumbersMayDifferByTheToleranceAndNothingElse) {
  struct Case {
    Lines a, b;
    bool alike;
  };
  const Case cases[] = {
      {{"at [236.9, 7.0] (27.8 m)"}, {"at [236.9, 7.0] (27.7 m)"}, true},
      {{"at [236.9, -0.1]"}, {"at [237.1, 0.1]"}, true},
      {{"at [236.9] (27.8 m)"}, {"at [236.9] (27.4 m)"}, false},
      // Whole numbers stay exact: counts, health and hexadecimal keys.
      {{"12 hits, hp -8, model 15d89832"}, {"12 hits, hp -8, model 15d89832"}, true},
      {{"12 hits"}, {"11 hits"}, false},
      {{"model 15d89832"}, {"model 15d89833"}, false},
      // The words between the numbers are compared as they stand.
      {{"alive false, hp -8"}, {"alive true, hp -8"}, false},
      {{"at 1.0 m"}, {"at 1.0"}, false},
      {{"a", "b"}, {"a"}, false},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    const std::string apart = lines_apart(c.a, c.b, 0.25);
    EXPECT_EQ(apart.empty(), c.alike) << (c.a.empty() ? "" : c.a[0]) << ": " << apart;
  }
  EXPECT_EQ(lines_apart({"x 1.0"}, {"x 2.0"}, 0.25), "x 1.0\n  against\nx 2.0");
  EXPECT_EQ(lines_apart({"a", "b"}, {"a"}, 0.25), "b\n  against\n(none)");
}

}  // namespace
