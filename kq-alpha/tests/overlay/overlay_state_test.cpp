/*
 * Checks how hand_over_paint folds a new frame into a paint job that may still be waiting. Texture
 * changes pile up in order, while the primitives and the pixels per point come from the newer
 * frame alone. The texture ids are what tell the frames apart.
 */
#include "kq-alpha/overlay/overlay_state.hpp"

#include <gtest/gtest.h>

namespace kq::alpha {
namespace {

GuiTextureUpdate set(GuiTextureId id) { return {id, std::nullopt, RgbaImage{{1, 1, 1, 1}, 1, 1}, {}}; }
PendingPaint frame(std::vector<GuiTextureId> sets, std::vector<GuiTextureId> frees, GuiTextureId mesh_texture, float ppp) {
  PendingPaint p;
  for (auto id : sets) p.textures.set.push_back(set(id));
  p.textures.free = std::move(frees);
  p.primitives = {ClippedMesh{{0, 0, 1, 1}, GuiMesh{{}, {}, mesh_texture}}};
  p.pixels_per_point = ppp;
  return p;
}

TEST(OverlayHandOver, UnpaintedJobKeepsEveryTextureChangeAndTakesTheLatestPrimitives) {
  std::optional<PendingPaint> pending;
  hand_over_paint(pending, frame({1, 2}, {7}, 10, 1));
  // The second frame arrives with the first unpainted, so 3 joins 1 and 2, and 8 and 9 join 7; a
  // lost set would leave its texture missing for later frames.
  hand_over_paint(pending, frame({3}, {8, 9}, 11, 2));
  ASSERT_TRUE(pending);
  std::vector<GuiTextureId> sets;
  for (const auto& u : pending->textures.set) sets.push_back(u.id);
  EXPECT_EQ(sets, (std::vector<GuiTextureId>{1, 2, 3}));
  EXPECT_EQ(pending->textures.free, (std::vector<GuiTextureId>{7, 8, 9}));
  ASSERT_EQ(pending->primitives.size(), 1u);
  EXPECT_EQ(std::get<ClippedMesh>(pending->primitives[0]).mesh.texture, 11u);
  EXPECT_EQ(pending->pixels_per_point, 2);
}

TEST(OverlayHandOver, PaintedJobIsReplacedWhole) {
  std::optional<PendingPaint> pending;
  hand_over_paint(pending, frame({4}, {}, 12, 1.5f));
  EXPECT_EQ(pending->textures.set.size(), 1u);
  EXPECT_EQ(pending->pixels_per_point, 1.5f);
}

}  // namespace
}  // namespace kq::alpha
