#include "kq-alpha/combat/muzzle.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "kq-alpha/scene/scene_draw.hpp"

namespace {

using kq::engine::Mat4;
using kq::engine::Vec3;
using kq::alpha::player::HeroCharacter;

void expect_near(const Mat4& got, const Mat4& want) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], 1e-5f) << c << "," << r;
}

// Where her shots leave is worked out in her model's frame: the one she is drawn in, whatever
// she aims at (the aim turns her bones, not the frame).
TEST(HeroModelFrame, IsTheFrameSheIsDrawnInWhateverSheAimsAt) {
  struct Case {
    const char* what;
    std::optional<std::array<float, 2>> forward;  // her root's heading, none without a figure
    std::optional<Vec3> aim;
    float turn;  // the frame's turn about the vertical
  };
  const float facing = 0.5f;
  const std::vector<Case> cases = {
      {"aiming ahead", std::array<float, 2>{0, 1}, Vec3(0, 0, 1), facing},
      {"aiming aside", std::array<float, 2>{0, 1}, Vec3(1, 0.2f, 0), facing},
      {"not aiming", std::array<float, 2>{0, 1}, std::nullopt, facing},
      {"a root heading along x", std::array<float, 2>{1, 0}, Vec3(-1, 0, 0),
       facing - std::atan2(1.0f, 0.0f)},
      {"no figure", std::nullopt, std::nullopt, facing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeroCharacter her;
    her.facing = facing;
    her.body.position = Vec3(3, 4, 5);
    if (c.forward) {
      her.figure.emplace();
      her.figure->gait_table = kq::engine::GaitClips{{}, *c.forward};
      her.figure->aim = c.aim;
    }
    Mat4 want(1.0f);
    want[0] = glm::vec4(std::cos(c.turn), 0.0f, -std::sin(c.turn), 0.0f);
    want[2] = glm::vec4(std::sin(c.turn), 0.0f, std::cos(c.turn), 0.0f);
    want[3] = glm::vec4(3, 4, 5, 1);
    const Mat4 frame = kq::alpha::combat::hero_model_frame(her);
    expect_near(frame, want);
    if (her.figure) expect_near(frame, kq::alpha::scene::hero_body_matrix(her));
  }
}

TEST(HeroModelFrame, OnHerHijackSeatItIsTheSeatsFrame) {
  HeroCharacter her;
  her.figure.emplace();
  her.seat.emplace();
  her.in_hijack = true;
  Mat4 seat(1.0f);
  seat[3] = glm::vec4(10, 2, -4, 1);
  her.hijack_seat_matrix = seat;
  expect_near(kq::alpha::combat::hero_model_frame(her), seat);
}

}  // namespace
