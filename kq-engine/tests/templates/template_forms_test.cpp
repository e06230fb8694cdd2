// The diagnostic forms of the template records, under the names the reports use.
#include <gtest/gtest.h>

#include "kq-engine/templates/template_forms.hpp"

namespace kq::engine {
namespace {

TEST(TemplateForms, DurabilityAndCollapse) {
  HealthTemplate h;
  // Whole numbers must still print with a decimal point, as 150.0.
  h.health = 150;
  h.invincible = 2;  // any non-zero byte is set
  EXPECT_EQ(kq::debug(h), "Durability { health: 150.0, invincible: true, collapse: None }");
  // The defaults supply the lean pair (8.0, 10.0) and the -1.0 in the text below; the two
  // assignments change only the kind and the acceleration.
  h.collapse = CollapseAnim{};
  h.collapse->type = 3;
  h.collapse->sink_accel = 1e-5f;
  EXPECT_EQ(kq::debug(h),
            "Durability { health: 150.0, invincible: true, collapse: Some(Collapse { kind: 3, "
            "sink_accel: 1e-5, "
            "sink_most_speed: -1.0, lean: (8.0, 10.0) }) }");
  // Formatting the optional by itself must give the same Some(...) text as when it is nested in
  // the record.
  EXPECT_EQ(kq::format("{:?}", h.collapse),
            "Some(Collapse { kind: 3, sink_accel: 1e-5, sink_most_speed: -1.0, lean: "
            "(8.0, 10.0) })");
}

TEST(TemplateForms, VehicleRecords) {
  // Floats print in their shortest form, so 0.1f shows no extra digits, and very large values
  // switch to an exponent.
  EXPECT_EQ(kq::debug(BulletFactors{0.1f, 1e16f}),
            "RoundScale { bullet: 0.1, bullet_large: 1e16 }");
  TankCamera c;
  c.distance = 9;
  c.height = 2.5f;
  c.pitch = -0.25f;
  c.pitch_range = {-0.5f, 0.75f};
  EXPECT_EQ(kq::debug(c),
            "TankCamera { distance: 9.0, height: 2.5, pitch: -0.25, pitch_range: (-0.5, 0.75) }");
  // The pretty form indents four spaces per level, breaks up the pair too, and ends each item with
  // a comma.
  EXPECT_EQ(kq::debug_pretty(c),
            "TankCamera {\n    distance: 9.0,\n    height: 2.5,\n    pitch: -0.25,\n    "
            "pitch_range: (\n        -0.5,\n"
            "        0.75,\n    ),\n}");
  FlightTuning t;
  t.climb = 1;
  t.bank_speed = 12;
  EXPECT_EQ(kq::debug(t),
            "FlightTuning { climb: 1.0, forward: 0.0, sideways: 0.0, yaw: 0.0, low_speed: 0.0, "
            "low_speed_yaw: 0.0, "
            "pitch: 0.0, pitch_accel: 0.0, roll_side: 0.0, roll_bank: 0.0, roll_accel: 0.0, "
            "bank_speed: 12.0 }");
}

}  // namespace
}  // namespace kq::engine
